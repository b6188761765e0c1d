#pragma once
// Why a photograph with a look cannot be saved.
#include <stdexcept>
#include <string>

#include "platform/ErrorIdentity.h"

namespace zr::looks {

class LookError : public std::runtime_error, public platform::ErrorIdentity {
public:
    enum class Kind { missing, unavailable };

    // A chosen look that cannot be found, named for display.
    static LookError missing(std::string name) { return LookError(Kind::missing, std::move(name)); }
    // Looks cannot run on this computer's processor.
    static LookError unavailable() { return LookError(Kind::unavailable, {}); }

    Kind kind() const { return kind_; }
    // The look's name for missing; empty otherwise.
    const std::string& name() const { return name_; }
    // The user message.
    std::string errorDescription() const { return what(); }

    static constexpr const char* domain = "ZorvikaDavurod.LookError";
    std::string errorDomain() const override { return domain; }
    long long errorCode() const override { return static_cast<long long>(kind_); }
    std::string userMessage() const override { return what(); }

    friend bool operator==(const LookError& a, const LookError& b) { return a.kind_ == b.kind_ && a.name_ == b.name_; }

private:
    LookError(Kind kind, std::string name);
    Kind kind_;
    std::string name_;
};

}  // namespace zr::looks
