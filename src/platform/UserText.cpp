/*
 * Looks up the texts a person reads and fills in their values. A look-up takes the process's
 * catalogue under a lock, calls it, and falls back to the key itself; userText then passes the
 * result through filledText, which scans it once from left to right, while userTextOfMessage
 * returns it unfilled. The catalogue pointer is the one piece of shared state.
 */
#include "platform/UserText.h"

#include <memory>
#include <mutex>
#include <utility>

namespace zr::platform {
namespace {

struct Installed {
    std::mutex lock;
    std::shared_ptr<const UserTextCatalogue> catalogue;
};

Installed& installed() {
    static Installed state;
    return state;
}

std::shared_ptr<const UserTextCatalogue> currentCatalogue() {
    std::lock_guard guard(installed().lock);
    return installed().catalogue;
}

std::optional<std::string> translation(const char* key) {
    // This copy keeps the catalogue alive if another thread replaces it meanwhile. The call runs
    // outside the lock, so a catalogue may itself look up texts without a deadlock.
    const std::shared_ptr<const UserTextCatalogue> catalogue = currentCatalogue();
    if (!catalogue || !*catalogue) return std::nullopt;
    return (*catalogue)(key);
}

std::string written(const UserTextArgument& argument) {
    if (const long long* number = std::get_if<long long>(&argument)) return std::to_string(*number);
    return std::get<std::string>(argument);
}

}  // namespace

void installUserTextCatalogue(UserTextCatalogue catalogue) {
    auto shared = catalogue ? std::make_shared<const UserTextCatalogue>(std::move(catalogue)) : nullptr;
    std::lock_guard guard(installed().lock);
    installed().catalogue = std::move(shared);
}

std::string filledText(std::string_view text, const std::vector<UserTextArgument>& arguments) {
    static constexpr std::string_view numberMark = "%lld";
    static constexpr std::string_view textMark = "%@";
    std::string result;
    result.reserve(text.size());
    auto next = arguments.begin();
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '%') {
            result += text[i++];
            continue;
        }
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("%%")) {
            result += '%';
            i += 2;
            continue;
        }
        const std::size_t length = rest.starts_with(numberMark) ? numberMark.size()
                                   : rest.starts_with(textMark) ? textMark.size()
                                                                : 0;
        // A percent sign that starts no placeholder is kept alone: in "5% off" one character is
        // copied and the scan goes on at the space.
        if (length == 0 || next == arguments.end()) {
            const std::size_t kept = length == 0 ? 1 : length;
            result += rest.substr(0, kept);
            i += kept;
            continue;
        }
        // The argument's own type decides how it is written, not the mark. Its text is not scanned
        // again, so an argument "%@" stays as it is.
        result += written(*next++);
        i += length;
    }
    return result;
}

std::string userText(const char* key, const std::vector<UserTextArgument>& arguments) {
    const std::optional<std::string> translated = translation(key);
    // The view points into translated, which has to live until filledText returns.
    return filledText(translated ? std::string_view(*translated) : std::string_view(key), arguments);
}

std::string userTextOfMessage(const std::string& message) {
    if (message.empty() || message.find('%') != std::string::npos) return message;
    return translation(message.c_str()).value_or(message);
}

}  // namespace zr::platform
