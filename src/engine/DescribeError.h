#pragma once
// One-line descriptions of errors for diagnostics lines, and the platform view of any error.
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zr::engine {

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

ErrorFacts bridgeError(const std::exception& error);
// An exception that is not a std::exception bridges to an "unknown" error.
ErrorFacts bridgeError(const std::exception_ptr& error);

// "domain#code description", then "native=..." for the program's own errors when it says more,
// then the user information as key=value in key order, then up to four levels of
// "underlying[...]" parts. Callers pass depth 0.
std::string describeError(const std::exception& error, int depth = 0);
std::string describeError(const std::exception_ptr& error, int depth = 0);

}  // namespace zr::engine
