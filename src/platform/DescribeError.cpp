/*
 * Turns caught exceptions into ErrorFacts and renders those either as a message for a person or as
 * one diagnostics line. Bridging tries the richest source first: a PlatformError, an
 * ErrorIdentity, a registered translation, a system error, and last the exception's type name and
 * what(). The describing functions bridge and then format, calling back into themselves for
 * underlying errors with a growing depth. The only shared state is the mutex-guarded list of
 * translations, so a translation affects only errors bridged after its registration.
 */
#include "platform/DescribeError.h"

#include <cxxabi.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <typeinfo>

#include "platform/PlatformError.h"
#include "platform/UserText.h"

namespace zr::platform {
namespace {

struct Translations {
    std::mutex lock;
    std::vector<ErrorTranslation> list;
};

// A function-local static is built on first use, so a registration made during another file's
// static initialisation still finds a constructed list.
Translations& translations() {
    static Translations registered;
    return registered;
}

// __cxa_demangle returns a malloc'ed buffer, hence the std::free deleter. If demangling fails, the
// raw type name is used.
std::string typeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// Leaves userInfo and both underlying fields empty, since an ErrorIdentity offers none of them.
ErrorFacts fromIdentity(const ErrorIdentity& identity) {
    ErrorFacts facts;
    facts.domain = identity.errorDomain();
    facts.code = identity.errorCode();
    facts.localizedDescription = identity.userMessage();
    facts.nativeDescription = identity.caseDescription();
    return facts;
}

std::string describeFacts(const ErrorFacts& facts, int depth) {
    std::string line = facts.domain + "#" + std::to_string(facts.code) + " " + facts.localizedDescription;
    // caseDescription() returns the user text unless overridden, and repeating it would add
    // nothing to the line.
    if (facts.nativeDescription && *facts.nativeDescription != facts.localizedDescription) {
        line += " native=" + *facts.nativeDescription;
    }
    for (const auto& [key, value] : facts.userInfo) line += " " + key + "=" + value;
    // Bounds the recursion, even for a very long chain of causes: depths 0 to 3 expand their
    // underlying errors, while an error reached at depth 4 prints its own line and stops.
    if (depth <= 3) {
        if (facts.underlying) line += " underlying[" + describeError(facts.underlying, depth + 1) + "]";
        for (const auto& error : facts.multipleUnderlying) {
            if (error) line += " underlying[" + describeError(error, depth + 1) + "]";
        }
    }
    return line;
}

// The identity the first registered translation gives the error, if any.
std::optional<ErrorFacts> translated(const std::exception& error) {
    std::vector<ErrorTranslation> list;
    {
        // The list is copied so that the translations run without the lock. The mutex is not
        // recursive, so one that registers another or bridges an error itself would otherwise
        // deadlock.
        std::lock_guard guard(translations().lock);
        list = translations().list;
    }
    for (const auto& translate : list) {
        std::exception_ptr other = translate(error);
        if (!other) continue;
        // Rethrowing is how the type behind an exception_ptr is examined. The call to translate
        // stands outside this try, so an exception it throws itself leaves the function.
        try {
            std::rethrow_exception(other);
        } catch (const ErrorIdentity& identity) {
            return fromIdentity(identity);
        } catch (...) {
        }
    }
    return std::nullopt;
}

// Works on UTF-8 bytes and changes only a leading a–z or а–я; empty text and any other first
// character come back as they were.
std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    // The causes begin with a Cyrillic lower-case letter (two bytes: а–п D0 B0–BF, р–я D1 80–8F).
    if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xD0) {
        unsigned char& second = reinterpret_cast<unsigned char&>(text[1]);
        // Upper-case А–П lie 0x20 lower under the same lead byte: п is D0 BF and becomes D0 9F.
        if (second >= 0xB0 && second <= 0xBF) second -= 0x20;
    } else if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xD1) {
        unsigned char second = static_cast<unsigned char>(text[1]);
        if (second >= 0x80 && second <= 0x8F) {
            // Upper-case Р–Я sit under the other lead byte, so both bytes change: р is D1 80 and
            // becomes D0 A0.
            text[0] = static_cast<char>(0xD0);
            text[1] = static_cast<char>(second + 0x20);
        }
    }
    return text;
}

}  // namespace

