#include "app/ArgumentHandover.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/Base64.h"
#include "platform/FileDescriptor.h"
#include "platform/Json.h"

namespace zr::app {
namespace {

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
        bool keep = word.empty() || word.front() == '-' || path.is_absolute() ||
                    (looksLikeURL(word) && !std::filesystem::exists(workingFolder / path, error));
        result.push_back(keep ? word : (workingFolder / path).lexically_normal().string());
    }
    return result;
}

std::optional<std::string> launcherActivationToken() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
        if (const char* value = std::getenv(name); value && *value) return std::string(value);
    return std::nullopt;
}

std::vector<std::string> withActivationToken(std::vector<std::string> arguments,
                                             const std::optional<std::string>& token) {
    if (token) arguments.insert(arguments.begin(), std::string(activationTokenOption) + *token);
    return arguments;
}

std::optional<std::string> takeActivationToken(std::vector<std::string>& arguments) {
    std::optional<std::string> token;
    std::vector<std::string> rest;
    for (std::string& word : arguments) {
        if (word.compare(0, activationTokenOption.size(), activationTokenOption) == 0)
            token = word.substr(activationTokenOption.size());
        else
            rest.push_back(std::move(word));
    }
    arguments = std::move(rest);
    return token;
}

std::optional<std::vector<std::string>> encodeHandover(const std::vector<std::string>& arguments) {
    // Each word as JSON: a string when it is UTF-8, else its bytes in Base64.
    std::vector<std::string> elements;
    elements.reserve(arguments.size());
    bool allText = true;
    for (const std::string& word : arguments) {
        try {
            elements.push_back(nlohmann::json(word).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict));
        } catch (const nlohmann::json::type_error&) {
            allText = false;
            elements.push_back(nlohmann::json{{"bytes", platform::encodeBase64(word)}}.dump());
        }
    }
    const auto joined = [&elements](std::size_t begin, std::size_t end) {
        std::string text;
        for (std::size_t i = begin; i < end; ++i) text += (i > begin ? "," : "") + elements[i];
        return text;
    };
    if (allText) {
        std::string line = "[" + joined(0, elements.size()) + "]\n";
        if (line.size() <= maxHandoverBytes) return std::vector<std::string>{std::move(line)};
    }
    static const std::string head = "{\"more\":false,\"words\":[";
    static const std::string tail = "]}\n";
    std::vector<std::string> lines;
    std::size_t total = 0;
    std::size_t begin = 0;
    while (begin < elements.size() || lines.empty()) {
        // Measured with "false", the longer of the two.
        std::size_t size = head.size() + tail.size();
        std::size_t end = begin;
        for (; end < elements.size(); ++end) {
            const std::size_t added = elements[end].size() + (end > begin ? 1 : 0);
            if (size + added > maxHandoverBytes) break;
            size += added;
        }
        if (end == begin && begin < elements.size()) return std::nullopt;  // one word longer than a line
        const bool more = end < elements.size();
        lines.push_back(std::string("{\"more\":") + (more ? "true" : "false") + ",\"words\":[" + joined(begin, end) +
                        tail);
        total += lines.back().size();
        if (total > maxHandoverTotalBytes) return std::nullopt;
        begin = end;
    }
    return lines;
}

std::optional<HandoverMessage> decodeHandover(const std::string& line) {
    platform::ordered_json parsed;
    try {
        parsed = platform::parseJson(line);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    HandoverMessage message;
    const platform::ordered_json* words = &parsed;
    if (parsed.is_object()) {
        const auto found = parsed.find("words");
        const auto more = parsed.find("more");
        if (found == parsed.end() || (more != parsed.end() && !more->is_boolean())) return std::nullopt;
        words = &*found;
        message.more = more != parsed.end() && more->get<bool>();
    }
    if (!words->is_array()) return std::nullopt;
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

HandoverResult handOverArguments(const std::filesystem::path& socketFile, const std::vector<std::string>& arguments,
                                 std::chrono::milliseconds patience) {
    const std::optional<std::vector<std::string>> lines = encodeHandover(arguments);
    if (!lines) return HandoverResult::tooLong;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& path = socketFile.native();
    if (path.size() >= sizeof(address.sun_path)) return HandoverResult::noInstance;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    platform::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) return HandoverResult::noInstance;
    int connected;
    do {
        connected = ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (connected != 0 && errno == EINTR);
    if (connected != 0) return HandoverResult::noInstance;
    for (const std::string& line : *lines)
        if (!sendAll(socket.get(), line)) return HandoverResult::notTaken;
    return receiveAcknowledgement(socket.get(), patience) ? HandoverResult::delivered : HandoverResult::notTaken;
}

}  // namespace zr::app
