#pragma once
// The bytes of a bridge reply: compact JSON with a fixed head, always followed by closing the
// connection.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zr::host::bridge {

// "OK", "Bad Request", … for the statuses the bridge answers with; "Error" for any other.
std::string_view reasonPhrase(int status);

// The complete reply: status line, JSON content type, Content-Length of the UTF-8 body,
// no-store, Connection: close, then the body; "{}" when the object cannot be written as JSON.
std::string makeResponse(int status, const nlohmann::ordered_json& object);

// {"error": message}.
nlohmann::ordered_json errorObject(std::string_view message);

}  // namespace zr::host::bridge