std::string systemCauseText(int errorNumber) {
    switch (errorNumber) {
        case ENOSPC:
        case EDQUOT:
            return userText("на диске нет места");
        case EACCES:
        case EPERM:
            return userText("нет прав на запись");
        case EROFS:
            return userText("диск доступен только для чтения");
        case ENOTDIR:
            return userText("это не папка");
        case EISDIR:
            return userText("на этом месте папка");
        case EFBIG:
            return userText("файл больше, чем разрешено записывать");
        case ENAMETOOLONG:
            return userText("слишком длинное имя");
        case ENOENT:
            return userText("такой папки или файла нет");
        case EEXIST:
            return userText("файл с этим именем уже есть");
        case ENOMEM:
            return userText("не хватает памяти");
        case EMFILE:
        case ENFILE:
            return userText("открыто слишком много файлов");
        case ELOOP:
            return userText("слишком много символических ссылок");
        case EIO:
            return userText("ошибка ввода-вывода на диске");
        default:
            // The cast matches the argument to %lld.
            return userText("системная ошибка %lld", {static_cast<long long>(errorNumber)});
    }
}

void registerErrorTranslation(ErrorTranslation translation) {
    std::lock_guard guard(translations().lock);
    translations().list.push_back(std::move(translation));
}

ErrorFacts bridgeError(const std::exception& error) {
    // Checked first because this branch alone carries over user information and underlying errors,
    // which fromIdentity would lose.
    if (const auto* platform = dynamic_cast<const PlatformError*>(&error)) {
        ErrorFacts facts;
        facts.domain = platform->domain();
        facts.code = platform->code();
        facts.localizedDescription = platform->localizedDescription();
        facts.userInfo = platform->userInfo();
        // The description already has its own field; left here, describeFacts would print it
        // twice.
        facts.userInfo.erase(PlatformError::localizedDescriptionKey);
        facts.underlying = platform->underlying();
        facts.multipleUnderlying = platform->multipleUnderlying();
        return facts;
    }
    // A cross-cast: ErrorIdentity does not derive from std::exception, so this succeeds only when
    // the thrown object has both as bases.
    if (const auto* identity = dynamic_cast<const ErrorIdentity*>(&error)) return fromIdentity(*identity);
    // Asked before the system error case, so a translation can also claim a std::system_error.
    if (auto facts = translated(error)) return *facts;
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        ErrorFacts facts;
        const auto& category = system->code().category();
        // Here both categories number their errors by errno, which systemCauseText expects. Values
        // of other categories mean something else, so those keep their own message.
        bool posix = category == std::generic_category() || category == std::system_category();
        facts.domain = posix ? "NSPOSIXErrorDomain" : category.name();
        facts.code = system->code().value();
        facts.localizedDescription = posix ? capitalised(systemCauseText(facts.code)) : system->code().message();
        if (const auto* files = dynamic_cast<const std::filesystem::filesystem_error*>(&error);
            files && !files->path1().empty()) {
            facts.localizedDescription += ": «" + files->path1().string() + "»";
        }
        // Keeps the technical wording of what(), which the user text above replaces.
        facts.nativeDescription = std::string(system->what());
        return facts;
    }
    ErrorFacts facts;
    // typeid on a reference to a polymorphic class yields the thrown object's actual type, not
    // std::exception.
    facts.domain = typeName(typeid(error));
    facts.code = 1;
    facts.localizedDescription = error.what();
    return facts;
}

ErrorFacts bridgeError(const std::exception_ptr& error) {
    try {
        // A null pointer must not be rethrown; it skips to the "unknown" facts below, like an
        // exception of a foreign type.
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return bridgeError(caught);
    } catch (...) {
    }
    ErrorFacts facts;
    facts.domain = "unknown";
    facts.code = 1;
    facts.localizedDescription = "unknown error";
    return facts;
}

std::string userMessage(const std::exception_ptr& error) {
    return userTextOfMessage(bridgeError(error).localizedDescription);
}

std::string describeError(const std::exception& error, int depth) { return describeFacts(bridgeError(error), depth); }

// A null pointer at depth 0 gives "unknown#1 unknown error".
std::string describeError(const std::exception_ptr& error, int depth) {
    return describeFacts(bridgeError(error), depth);
}

}  // namespace zr::platform
