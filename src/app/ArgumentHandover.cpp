/*
 * Passes the command-line words of a later start to the running instance as JSON lines and turns
 * such lines back into words. On the sending side the words are made absolute, can get an
 * activation token in front, and are packed by encodeHandover; handOverLines then connects, sends
 * the lines and waits for the answer. On the other side decodeHandover reads one line at a time,
 * and the two take functions pull the token and the note of left-out words from the list. Both
 * sides share the line format and the option prefixes, so a change to either has to be made in
 * both directions.
 */
#include "app/ArgumentHandover.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/Base64.h"
#include "platform/FileDescriptor.h"
#include "platform/Json.h"

namespace zr::app {
namespace {

// Accepts a letter followed by letters, digits, '+', '-' or '.' up to the first colon. "mailto:a"
// passes and "12:30.jpg" fails on its first digit. "shot:1.jpg" passes too, which is why
// absoluteArguments also looks for a file of that name.
bool looksLikeURL(const std::string& word) {
    std::size_t colon = word.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    if (!std::isalpha(static_cast<unsigned char>(word[0]))) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        char c = word[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// send may take only part of the bytes, so the loop goes on from `sent`. MSG_NOSIGNAL turns a
// closed peer into an error return; otherwise SIGPIPE would by default end the process.
bool sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool receiveAcknowledgement(int fd, std::chrono::milliseconds patience) {
    // One deadline for the whole wait: an answer in pieces or a signal in between does not start
    // the patience anew.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::string received;
    const std::string expected = handoverAcknowledgement;
    while (received.size() < expected.size()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd watch{fd, POLLIN, 0};
        int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char buffer[8];
        // Asks only for the bytes still missing, at most 3 for "ok\n". A longer acknowledgement
        // than 8 bytes would need a larger buffer.
        ssize_t n = ::recv(fd, buffer, expected.size() - received.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return received == expected;
}

}  // namespace

std::vector<std::string> absoluteArguments(const std::vector<std::string>& arguments,
                                           const std::filesystem::path& workingFolder) {
    std::vector<std::string> result;
    result.reserve(arguments.size());
    for (const std::string& word : arguments) {
        std::filesystem::path path(word);
        std::error_code error;
        // The empty test has to precede front(), which needs a character. The file look-up comes
        // last, for URL-like words only, and with the error code a failed look-up counts as "no
        // such file" instead of throwing.
        bool keep = word.empty() || word.front() == '-' || path.is_absolute() ||
                    (looksLikeURL(word) && !std::filesystem::exists(workingFolder / path, error));
        // Normalising works on the text alone: from /home/u, "a/../b.jpg" becomes /home/u/b.jpg.
        result.push_back(keep ? word : (workingFolder / path).lexically_normal().string());
    }
    return result;
}

std::optional<std::string> launcherActivationToken() {
    // A variable that is set but empty counts as unset, so the next one is tried.
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
        if (const char* value = std::getenv(name); value && *value) return std::string(value);
    return std::nullopt;
}

std::vector<std::string> withActivationToken(std::vector<std::string> arguments,
                                             const std::optional<std::string>& token) {
    // In front, so that encodeHandover packs it before the paths; when the total runs out, it is
    // the tail that stays behind.
    if (token) arguments.insert(arguments.begin(), std::string(activationTokenOption) + *token);
    return arguments;
}

std::optional<std::string> takeActivationToken(std::vector<std::string>& arguments) {
    std::optional<std::string> token;
    std::vector<std::string> rest;
    for (std::string& word : arguments) {
        // A word shorter than the prefix just compares unequal. A bare "--activation-token=" gives
        // a token that is present but empty.
        if (word.compare(0, activationTokenOption.size(), activationTokenOption) == 0)
            token = word.substr(activationTokenOption.size());
        else
            rest.push_back(std::move(word));
    }
    arguments = std::move(rest);
    return token;
}

std::optional<LeftOutArguments> takeLeftOutArguments(std::vector<std::string>& arguments) {
    std::optional<LeftOutArguments> leftOut;
    std::vector<std::string> rest;
    for (std::string& word : arguments) {
        // The two prefixes part after "--not-handed-over", '=' against '-', so no word matches
        // both.
        const bool isCount = word.compare(0, leftOutCountOption.size(), leftOutCountOption) == 0;
        const bool isName = word.compare(0, leftOutNameOption.size(), leftOutNameOption) == 0;
        if (!isCount && !isName) {
            rest.push_back(std::move(word));
            continue;
        }
        // The result exists as soon as either option is seen, even if its count cannot be read.
        if (!leftOut) leftOut.emplace();
        if (isName) {
            leftOut->names.push_back(word.substr(leftOutNameOption.size()));
            continue;
        }
        const std::string number = word.substr(leftOutCountOption.size());
        char* end = nullptr;
        const unsigned long long count = std::strtoull(number.c_str(), &end, 10);
        // strtoull itself accepts blanks and a sign, and "-1" would wrap to a huge count, hence
        // the digit test. The end test refuses "12x".
        if (!number.empty() && std::isdigit(static_cast<unsigned char>(number[0])) && *end == '\0')
            leftOut->count = std::max<std::size_t>(leftOut->count, count);
    }
    arguments = std::move(rest);
    // The count is at least the number of names: two names without a readable count give 2.
    if (leftOut) leftOut->count = std::max(leftOut->count, leftOut->names.size());
    return leftOut;
}

HandoverLines encodeHandover(const std::vector<std::string>& arguments, std::size_t totalBytes) {
    // Each word as JSON: a string when it is UTF-8, else its bytes in Base64.
    const auto element = [](const std::string& word, bool& isText) {
        // The strict handler throws type_error on bytes that are not UTF-8; that is how such a
        // word is found out.
        try {
            return nlohmann::json(word).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
        } catch (const nlohmann::json::type_error&) {
            isText = false;
            return nlohmann::json{{"bytes", platform::encodeBase64(word)}}.dump();
        }
    };
    std::vector<std::string> elements;
    elements.reserve(arguments.size());
    bool allText = true;
    for (const std::string& word : arguments) elements.push_back(element(word, allText));
    const auto joined = [](const std::vector<std::string>& parts, std::size_t begin, std::size_t end) {
        std::string text;
        for (std::size_t i = begin; i < end; ++i) text += (i > begin ? "," : "") + parts[i];
        return text;
    };
    HandoverLines result;
    if (allText) {
        std::string line = "[" + joined(elements, 0, elements.size()) + "]\n";
        if (line.size() <= maxHandoverBytes) {
            result.lines.push_back(std::move(line));
            return result;
        }
    }
    // Measured with "false", the longer of the two.
    static const std::size_t frame = std::string("{\"more\":false,\"words\":[]}\n").size();
    // The word of what stays behind needs a line of its own at most.
    const std::size_t budget = totalBytes > maxHandoverBytes ? totalBytes - maxHandoverBytes : 0;
    // The frame is 26 bytes, leaving 65510 in a line for encoded words and commas. With the
    // default total the budget is 16777216 - 65536 = 16711680 bytes, frames included.
    std::vector<std::string> bodies;
    std::vector<std::size_t> leftOut;
    std::size_t total = 0;  // of the lines closed
    std::string body;       // of the line being filled
    std::size_t next = 0;
    for (; next < elements.size(); ++next) {
        const std::string& word = elements[next];
        if (frame + word.size() > maxHandoverBytes) {
            leftOut.push_back(next);  // longer than any line
            continue;
        }
        // A body of 40000 bytes and a word of 30000 would make 26 + 40000 + 1 + 30000 = 70027,
        // over 65536, so the line is closed at 40026 and the word starts the next one.
        if (!body.empty() && frame + body.size() + 1 + word.size() > maxHandoverBytes) {
            total += frame + body.size();
            bodies.push_back(std::exchange(body, {}));
        }
        const std::size_t grown = frame + body.size() + (body.empty() ? 0 : 1) + word.size();
        if (total + grown > budget) break;  // this one and all after it stay behind
        if (!body.empty()) body += ',';
        body += word;
    }
    // After a break `next` still stands at the word that did not fit; after a full run it is at
    // the end and nothing is added.
    for (; next < elements.size(); ++next) leftOut.push_back(next);
    if (!body.empty()) bodies.push_back(std::move(body));
    if (!leftOut.empty()) {
        std::vector<std::string> note = {
            element(std::string(leftOutCountOption) + std::to_string(leftOut.size()), allText)};
        // The note already holds the count, so this limit admits three names. A path such as
        // "/a/b/" has no file name and uses up no place. Even with each byte escaped to six
        // characters, three names stay far below one line.
        for (std::size_t i = 0; i < leftOut.size() && note.size() <= leftOutNamesNamed; ++i) {
            // A file name is at most 255 bytes; anything longer is no name worth showing.
            std::string name = std::filesystem::path(arguments[leftOut[i]]).filename().string();
            if (name.empty() || name.size() > 255) continue;
            note.push_back(element(std::string(leftOutNameOption) + name, allText));
        }
        bodies.push_back(joined(note, 0, note.size()));
        result.leftOut = leftOut.size();
    }
    if (bodies.empty()) bodies.emplace_back();
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const bool more = i + 1 < bodies.size();
        result.lines.push_back(std::string("{\"more\":") + (more ? "true" : "false") + ",\"words\":[" + bodies[i] +
                               "]}\n");
    }
    return result;
}

std::optional<HandoverMessage> decodeHandover(const std::string& line) {
    platform::ordered_json parsed;
    try {
        parsed = platform::parseJson(line);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    HandoverMessage message;
    // Points into `parsed`, which must outlive it. Comparing it with &parsed later tells the plain
    // array from the object's list.
    const platform::ordered_json* words = &parsed;
    if (parsed.is_object()) {
        const auto found = parsed.find("words");
        const auto more = parsed.find("more");
        // A missing "more" reads as false, the last line; one that is not a boolean refuses the
        // line.
        if (found == parsed.end() || (more != parsed.end() && !more->is_boolean())) return std::nullopt;
        words = &*found;
        message.more = more != parsed.end() && more->get<bool>();
    }
    if (!words->is_array()) return std::nullopt;
    // One bad word refuses the whole line, so a caller does not get a partial list.
    for (const auto& word : *words) {
        if (word.is_string()) {
            message.words.push_back(word.get<std::string>());
            continue;
        }
        // Only the object shape carries bytes.
        if (words == &parsed || !word.is_object() || word.size() != 1 || !word.contains("bytes") ||
            !word["bytes"].is_string())
            return std::nullopt;
        std::optional<std::string> bytes = platform::decodeBase64(word["bytes"].get<std::string>());
        if (!bytes) return std::nullopt;
        message.words.push_back(std::move(*bytes));
    }
    return message;
}

// The number of left-out words is not returned here, though the last line tells it to the
// instance. A caller that wants it uses encodeHandover and handOverLines itself.
HandoverResult handOverArguments(const std::filesystem::path& socketFile, const std::vector<std::string>& arguments,
                                 std::chrono::milliseconds patience) {
    return handOverLines(socketFile, encodeHandover(arguments).lines, patience);
}

HandoverResult handOverLines(const std::filesystem::path& socketFile, const std::vector<std::string>& lines,
                             std::chrono::milliseconds patience) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& path = socketFile.native();
    // The terminating zero must fit as well, so a path exactly as long as sun_path is already too
    // long.
    if (path.size() >= sizeof(address.sun_path)) return HandoverResult::noInstance;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    platform::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) return HandoverResult::noInstance;
    int connected;
    do {
        connected = ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (connected != 0 && errno == EINTR);
    if (connected != 0) return HandoverResult::noInstance;
    // Once connected, a failure is notTaken and not noInstance, since earlier lines may already
    // have arrived.
    for (const std::string& line : lines)
        if (!sendAll(socket.get(), line)) return HandoverResult::notTaken;
    // The patience starts counting here, after the last line is sent.
    return receiveAcknowledgement(socket.get(), patience) ? HandoverResult::delivered : HandoverResult::notTaken;
}

}  // namespace zr::app
