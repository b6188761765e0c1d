#pragma once
// The texts a person reads, for code below the interface (errors of loading and saving, system
// causes): a text is looked up by its key (the Russian text) in the catalogue the process
// installed, then its "%lld" (a whole number) and "%@" (a text) placeholders are filled with
// the arguments in order. Without a catalogue, or without a translation, the key is the text.
// Plain C++; any thread.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zr::platform {

using UserTextArgument = std::variant<long long, std::string>;

// The translation of a key; none when the catalogue has none. Called on any thread.
using UserTextCatalogue = std::function<std::optional<std::string>(const char* key)>;

// Replaces the process's catalogue; an empty function removes it.
void installUserTextCatalogue(UserTextCatalogue catalogue);

// The key's text, filled. A placeholder without an argument left stays as it is; "%%" is a
// percent sign; arguments beyond the placeholders are ignored.
std::string userText(const char* key, const std::vector<UserTextArgument>& arguments = {});

// A whole message that may itself be a key: its translation, else the message. One with "%" in
// it is never looked up (it would be read as placeholders).
std::string userTextOfMessage(const std::string& message);

// The placeholders of `text` filled, as userText fills them.
std::string filledText(std::string_view text, const std::vector<UserTextArgument>& arguments);

}  // namespace zr::platform
