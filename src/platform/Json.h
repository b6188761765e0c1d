#pragma once
// JSON text as this program writes it: shortest round-trip numbers, integral values without
// a fraction, and never a non-finite number (JSON has no form for it).
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/ErrorIdentity.h"

namespace zr::platform {

using ordered_json = nlohmann::ordered_json;

// A value that cannot be written as JSON (a NaN or an infinity somewhere in the tree).
class JsonWriteError : public std::runtime_error, public ErrorIdentity {
public:
    using std::runtime_error::runtime_error;

    static constexpr const char* domain = "ZorvikaDavurod.JsonWriteError";
    std::string errorDomain() const override { return domain; }
    long long errorCode() const override { return 1; }
    std::string userMessage() const override { return what(); }
};

enum class JsonLayout { compact, pretty };

struct JsonWriteOptions {
    JsonLayout layout = JsonLayout::compact;
    bool escapeSlashes = false;  // write "/" as "\/"
};

// Copying, comparing or writing a tree recurses once per level, so text from outside is read
// with parseJson, which refuses documents nested deeper than this.
inline constexpr int maxJsonDepth = 512;

// What ordered_json::parse reads, read in time that grows with the text (the library's own
// parse searches an object's members on each insertion); also throws nlohmann::json::parse_error
// for nesting deeper than maxJsonDepth arrays and objects.
ordered_json parseJson(std::string_view text);

// Throws JsonWriteError when the tree holds a non-finite number.
std::string writeJson(const nlohmann::json& value, JsonWriteOptions options = {});
std::string writeJson(const ordered_json& value, JsonWriteOptions options = {});

// A copy in which every finite double with an integral value in the exactly representable
// range becomes an integer, so 1.0 is written as 1.
nlohmann::json withIntegralNumbers(const nlohmann::json& value);
ordered_json withIntegralNumbers(const ordered_json& value);

}  // namespace zr::platform
