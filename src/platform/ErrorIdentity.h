#pragma once
// The one face every error a person can see shows: a domain, a code and the user text. The
// program's error classes derive from it beside their standard base, so a caller can catch
// `const ErrorIdentity&` and still catch each class, or its standard base, as before.
#include <string>

namespace zr::platform {

class ErrorIdentity {
public:
    virtual ~ErrorIdentity() = default;
    virtual std::string errorDomain() const = 0;
    virtual long long errorCode() const = 0;
    virtual std::string userMessage() const = 0;
    // The value written out plainly, e.g. kernelMissing("zr_tone"); the user text by default.
    virtual std::string caseDescription() const { return userMessage(); }

protected:
    ErrorIdentity() = default;
    ErrorIdentity(const ErrorIdentity&) = default;
    ErrorIdentity& operator=(const ErrorIdentity&) = default;
};

}  // namespace zr::platform
