/*
 * Reads the command line into a request. The first argument must name a verb, otherwise there is
 * no request; a parser then walks the rest once from left to right and fills the request in. A bad
 * value does not stop the walk: it adds a message to the problems, in the order found, and the
 * caller decides what to do with them. Paths are expanded and resolved against the current folder
 * as they are read.
 */
#include "cli/CommandLineRequest.h"

#include <pwd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include "cli/ParseDouble.h"
#include "platform/Paths.h"

namespace zr::cli {
namespace {

using Verb = CommandLineRequest::Verb;

// Changes A to Z only, whatever the locale, so option values compare the same on each system.
// Other bytes, such as those of UTF-8 letters, pass through untouched.
std::string asciiLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    return text;
}

// An optional sign and one or more decimal digits, nothing else, within 64 bits.
std::optional<long long> parseDecimalInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Accumulated negatively so that the smallest 64-bit value fits.
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        int digit = c - '0';
        // Refuses a digit before it could overflow. The division rounds towards zero, so the limit
        // is exact: after -922337203685477580 the digit 8 still fits and gives the smallest value,
        // while 9 moves the limit to -922337203685477579 and is refused.
        if (value < (std::numeric_limits<long long>::min() + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The smallest value has no positive counterpart, so 9223372036854775808 without a minus
        // is out of range.
        if (value == std::numeric_limits<long long>::min()) return std::nullopt;
        value = -value;
    }
    return value;
}

// An empty name, from a plain "~", means the current user. A failed lookup is treated like an
// unknown user.
std::optional<std::filesystem::path> homeOfUser(const std::string& user) {
    if (user.empty()) return platform::homeDirectory();
    passwd entry{};
    passwd* found = nullptr;
    // getpwnam_r stores the entry's strings in this buffer, so the folder is copied into a path
    // before the buffer goes away.
    std::vector<char> buffer(16384);
    if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr) {
        return std::nullopt;
    }
    return std::filesystem::path(found->pw_dir);
}

// Walks the arguments after the verb.
class Parser {
public:
    Parser(const std::vector<std::string>& arguments, CommandLineRequest& request)
        : arguments_(arguments), request_(request) {}

    void run() {
        // Starts at 2, past the program path and the verb. An option that takes a value moves
        // index_ on as well, so the value is not read again as an argument of its own.
        for (index_ = 2; index_ < arguments_.size(); ++index_) step(arguments_[index_]);
    }

private:
    // The next argument, whatever it looks like; none (and the problem) at the end.
    std::optional<std::string> nextOptionValue(const std::string& option) {
        // The value is taken even if it looks like an option: "--preset --overwrite" asks for a
        // preset named "--overwrite" and does not switch overwriting on.
        ++index_;
        if (index_ < arguments_.size()) return arguments_[index_];
        request_.problems.push_back(option + " needs a value");
        return std::nullopt;
    }

    // An empty path would name the current folder: a usage problem, and no path at all.
    std::optional<std::filesystem::path> nonEmptyPath(const std::optional<std::string>& value,
                                                      const std::string& option) {
        // The missing value has already been reported by nextOptionValue, so no second problem is
        // added.
        if (!value) return std::nullopt;
        if (value->empty()) {
            request_.problems.push_back(option + " needs a path, not an empty argument");
            return std::nullopt;
        }
        return commandLinePath(*value);
    }

    void step(const std::string& argument) {
        if (argument == "--output" || argument == "-o") {
            // A repeated --output replaces the earlier one, and a bad one clears it; inputs add up
            // instead.
            request_.output = nonEmptyPath(nextOptionValue(argument), argument);
        } else if (argument == "--input" || argument == "-i") {
            if (auto path = nonEmptyPath(nextOptionValue(argument), argument)) request_.inputs.push_back(*path);
        } else if (argument.empty()) {
            request_.problems.push_back("an input path is an empty argument");
        } else if (argument == "--preset") {
            request_.presetName = nextOptionValue(argument);
        } else if (argument == "--settings") {
            request_.settingsJSON = nextOptionValue(argument);
        } else if (argument == "--format") {
            if (auto value = nextOptionValue(argument)) readFormat(*value);
        } else if (argument == "--bits") {
            if (auto value = nextOptionValue(argument)) readBits(*value);
        } else if (argument == "--quality") {
            if (auto value = nextOptionValue(argument)) readQuality(*value);
        } else if (argument == "--suffix") {
            // A missing value leaves an empty suffix and a problem, while an explicit empty
            // argument gives an empty suffix without one.
            request_.suffix = nextOptionValue(argument).value_or(std::string());
        } else if (argument == "--help" || argument == "-h") {
            request_.help = true;
        } else if (argument == "--overwrite") {
            request_.overwrite = true;
        } else if (argument == "--host") {
            request_.host = nextOptionValue(argument);
        } else if (argument == "--return") {
            request_.returnBundle = nextOptionValue(argument);
        } else if (argument == "--timeout") {
            if (auto value = nextOptionValue(argument)) readTimeout(*value);
        } else if (argument.size() >= 2 && argument.front() == '-') {
            // A file whose name starts with a dash ends here unless it follows --input or is
            // written with a folder, as in "./-a.jpg".
            request_.problems.push_back("unknown option " + argument);
        } else {
            // A lone "-" is shorter than two characters, so it counts as a path of that name.
            request_.inputs.push_back(commandLinePath(argument));
        }
    }

