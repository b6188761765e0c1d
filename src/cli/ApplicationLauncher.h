#pragma once
// Starting the windowed application with a URL, and watching the processes started.
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>

#include "platform/ErrorIdentity.h"

namespace zr::cli {

// The application could not be started at all.
class LaunchError : public std::runtime_error, public platform::ErrorIdentity {
public:
    using std::runtime_error::runtime_error;

    static constexpr const char* domain = "ZorvikaDavurod.LaunchError";
    std::string errorDomain() const override { return domain; }
    long long errorCode() const override { return 1; }
    std::string userMessage() const override { return what(); }
};

class ApplicationLauncher {
public:
    using Ticket = long long;

    virtual ~ApplicationLauncher() = default;
    // Starts the application with the URL as its one argument and returns without waiting for
    // it. Throws LaunchError.
    virtual Ticket launch(const std::string& url) = 0;
    // The exit status of a started process once it has ended (128 + the signal when a signal
    // ended it); none while it runs.
    virtual std::optional<int> exitStatus(Ticket ticket) = 0;
};

// Starts an executable detached: a session of its own, standard streams on /dev/null, no other
// descriptor of ours, default signal handling.
class DetachedLauncher : public ApplicationLauncher {
public:
    explicit DetachedLauncher(std::filesystem::path executable) : executable_(std::move(executable)) {}
    Ticket launch(const std::string& url) override;
    std::optional<int> exitStatus(Ticket ticket) override;

private:
    std::filesystem::path executable_;
    std::map<pid_t, int> ended_;
};

}  // namespace zr::cli
