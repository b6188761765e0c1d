#include "platform/Json.h"

#include <cmath>

#include "platform/JsonReader.h"

namespace zr::platform {
namespace {

template <class Json>
void normalise(Json& value) {
    if (value.is_number_float()) {
        double number = value.template get<double>();
        if (!std::isfinite(number)) throw JsonWriteError("JSON cannot hold a non-finite number");
        constexpr double exactLimit = 9007199254740992.0;  // 2^53
        if (number == std::trunc(number) && std::fabs(number) <= exactLimit && !(number == 0 && std::signbit(number))) {
            value = static_cast<std::int64_t>(number);
        }
        return;
    }
    if (value.is_structured()) {
        for (auto& element : value) normalise(element);
    }
}

std::string escapeSlashes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            } else if (c == '/') {
                out += '\\';
            }
        } else if (c == '"') {
            inString = true;
        }
        out += c;
    }
    return out;
}

template <class Json>
std::string write(const Json& value, JsonWriteOptions options) {
    Json copy = value;
    normalise(copy);
    std::string text = options.layout == JsonLayout::pretty ? copy.dump(2) : copy.dump();
    return options.escapeSlashes ? escapeSlashes(text) : text;
}

}  // namespace

ordered_json parseJson(std::string_view text) { return readJsonText(text, maxJsonDepth); }

std::string writeJson(const nlohmann::json& value, JsonWriteOptions options) { return write(value, options); }
std::string writeJson(const ordered_json& value, JsonWriteOptions options) { return write(value, options); }

nlohmann::json withIntegralNumbers(const nlohmann::json& value) {
    nlohmann::json copy = value;
    normalise(copy);
    return copy;
}

ordered_json withIntegralNumbers(const ordered_json& value) {
    ordered_json copy = value;
    normalise(copy);
    return copy;
}

}  // namespace zr::platform
