#pragma once
// What the heal stage decided about one mark on the skin: where it is, what it looked like,
// whether it was healed, kept or protected, how sure that is and what might make it wrong.
// Positions are fractions of the image (y up), the radius a fraction of the longer side.
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/Json.h"
#include "settings/DavurodSettings.h"
#include "settings/DavurodTool.h"

namespace zr::corrections {

enum class ReviewRisk { moleOrBlemish, freckleOrPigment, nearFeature, edgePattern, cluster, largeMark, body, faint };

enum class DecisionZone { unknown, eye, brow, lip, nostril, nose, forehead, cheek, chin, jaw, hairline, neck, body };

struct DecisionEvidence {
    enum class Cue { dark, red, brown, raised, flat, sharpEdge, round, small, large };

    std::vector<Cue> cues;  // in the order they were found
    friend bool operator==(const DecisionEvidence&, const DecisionEvidence&) = default;
};

struct HealDecision {
    enum class Kind { blemish, redness, pigment, mole, freckle, manual };
    enum class Outcome { healed, kept, protected_ };

    double x = 0;
    double y = 0;
    double radius = 0;
    Kind kind = Kind::blemish;
    Outcome outcome = Outcome::healed;
    float confidence = 1;
    std::optional<ReviewRisk> risk;
    DecisionZone zone = DecisionZone::unknown;
    std::optional<int> face;
    std::optional<DecisionEvidence> evidence;

    // All ten fields equal; a NaN is never equal.
    friend bool operator==(const HealDecision&, const HealDecision&) = default;
    static bool isEqual(const HealDecision& a, const HealDecision& b) { return a == b; }

    // Keys in the order x, y, radius, kind, outcome, confidence, risk, zone, face, evidence;
    // risk, face and evidence only when present.
    platform::ordered_json encode() const;
    // x, y, radius, kind and outcome are required (settings::SettingsDecodeError otherwise);
    // every other member falls back quietly: confidence 1, no risk, zone unknown, no face,
    // no evidence, and cues that name no cue are dropped.
    static HealDecision initFromDecoder(const platform::ordered_json& value);

    // The manual spots after the user reverses this decision on a width × height image.
    std::vector<settings::HealSpot> flipSpots(const std::vector<settings::HealSpot>& spots,
                                              std::optional<settings::SpotOrigin> origin, double width,
                                              double height) const;
};

}  // namespace zr::corrections

// Raw values: the case names (the outcome "protected" is spelt with a trailing underscore in C++).
template <>
struct zr::settings::RawValues<zr::corrections::HealDecision::Kind> {
    static constexpr std::array<std::string_view, 6> names{"blemish", "redness", "pigment",
                                                           "mole",    "freckle", "manual"};
};
template <>
struct zr::settings::RawValues<zr::corrections::HealDecision::Outcome> {
    static constexpr std::array<std::string_view, 3> names{"healed", "kept", "protected"};
};
template <>
struct zr::settings::RawValues<zr::corrections::ReviewRisk> {
    static constexpr std::array<std::string_view, 8> names{
        "moleOrBlemish", "freckleOrPigment", "nearFeature", "edgePattern", "cluster", "largeMark", "body", "faint"};
};
template <>
struct zr::settings::RawValues<zr::corrections::DecisionZone> {
    static constexpr std::array<std::string_view, 13> names{"unknown",  "eye",      "brow",  "lip",  "nostril",
                                                            "nose",     "forehead", "cheek", "chin", "jaw",
                                                            "hairline", "neck",     "body"};
};
template <>
struct zr::settings::RawValues<zr::corrections::DecisionEvidence::Cue> {
    static constexpr std::array<std::string_view, 9> names{"dark",      "red",   "brown", "raised", "flat",
                                                           "sharpEdge", "round", "small", "large"};
};

// Each enumeration hashes its raw text; evidence hashes its cue count, then each cue's text.
namespace zr::corrections::detail {
template <class E>
struct RawTextHash {
    std::size_t operator()(E value) const noexcept { return std::hash<std::string_view>()(settings::rawValue(value)); }
};
}  // namespace zr::corrections::detail

template <>
struct std::hash<zr::corrections::HealDecision::Kind>
    : zr::corrections::detail::RawTextHash<zr::corrections::HealDecision::Kind> {};
template <>
struct std::hash<zr::corrections::HealDecision::Outcome>
    : zr::corrections::detail::RawTextHash<zr::corrections::HealDecision::Outcome> {};
template <>
struct std::hash<zr::corrections::ReviewRisk> : zr::corrections::detail::RawTextHash<zr::corrections::ReviewRisk> {};
template <>
struct std::hash<zr::corrections::DecisionZone> : zr::corrections::detail::RawTextHash<zr::corrections::DecisionZone> {
};
template <>
struct std::hash<zr::corrections::DecisionEvidence::Cue>
    : zr::corrections::detail::RawTextHash<zr::corrections::DecisionEvidence::Cue> {};
template <>
struct std::hash<zr::corrections::DecisionEvidence> {
    std::size_t operator()(const zr::corrections::DecisionEvidence& evidence) const noexcept;
};
