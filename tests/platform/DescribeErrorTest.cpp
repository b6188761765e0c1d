// The platform's words for errors: the one user-message entry, and the translations libraries
// above it register for foreign errors.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <stdexcept>
#include <system_error>

#include "platform/DescribeError.h"
#include "platform/PlatformError.h"
#include "platform/UserText.h"

namespace zr::platform {
namespace {

// An error of a library above the platform, with its own identity.
class ShelfError : public std::runtime_error, public ErrorIdentity {
public:
    // This text serves as what(), as the user message and, in the catalogue test below, as the key
    // for a translation.
    ShelfError() : std::runtime_error("Полка переполнена") {}
    std::string errorDomain() const override { return "Test.ShelfError"; }
    long long errorCode() const override { return 3; }
    std::string userMessage() const override { return what(); }
    std::string caseDescription() const override { return "full"; }
};

// A foreign error that library has a word for.
class OverflowFromElsewhere : public std::overflow_error {
public:
    // Has no ErrorIdentity, so until a translation is registered its own what() is all there is to
    // show.
    OverflowFromElsewhere() : std::overflow_error("counter overflow") {}
};

TEST(DescribeError, TheOwnErrorsOfALibraryAboveAreDescribedThroughTheirIdentity) {
    // The parts in order: domain, "#" and code, the user message, then the case description after
    // "native=".
    EXPECT_EQ(describeError(ShelfError()), "Test.ShelfError#3 Полка переполнена native=full");
    EXPECT_EQ(userMessage(std::make_exception_ptr(ShelfError())), "Полка переполнена");
}

TEST(DescribeError, ARegisteredTranslationNamesAForeignErrorAndOthersAreLeftAlone) {
    // Has to stay ahead of the registrations below, which give this error another name.
    EXPECT_EQ(userMessage(std::make_exception_ptr(OverflowFromElsewhere())), "counter overflow");
    // Answers every error with one that lacks an identity, which must not count as a translation.
    // Nothing here takes it back, so later tests in the same process run with it registered.
    registerErrorTranslation(
        [](const std::exception&) { return std::make_exception_ptr(std::logic_error("no identity")); });
    registerErrorTranslation([](const std::exception& error) {
        // The pointer form of dynamic_cast gives null for other types instead of throwing. An
        // empty exception_ptr then means that this translation has no word for the error.
        if (dynamic_cast<const OverflowFromElsewhere*>(&error) == nullptr) return std::exception_ptr();
        return std::make_exception_ptr(ShelfError());
    });
    EXPECT_EQ(describeError(OverflowFromElsewhere()), "Test.ShelfError#3 Полка переполнена native=full")
        << "a translation without an identity is passed over";
    // Neither translation yields an identity here, so the description falls back to the type name,
    // code 1 and the error's own text.
    EXPECT_EQ(describeError(std::runtime_error("boom")), "std::runtime_error#1 boom");
    EXPECT_EQ(describeError(PlatformError("E", 3)), "E#3 The operation couldn’t be completed. (E error 3.)")
        << "errors with an identity are never translated";
}

// A system error is told in the program's words, never the system's English; a file system
// error names its path.
TEST(DescribeError, SystemErrorsInTheProgramsWordsWithThePath) {
    namespace fs = std::filesystem;
    auto code = [](std::errc value) { return std::make_error_code(value); };
    // An exception_ptr keeps the thrown type, so different error classes can share one table.
    struct Row {
        std::exception_ptr error;
        std::string message;
    };
    // The wording comes from the code alone: constructor texts such as "cannot open" or "odd" do
    // not show up. The rows with a path end in it, quoted; the plain system errors have none. Code
    // 4095 has no wording of its own, so its number is given.
    const Row rows[] = {
        {std::make_exception_ptr(
             fs::filesystem_error("cannot create directories", "/out/photo.jpg/sub", code(std::errc::not_a_directory))),
         "Это не папка: «/out/photo.jpg/sub»"},
        {std::make_exception_ptr(
             fs::filesystem_error("cannot write", "/out/a.jpg", code(std::errc::no_space_on_device))),
         "На диске нет места: «/out/a.jpg»"},
        {std::make_exception_ptr(fs::filesystem_error("cannot open", "/out", code(std::errc::permission_denied))),
         "Нет прав на запись: «/out»"},
        {std::make_exception_ptr(std::system_error(code(std::errc::file_too_large), "write")),
         "Файл больше, чем разрешено записывать"},
        {std::make_exception_ptr(std::system_error(std::error_code(4095, std::system_category()), "odd")),
         "Системная ошибка 4095"},
    };
    for (const Row& row : rows) EXPECT_EQ(userMessage(row.error), row.message);
}

TEST(DescribeError, TheEntryDescribesTheExceptionBeingHandled) {
    // Without an argument userMessage looks at the exception being handled, so it has to be called
    // inside the catch block.
    try {
        throw PlatformError("D", 2, {{PlatformError::localizedDescriptionKey, "Диск не отвечает"}});
    } catch (const PlatformError&) {
        EXPECT_EQ(userMessage(), "Диск не отвечает");
    }
    try {
        // An int has no message to ask for, which leads to the same fixed words as a null pointer.
        throw 7;
    } catch (int) {
        EXPECT_EQ(userMessage(), "unknown error");
    }
    EXPECT_EQ(userMessage(nullptr), "unknown error");
}

// The process's catalogue, installed for the scope.
class Catalogue {
public:
    explicit Catalogue(std::map<std::string, std::string> texts) {
        // The lambda takes the map over by move, since it goes on being called after the
        // constructor has returned. Returning nullopt means there is no translation, and the
        // caller keeps the key.
        installUserTextCatalogue([texts = std::move(texts)](const char* key) -> std::optional<std::string> {
            const auto found = texts.find(key);
            if (found == texts.end()) return std::nullopt;
            return found->second;
        });
    }
    // Removes the catalogue rather than putting an earlier one back, so two of these must not be
    // nested.
    ~Catalogue() { installUserTextCatalogue(nullptr); }
};

TEST(UserText, TextsAndMessagesFollowTheInstalledCatalogue) {
    {
        // The "100%" entry is a decoy: a runtime_error with that very text must still come out
        // untranslated.
        const Catalogue english({{"нет прав на запись", "no permission to write"},
                                 {"Полка переполнена", "The shelf is full"},
                                 {"Файл «%@» не найден: %lld", "File “%@” not found: %lld"},
                                 {"100%", "one hundred"}});
        // The key is looked up with its placeholders still in it and filled afterwards: %@ takes
        // "a.jpg" and %lld takes 7. The quotation marks therefore come from the translation.
        EXPECT_EQ(userText("Файл «%@» не найден: %lld", {std::string("a.jpg"), 7LL}), "File “a.jpg” not found: 7");
        EXPECT_EQ(userText("Не найдено: %@", {std::string("a.jpg")}), "Не найдено: a.jpg") << "no translation: the key";
        EXPECT_EQ(systemCauseText(EACCES), "no permission to write");
        // The same cause as above, but as a whole message it starts with a capital letter.
        EXPECT_EQ(userMessage(std::make_exception_ptr(std::system_error(EACCES, std::generic_category()))),
                  "No permission to write");
        EXPECT_EQ(userMessage(std::make_exception_ptr(ShelfError())), "The shelf is full");
        // A whole message with "%" in it is never taken for a key.
        EXPECT_EQ(userMessage(std::make_exception_ptr(std::runtime_error("100%"))), "100%");
    }
    // The catalogue is gone once its scope closes, so the built-in words return for causes and for
    // messages alike.
    EXPECT_EQ(systemCauseText(EACCES), "нет прав на запись");
    EXPECT_EQ(userMessage(std::make_exception_ptr(ShelfError())), "Полка переполнена");
}

}  // namespace
}  // namespace zr::platform
