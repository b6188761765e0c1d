/*
 * Reads, cleans, describes, writes and hashes the look settings. fromJson() checks types but not
 * ranges, and sanitize() brings the numbers into range and empties a malformed id. toJson()
 * repairs nothing and refuses non-finite numbers, so a value of doubtful origin has to pass
 * through sanitize() before it is written.
 */
#include "settings/look/LookSettings.h"

#include <algorithm>
#include <cmath>

#include "settings/look/NameSanitizer.h"

namespace zr::looks {
namespace {

double clampOr(double value, double low, double high, double fallback) {
    if (!std::isfinite(value)) return fallback;
    if (value <= low) return low;  // also turns -0 into exactly 0
    return std::min(value, high);
}

// JSON has no notation for NaN or infinity. The library would write null, which fromJson() would
// silently read back as the default.
void requireFinite(double value) {
    if (!std::isfinite(value)) throw platform::JsonWriteError("look settings hold a non-finite number");
}

}  // namespace

const LookSettings& LookSettings::defaults() {
    static const LookSettings value{};
    return value;
}

std::string LookSettings::summaryText() const {
    // The negated comparison also catches NaN. An amount of 0.005 rounds to 1%, so a chosen look
    // is not shown with 0%.
    if (id.empty() || !(amount >= 0.005)) return "выкл";
    return name + " · " + std::to_string(static_cast<long long>(std::round(amount * 100))) + "%";
}

LookSettings LookSettings::sanitize() const {
    const LookSettings& d = defaults();
    LookSettings out = *this;
    // Only the id is emptied. The name and numbers stay, but summaryText() then treats the look as
    // not chosen.
    if (!isValidLookID(out.id)) out.id.clear();
    out.name = sanitizeName(name);
    const auto clamped = [](double value, Range range, double fallback) {
        return clampOr(value, range.low, range.high, fallback);
    };
    out.amount = clamped(amount, strengthRange, d.amount);
    out.color = clamped(color, strengthRange, d.color);
    out.tone = clamped(tone, strengthRange, d.tone);
    out.protect = clamped(protect, fractionRange, d.protect);
    out.skinFilter = clamped(skinFilter, skinFilterRange, d.skinFilter);
    out.grain = clamped(grain, fractionRange, d.grain);
    out.grainSize = clamped(grainSize, fractionRange, d.grainSize);
    // model passes through unchanged; it has no range here.
    return out;
}

platform::ordered_json LookSettings::toJson() const {
    for (double v : {amount, color, tone, protect, skinFilter, grain, grainSize}) requireFinite(v);
    platform::ordered_json out = platform::ordered_json::object();
    out["id"] = id;
    out["name"] = name;
    out["amount"] = amount;
    out["color"] = color;
    out["tone"] = tone;
    out["protect"] = protect;
    out["skinFilter"] = skinFilter;
    out["grain"] = grain;
    out["grainSize"] = grainSize;
    out["model"] = model;
    return out;
}

LookSettings LookSettings::fromJson(const platform::ordered_json& value) {
    if (!value.is_object()) {
        // type_error derives from nlohmann::json::exception, so one handler covers this case and
        // the library's own errors.
        throw nlohmann::json::type_error::create(302, "look settings must be a JSON object", &value);
    }
    // The members start at their defaults and the helpers write only on a matching type, so a
    // skipped key needs no further handling. An integer such as 1 is accepted for a double field.
    LookSettings out;
    auto text = [&](const char* key, std::string& field) {
        if (auto it = value.find(key); it != value.end() && it->is_string()) field = it->get<std::string>();
    };
    auto number = [&](const char* key, double& field) {
        if (auto it = value.find(key); it != value.end() && it->is_number()) field = it->get<double>();
    };
    text("id", out.id);
    text("name", out.name);
    number("amount", out.amount);
    number("color", out.color);
    number("tone", out.tone);
    number("protect", out.protect);
    number("skinFilter", out.skinFilter);
    number("grain", out.grain);
    number("grainSize", out.grainSize);
    if (auto it = value.find("model"); it != value.end()) {
        // This test must come before is_number_integer(), which is also true for unsigned numbers
        // and would send large ones to the signed conversion.
        if (it->is_number_unsigned()) {
            // Beyond the signed range it is no 64-bit integer; it must not wrap around.
            auto v = it->get<std::uint64_t>();
            if (v <= static_cast<std::uint64_t>(INT64_MAX)) out.model = static_cast<std::int64_t>(v);
        } else if (it->is_number_integer()) {
            out.model = it->get<std::int64_t>();
        } else if (it->is_number_float()) {
            // An integral float (1.0) is still an integer; a fraction is the wrong kind.
            double v = it->get<double>();
            // The bound lies just under 2^63, about 9.223e18, so the cast stays defined. 1.0 gives
            // 1, while 2.5 leaves the default.
            if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.2e18)
                out.model = static_cast<std::int64_t>(v);
        }
    }
    return out;
}

}  // namespace zr::looks

std::size_t std::hash<zr::looks::LookSettings>::operator()(const zr::looks::LookSettings& look) const noexcept {
    std::size_t seed = std::hash<std::string>()(look.id);
    // The running seed enters each step, so the order of the fields matters: the same numbers
    // swapped between color and tone normally hash differently.
    auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::string>()(look.name));
    for (double v : {look.amount, look.color, look.tone, look.protect, look.skinFilter, look.grain, look.grainSize}) {
        // v == 0 is true for -0 as well, so both zeros are hashed as 0.0, in step with operator==.
        mix(std::hash<double>()(v == 0 ? 0.0 : v));
    }
    mix(std::hash<std::int64_t>()(look.model));
    return seed;
}
