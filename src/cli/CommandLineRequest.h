#pragma once
// The command line read into a request: the verb, its options and the grammar problems found.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/export/ExportOptions.h"
#include "platform/ErrorIdentity.h"

namespace zr::cli {

struct CommandLineRequest {
    enum class Verb { process, edit, version };

    // Settings asked for on the command line that cannot be used.
    class Failure : public std::runtime_error, public platform::ErrorIdentity {
    public:
        enum class Kind { unknownPreset, invalidSettings };
        static Failure unknownPreset(const std::string& name);
        static Failure invalidSettings();
        Kind kind() const { return kind_; }

        static constexpr const char* domain = "ZorvikaDavurod.CommandLineError";
        std::string errorDomain() const override { return domain; }
        long long errorCode() const override { return static_cast<long long>(kind_); }
        std::string userMessage() const override { return what(); }

    private:
        Failure(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
        Kind kind_;
    };

    static constexpr double defaultTimeout = 43200;  // seconds: 12 hours

    Verb verb = Verb::version;
    std::vector<std::filesystem::path> inputs;  // absolute, in argument order
    std::optional<std::filesystem::path> output;
    std::optional<std::string> presetName;
    std::optional<std::string> settingsJSON;
    engine::ExportOptions exportOptions;
    std::string suffix;
    bool overwrite = false;
    std::optional<std::string> host;
    std::optional<std::string> returnBundle;
    double timeout = defaultTimeout;
    bool help = false;  // --help or -h: the usage is printed instead
    std::vector<std::string> problems;  // in the order found

    friend bool operator==(const CommandLineRequest&, const CommandLineRequest&) = default;

    // `arguments` holds the program path first. None when they ask for the windowed
    // application: no verb, or anything but a verb first. Grammar problems never stop the parse.
    static std::optional<CommandLineRequest> fromArguments(const std::vector<std::string>& arguments);
};

std::string_view rawValue(CommandLineRequest::Verb verb);
std::optional<CommandLineRequest::Verb> verbFromRawValue(std::string_view raw);

// A leading "~" or "~user" replaced by that home folder, then made absolute against the current
// folder. Nothing else changes (no dot segments are removed, no links resolved).
std::filesystem::path commandLinePath(const std::string& argument);

}  // namespace zr::cli
