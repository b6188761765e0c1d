#pragma once
// Why a settings document could not be read, and where in it.
#include <stdexcept>
#include <string>

#include "platform/ErrorIdentity.h"

namespace zr::settings {

class SettingsDecodeError : public std::runtime_error, public platform::ErrorIdentity {
public:
    enum class Reason {
        notJSON,        // the data is not JSON (or a number in it overflows)
        wrongTopLevel,  // the top level is neither an object nor an array
        missingKey,     // a required key is absent
        wrongType,      // a value is null or of the wrong kind
        dataCorrupted,  // a value is of the right kind but unusable
    };

    // path names the offending key, e.g. "heal.spots[2].protect" (empty for the whole document).
    SettingsDecodeError(Reason reason, std::string path, std::string description);

    Reason reason() const { return reason_; }
    const std::string& path() const { return path_; }
    const std::string& description() const { return description_; }

    static constexpr const char* domain = "ZorvikaDavurod.SettingsDecodeError";
    std::string errorDomain() const override { return domain; }
    long long errorCode() const override { return static_cast<long long>(reason_); }
    std::string userMessage() const override { return what(); }

private:
    Reason reason_;
    std::string path_;
    std::string description_;
};

}  // namespace zr::settings
