/*
 * Supplies the texts and names of the engine's failures and converts lower-level exceptions into
 * them. An error fixes its user text from its kind at construction, while caseDescription builds
 * the diagnostic form on demand from the kind and the kernel. Memory exhaustion becomes
 * textureAllocation by two routes: the translation registered at start-up, and toEngineError for
 * an exception already in hand.
 */
#include "engine/EngineError.h"

#include <new>

#include "platform/DescribeError.h"
#include "platform/PlatformError.h"
#include "platform/imaging/Errors.h"

namespace zr::engine {
namespace {

const char* userText(EngineError::Kind kind) {
    switch (kind) {
        case EngineError::Kind::kernelMissing:
        case EngineError::Kind::kernelLibraryMissing:
            return "Повреждены файлы программы. Переустановите Zorvika Davurod AI";
        case EngineError::Kind::kernelFailed:
        case EngineError::Kind::renderFailed:
            return "Не удалось обработать фото на процессоре";
        case EngineError::Kind::metalUnavailable:
            return "Процессор компьютера не поддерживает CPU";
        case EngineError::Kind::textureAllocation:
            return "Недостаточно памяти для этого фото";
    }
    return "";
}

const char* caseName(EngineError::Kind kind) {
    switch (kind) {
        case EngineError::Kind::kernelMissing:
            return "kernelMissing";
        case EngineError::Kind::kernelFailed:
            return "kernelFailed";
        case EngineError::Kind::metalUnavailable:
            return "metalUnavailable";
        case EngineError::Kind::kernelLibraryMissing:
            return "kernelLibraryMissing";
        case EngineError::Kind::textureAllocation:
            return "textureAllocation";
        case EngineError::Kind::renderFailed:
            return "renderFailed";
    }
    return "";
}

// Wherever the engine is linked, memory exhaustion reads as its allocation failure.
[[maybe_unused]] const bool memoryExhaustionTranslated = [] {
    // Registration happens during static initialisation; the bool exists to give the call a place
    // to run. The callback answers with an empty pointer for errors other than bad_alloc.
    platform::registerErrorTranslation([](const std::exception& error) {
        if (dynamic_cast<const std::bad_alloc*>(&error) == nullptr) return std::exception_ptr();
        return std::make_exception_ptr(EngineError::textureAllocation());
    });
    return true;
}();

}  // namespace

EngineError::EngineError(Kind kind, std::string kernel)
    : kind_(kind), kernel_(std::move(kernel)), description_(userText(kind)) {}

std::string EngineError::errorDescription() const { return description_; }

// The pointer leads into description_, so it is valid only while this error object lives.
// Returning the text of a temporary string here would leave it dangling.
const char* EngineError::what() const noexcept { return description_.c_str(); }

std::string EngineError::caseDescription() const {
    std::string text = caseName(kind_);
    // A failed kernel named blur reads kernelFailed("blur"), while a kind without a kernel prints
    // its bare name, such as renderFailed.
    if (kind_ == Kind::kernelMissing || kind_ == Kind::kernelFailed) text += "(\"" + kernel_ + "\")";
    return text;
}

std::exception_ptr toEngineError(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return std::make_exception_ptr(EngineError::textureAllocation());
    } catch (const imaging::RenderCancelled&) {
        return std::make_exception_ptr(platform::CancellationError{});
    } catch (const imaging::RenderError&) {
        return std::make_exception_ptr(EngineError::renderFailed());
    } catch (...) {
    }
    // Handing back the original pointer keeps the same exception object, with its type and
    // details. A null pointer also arrives here and stays null.
    return error;
}

}  // namespace zr::engine
