#pragma once
// A later start hands its arguments to the running instance over the instance's local socket,
// answered by "ok\n" once the instance has taken them all. Arguments that fit one line of
// maxHandoverBytes (the newline included) and are all UTF-8 go as one JSON array of strings, as
// every version sends them; others go as several lines, each a JSON object
// {"words": [...], "more": true|false} whose words are strings or, for names that are not UTF-8,
// {"bytes": "<Base64>"}, the last with "more" false. What does not fit stays behind, named in
// words of its own (below). Plain sockets on the sending side: a later start makes no Qt object.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zr::app {

inline constexpr std::size_t maxHandoverBytes = 64 * 1024;
// All lines of one start together: some hundred thousand paths, far above any real selection,
// and still a bound on what a client may make the instance hold.
inline constexpr std::size_t maxHandoverTotalBytes = 16 * 1024 * 1024;
inline constexpr const char* handoverAcknowledgement = "ok\n";

// Relative file paths become absolute against `workingFolder` (the instance runs elsewhere);
// options ("-…") and URLs ("scheme:…", unless a file of that name exists) stay as they are.
std::vector<std::string> absoluteArguments(const std::vector<std::string>& arguments,
                                           const std::filesystem::path& workingFolder);

// The launcher's activation token of a later start (XDG_ACTIVATION_TOKEN on Wayland, else
// DESKTOP_STARTUP_ID on X11) travels as a first argument "--activation-token=<token>", so that
// the instance may raise its window as the launcher allows.
inline constexpr std::string_view activationTokenOption = "--activation-token=";
std::optional<std::string> launcherActivationToken();
std::vector<std::string> withActivationToken(std::vector<std::string> arguments,
                                             const std::optional<std::string>& token);
// Removes every token argument and returns the last token, if any.
std::optional<std::string> takeActivationToken(std::vector<std::string>& arguments);

// What a start that went past maxHandoverTotalBytes says of what stayed behind: the number, and
// the file names of the first few, as words after the others. An instance that does not know
// these options ignores them, as it ignores every option.
inline constexpr std::string_view leftOutCountOption = "--not-handed-over=";
inline constexpr std::string_view leftOutNameOption = "--not-handed-over-name=";
inline constexpr std::size_t leftOutNamesNamed = 3;

struct LeftOutArguments {
    std::size_t count = 0;
    std::vector<std::string> names;  // file names, as their bytes
};
// Removes the words above and returns what they say, if anything.
std::optional<LeftOutArguments> takeLeftOutArguments(std::vector<std::string>& arguments);

struct HandoverLines {
    // Each with its newline.
    std::vector<std::string> lines;
    // Arguments that did not fit: one alone longer than a line, and every one past the total.
    std::size_t leftOut = 0;
};
// As many arguments as fit in `totalBytes`, in order, and a word of the rest.
HandoverLines encodeHandover(const std::vector<std::string>& arguments, std::size_t totalBytes = maxHandoverTotalBytes);

struct HandoverMessage {
    std::vector<std::string> words;
    // More lines of the same start follow.
    bool more = false;
};
// One line (newline excluded); none for anything but the two shapes above.
std::optional<HandoverMessage> decodeHandover(const std::string& line);

enum class HandoverResult {
    delivered,
    // Nothing listens at the socket (yet, or any more).
    noInstance,
    // Connected, but the instance did not take the arguments in time.
    notTaken,
};

// One attempt: connect, send the lines, wait up to `patience` for the acknowledgement.
HandoverResult handOverLines(const std::filesystem::path& socketFile, const std::vector<std::string>& lines,
                             std::chrono::milliseconds patience);
HandoverResult handOverArguments(const std::filesystem::path& socketFile, const std::vector<std::string>& arguments,
                                 std::chrono::milliseconds patience);

}  // namespace zr::app