    void readFormat(const std::string& value) {
        auto format = engine::exportFormatFromRawValue(asciiLower(value));
        // Tried second, so a file extension is accepted where the text is not a format's own name.
        if (!format) format = engine::formatFromFileExtension(value);
        if (format) {
            request_.exportOptions.format = *format;
        } else {
            request_.problems.push_back("--format " + value + ": use " + engine::ExportChoices::formatNamesText());
        }
    }

    void readBits(const std::string& value) {
        std::optional<engine::ExportBitDepth> depth;
        if (asciiLower(value) == "auto") {
            depth = engine::ExportBitDepth::automatic;
        } else if (auto number = parseDecimalInteger(value)) {
            // A number that is no known depth leaves depth empty and gets the same message as text
            // that is no number.
            depth = engine::exportBitDepthFromRawValue(*number);
        }
        if (depth) {
            request_.exportOptions.bitDepth = *depth;
        } else {
            request_.problems.push_back("--bits " + value + ": use " + engine::ExportChoices::bitDepthNamesText());
        }
    }

    void readQuality(const std::string& value) {
        auto number = parseDouble(value);
        if (number && std::isfinite(*number)) {
            // A finite number outside the range is no usage problem; it is handed to limitQuality.
            // Infinity and NaN are refused before that.
            request_.exportOptions.jpegQuality = engine::ExportChoices::limitQuality(*number);
        } else {
            request_.problems.push_back("--quality " + value + ": use a number from " +
                                        engine::ExportChoices::qualityRangeText());
        }
    }

    void readTimeout(const std::string& value) {
        auto number = parseDouble(value);
        // Zero, negative and infinite waits are refused, and the timeout already in the request
        // stays.
        if (number && std::isfinite(*number) && *number > 0) {
            request_.timeout = *number;
        } else {
            request_.problems.push_back("--timeout " + value + ": use a number of seconds");
        }
    }

    const std::vector<std::string>& arguments_;
    // The request belongs to the caller and must outlive the parser, which writes straight into
    // it.
    CommandLineRequest& request_;
    std::size_t index_ = 0;
};

}  // namespace

CommandLineRequest::Failure CommandLineRequest::Failure::unknownPreset(const std::string& name) {
    return Failure(Kind::unknownPreset, "unknown preset " + name);
}

CommandLineRequest::Failure CommandLineRequest::Failure::invalidSettings() {
    return Failure(Kind::invalidSettings, "--settings must be a JSON object with retouch settings");
}

std::string_view rawValue(Verb verb) {
    switch (verb) {
        case Verb::process:
            return "process";
        case Verb::edit:
            return "edit";
        case Verb::version:
            return "version";
    }
    return {};
}

std::optional<Verb> verbFromRawValue(std::string_view raw) {
    for (Verb verb : {Verb::process, Verb::edit, Verb::version}) {
        // Compares with the names rawValue gives, so each verb is spelled in one place. Case
        // counts: "Process" is no verb.
        if (rawValue(verb) == raw) return verb;
    }
    return std::nullopt;
}

// Expands a leading "~", then makes a relative path absolute. For "~user/pics" the slash is at 5,
// so the name is "user" and "/pics" is appended to that home folder; "~" alone gives the home
// folder itself.
std::filesystem::path commandLinePath(const std::string& argument) {
    std::filesystem::path path(argument);
    if (!argument.empty() && argument.front() == '~') {
        std::size_t slash = argument.find('/');
        std::string user = argument.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
        // An unknown user leaves the text as it is, as the shell does.
        if (auto home = homeOfUser(user)) {
            std::string rest = slash == std::string::npos ? std::string() : argument.substr(slash);
            path = std::filesystem::path(home->string() + rest);
        }
    }
    if (path.is_absolute()) return path;
    std::error_code error;
    std::filesystem::path current = std::filesystem::current_path(error);
    // Without a readable current folder the path is returned still relative.
    return error ? path : current / path;
}

std::optional<CommandLineRequest> CommandLineRequest::fromArguments(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) return std::nullopt;
    auto verb = verbFromRawValue(arguments[1]);
    // No verb means no request, and nothing after it is examined; the caller can still treat the
    // arguments as photographs to open.
    if (!verb) return std::nullopt;
    CommandLineRequest request;
    request.verb = *verb;
    // The request is returned even when the parser found problems, so callers must look at them
    // before acting.
    Parser(arguments, request).run();
    return request;
}

}  // namespace zr::cli
