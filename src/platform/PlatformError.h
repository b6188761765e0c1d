#pragma once
// The error shape the platform reports: a domain, a code, a user text and other user
// information, and the errors that caused it. Callers that inspect domains (the engine's
// transient-failure test, the memory-pressure test) read these fields.
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "platform/ErrorIdentity.h"

namespace zr::platform {

class PlatformError : public std::exception, public ErrorIdentity {
public:
    // Keys of user information with a meaning of their own, named as the platform names them.
    static constexpr const char* localizedDescriptionKey = "NSLocalizedDescription";

    PlatformError(std::string domain, long long code, std::map<std::string, std::string> userInfo = {});

    const std::string& domain() const { return domain_; }
    long long code() const { return code_; }
    // Every entry but the underlying errors; the user text sits under localizedDescriptionKey.
    const std::map<std::string, std::string>& userInfo() const { return userInfo_; }
    // The user text when given, else the platform's generic sentence naming domain and code.
    const std::string& localizedDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    std::string errorDomain() const override { return domain_; }
    long long errorCode() const override { return code_; }
    std::string userMessage() const override { return description_; }

    // The single underlying error (may be null) and the list of several underlying errors.
    const std::exception_ptr& underlying() const { return underlying_; }
    const std::vector<std::exception_ptr>& multipleUnderlying() const { return multipleUnderlying_; }

    template <class E>
    PlatformError& setUnderlying(E error) {
        underlying_ = std::make_exception_ptr(std::move(error));
        return *this;
    }
    template <class E>
    PlatformError& addMultipleUnderlying(E error) {
        multipleUnderlying_.push_back(std::make_exception_ptr(std::move(error)));
        return *this;
    }

private:
    std::string domain_;
    long long code_;
    std::map<std::string, std::string> userInfo_;
    std::string description_;
    std::exception_ptr underlying_;
    std::vector<std::exception_ptr> multipleUnderlying_;
};

// A task that stopped because it was asked to.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

}  // namespace zr::platform
