#pragma once
// Errors in words: the platform view of any error, the user message of any caught exception,
// and one-line descriptions for diagnostics lines.
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zr::platform {

// Any error seen as the platform sees it: domain, code, user text, the plain form of the
// program's own error values, further user information and the underlying errors.
struct ErrorFacts {
    std::string domain;
    long long code = 0;
    std::string localizedDescription;
    std::optional<std::string> nativeDescription;  // only for the program's own error types
    std::map<std::string, std::string> userInfo;   // without the user text and underlying errors
    std::exception_ptr underlying;
    std::vector<std::exception_ptr> multipleUnderlying;
};

// A library above the platform that has its own word for a foreign error (the engine calls
// memory exhaustion its allocation failure) registers a translation: given an error without
// an identity, the error to describe instead, or null when it has none. Translations
// are asked in the order they were registered; a result without an ErrorIdentity is ignored.
// Any thread; registrations last for the process.
using ErrorTranslation = std::function<std::exception_ptr(const std::exception& error)>;
void registerErrorTranslation(ErrorTranslation translation);

ErrorFacts bridgeError(const std::exception& error);
// An exception that is not a std::exception bridges to an "unknown" error.
ErrorFacts bridgeError(const std::exception_ptr& error);

// The text a person is shown for any caught exception: the user message of the program's
// own errors and platform errors, the cause of a system error in the program's words (with
// the path of a file system error), what() of any
// other standard exception, "unknown error" for anything else. Called without an argument
// inside a catch block, it describes the exception being handled.
std::string userMessage(const std::exception_ptr& error = std::current_exception());

// The cause a system error number stands for, in the program's words, to follow a colon
// ("на диске нет места"); a generic phrase with the number for the rare ones.
std::string systemCauseText(int errorNumber);

// "domain#code description", then "native=..." for the program's own errors when it says more,
// then the user information as key=value in key order, then up to four levels of
// "underlying[...]" parts. Callers pass depth 0.
std::string describeError(const std::exception& error, int depth = 0);
std::string describeError(const std::exception_ptr& error, int depth = 0);

}  // namespace zr::platform
