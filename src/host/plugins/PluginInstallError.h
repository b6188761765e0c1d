#pragma once
#include <stdexcept>
#include <string>

#include "platform/ErrorIdentity.h"

namespace zr::host::plugins {

// Photoshop's plug-in registry could not be understood: it was left as it was, and a copy of
// it was kept under `backupName` beside it.
class PluginInstallError : public std::runtime_error, public platform::ErrorIdentity {
public:
    static PluginInstallError registryUnreadable(std::string backupName);

    const std::string& backupName() const { return backupName_; }

    static constexpr const char* domain = "ZorvikaDavurod.PluginInstallError";
    std::string errorDomain() const override { return domain; }
    long long errorCode() const override { return 0; }
    std::string userMessage() const override { return what(); }
    std::string caseDescription() const override { return "registryUnreadable(" + backupName_ + ")"; }

private:
    PluginInstallError(std::string message, std::string backupName)
        : std::runtime_error(std::move(message)), backupName_(std::move(backupName)) {}
    std::string backupName_;
};

}  // namespace zr::host::plugins
