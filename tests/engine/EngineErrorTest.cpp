/*
 * Checks the two kinds of text an error can give: the sentence for the user from errorDescription,
 * and the one-line form from describeError. The latter writes domain, code and text, then the
 * remaining user info and the nested errors in brackets. PlatformError values serve as building
 * blocks because their domain, code, user info and underlying errors can all be set by hand.
 */
#include <gtest/gtest.h>

#include <new>
#include <system_error>

#include "platform/DescribeError.h"
#include "engine/EngineError.h"
#include "platform/PlatformError.h"

namespace zr::engine {
namespace {

using platform::bridgeError;
using platform::describeError;

using platform::PlatformError;

TEST(EngineError, UserTexts) {
    // Several cases share one sentence: a missing kernel and a missing library both call for a
    // reinstall, and a failed kernel reads the same as a failed render. The kernel's name has no
    // effect on the text.
    const std::string reinstall = "Повреждены файлы программы. Переустановите Zorvika Davurod AI";
    const std::string failed = "Не удалось обработать фото на процессоре";
    EXPECT_EQ(EngineError::kernelMissing("zr_tone").errorDescription(), reinstall);
    EXPECT_EQ(EngineError::kernelMissing("zr_other").errorDescription(), reinstall);
    EXPECT_EQ(EngineError::kernelLibraryMissing().errorDescription(), reinstall);
    EXPECT_EQ(EngineError::kernelFailed("zr_add").errorDescription(), failed);
    EXPECT_EQ(EngineError::renderFailed().errorDescription(), failed);
    EXPECT_EQ(EngineError::textureAllocation().errorDescription(), "Недостаточно памяти для этого фото");
    EXPECT_EQ(EngineError::metalUnavailable().errorDescription(), "Процессор компьютера не поддерживает CPU");
    EXPECT_STREQ(EngineError::renderFailed().what(), failed.c_str());
}

TEST(EngineError, EqualityComparesCaseAndKernel) {
    EXPECT_EQ(EngineError::kernelMissing("zr_a"), EngineError::kernelMissing("zr_a"));
    EXPECT_FALSE(EngineError::kernelMissing("zr_a") == EngineError::kernelMissing("zr_b"));
    EXPECT_FALSE(EngineError::kernelMissing("zr_a") == EngineError::kernelFailed("zr_a"));
    EXPECT_EQ(EngineError::renderFailed(), EngineError::renderFailed());
}

TEST(DescribeError, UserInfoInKeyOrderWithoutTheUserText) {
    // The entries are given as b, then a, and come out sorted. The description becomes the main
    // text and is therefore left out of the list after it.
    PlatformError error("D", 7, {{PlatformError::localizedDescriptionKey, "x"}, {"b", "2"}, {"a", "1"}});
    EXPECT_EQ(describeError(error), "D#7 x a=1 b=2");
}

TEST(DescribeError, PlatformErrorWithoutTextGetsTheGenericSentence) {
    // Without a description, the sentence is made from the domain and code. Its apostrophe is the
    // typographic one, so a plain ASCII apostrophe would not match.
    EXPECT_EQ(describeError(PlatformError("E", 3)), "E#3 The operation couldn’t be completed. (E error 3.)");
}

TEST(DescribeError, FourLevelsOfUnderlyingErrorsAtMost) {
    auto level = [](int i) {
        return PlatformError("L" + std::to_string(i), i,
                             {{PlatformError::localizedDescriptionKey, "e" + std::to_string(i)}});
    };
    PlatformError chain = level(6);
    // The chain is built from the inside out: level 6 is wrapped by 5, and so on up to 1. The
    // output shows L1 and the four errors below it; L6 is dropped without a mark.
    for (int i = 5; i >= 1; --i) chain = level(i).setUnderlying(chain);
    EXPECT_EQ(describeError(chain),
              "L1#1 e1 underlying[L2#2 e2 underlying[L3#3 e3 underlying[L4#4 e4 underlying[L5#5 e5]]]]");
}

TEST(DescribeError, SingleUnderlyingBeforeTheListedOnes) {
    PlatformError error("Top", 1, {{PlatformError::localizedDescriptionKey, "top"}});
    error.addMultipleUnderlying(PlatformError("M1", 2, {{PlatformError::localizedDescriptionKey, "m1"}}));
    error.addMultipleUnderlying(EngineError::renderFailed());
    // The single underlying error is set last yet printed first, so the order of output does not
    // follow the order of these calls.
    error.setUnderlying(PlatformError("U", 9, {{PlatformError::localizedDescriptionKey, "u"}}));
    EXPECT_EQ(describeError(error),
              "Top#1 top underlying[U#9 u] underlying[M1#2 m1] "
              "underlying[ZorvikaDavurod.EngineError#5 Не удалось обработать фото на процессоре native=renderFailed]");
}

TEST(DescribeError, OwnErrorsShowTheirCase) {
    // The native part is where the kernel's name appears, in quotes, since the user's sentence
    // leaves it out.
    EXPECT_EQ(describeError(EngineError::kernelMissing("zr_compose")),
              "ZorvikaDavurod.EngineError#0 Повреждены файлы программы. Переустановите Zorvika Davurod AI "
              "native=kernelMissing(\"zr_compose\")");
}

TEST(DescribeError, StandardErrors) {
    // A failed allocation is reported as the engine's own textureAllocation, so it reads the same
    // whichever way memory ran out.
    EXPECT_EQ(describeError(std::bad_alloc()),
              "ZorvikaDavurod.EngineError#4 Недостаточно памяти для этого фото native=textureAllocation");
    std::system_error posix(std::make_error_code(std::errc::not_enough_memory));
    EXPECT_EQ(bridgeError(posix).domain, "NSPOSIXErrorDomain");
    EXPECT_EQ(bridgeError(posix).code, ENOMEM);
    EXPECT_EQ(describeError(std::runtime_error("boom")), "std::runtime_error#1 boom");
    // A thrown int has neither an error domain nor a message to read, so fixed words take their
    // place.
    EXPECT_EQ(describeError(std::make_exception_ptr(42)), "unknown#1 unknown error");
}

}  // namespace
}  // namespace zr::engine
