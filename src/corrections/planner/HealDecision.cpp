/*
 * Converts a heal decision to and from JSON, and works out the spot list that reverses its
 * outcome. Decoding is strict about position, radius, kind and outcome, which throw a
 * SettingsDecodeError when missing or of the wrong type, and lenient about the rest, which fall
 * back to a default or stay unset. Positions and radii are fractions of the image: x of its width,
 * y of its height, the radius of its longer side. flipSpots scales them to pixels for its minimum
 * sizes and tolerances, then divides back.
 */
#include "corrections/planner/HealDecision.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "settings/SettingsDecodeError.h"

namespace zr::corrections {
namespace {

using Json = platform::ordered_json;
using settings::SettingsDecodeError;
using Reason = SettingsDecodeError::Reason;

constexpr std::size_t maxSpots = 600;

// A float written as its own shortest text (0.7f as 0.7, not 0.699999988079071).
double shortestDouble(float value) {
    if (!std::isfinite(value)) return double(value);
    // A float's shortest text stays well under 32 characters, which leaves room for the terminator
    // that strtod needs and to_chars does not write.
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, value);
    *result.ptr = '\0';
    return std::strtod(text, nullptr);
}

// The reference points into `object`, so it must not outlive it.
const Json& requireMember(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) throw SettingsDecodeError(Reason::missingKey, key, "missing key");
    return *it;
}

double requireNumber(const Json& object, const char* key) {
    const Json& value = requireMember(object, key);
    if (!value.is_number()) throw SettingsDecodeError(Reason::wrongType, key, "expected a number");
    return value.get<double>();
}

template <class E>
E requireCase(const Json& object, const char* key) {
    const Json& value = requireMember(object, key);
    if (!value.is_string()) throw SettingsDecodeError(Reason::wrongType, key, "expected a text");
    auto found = settings::fromRawValue<E>(value.get_ref<const std::string&>());
    if (!found)
        throw SettingsDecodeError(Reason::dataCorrupted, key, "unknown value \"" + value.get<std::string>() + "\"");
    return *found;
}

// Unlike requireCase, a missing key, a value that is not text and an unknown text all give
// nothing, and the caller picks the fallback.
template <class E>
std::optional<E> caseOrNothing(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return settings::fromRawValue<E>(it->get_ref<const std::string&>());
}

std::optional<int> faceOrNothing(const Json& object) {
    auto it = object.find("face");
    if (it == object.end() || !it->is_number()) return std::nullopt;
    if (it->is_number_integer()) {
        if (it->is_number_unsigned()) {
            // Read as unsigned first: a value past the signed 64-bit range would turn negative if
            // read as signed.
            auto value = it->get<std::uint64_t>();
            if (value > std::uint64_t(std::numeric_limits<int>::max())) return std::nullopt;
            return int(value);
        }
        auto value = it->get<std::int64_t>();
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
        return int(value);
    }
    // A float is read as an integer only when it is one exactly.
    double value = it->get<double>();
    // The range is checked before the cast, which is undefined for a double no int can hold. 2.0
    // gives 2 and 2.5 nothing; NaN fails the first test, infinity the range.
    if (value != std::trunc(value) || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return int(value);
}

std::optional<DecisionEvidence> evidenceOrNothing(const Json& object) {
    auto it = object.find("evidence");
    if (it == object.end() || !it->is_object()) return std::nullopt;
    DecisionEvidence evidence;
    auto cues = it->find("cues");
    // Evidence without a list of cues is still evidence, only empty; unknown cues are skipped and
    // the rest keep their order.
    if (cues == it->end() || !cues->is_array()) return evidence;
    for (const Json& cue : *cues) {
        if (!cue.is_string()) continue;
        if (auto found = settings::fromRawValue<DecisionEvidence::Cue>(cue.get_ref<const std::string&>())) {
            evidence.cues.push_back(*found);
        }
    }
    return evidence;
}

}  // namespace

Json HealDecision::encode() const {
    Json out = Json::object();
    out["x"] = x;
    out["y"] = y;
    out["radius"] = radius;
    out["kind"] = std::string(settings::rawValue(kind));
    out["outcome"] = std::string(settings::rawValue(outcome));
    out["confidence"] = shortestDouble(confidence);
    if (risk) out["risk"] = std::string(settings::rawValue(*risk));
    out["zone"] = std::string(settings::rawValue(zone));
    if (face) out["face"] = *face;
    // Empty evidence is written with an empty list, so that it decodes as present rather than
    // unset.
    if (evidence) {
        Json cues = Json::array();
        for (auto cue : evidence->cues) cues.push_back(std::string(settings::rawValue(cue)));
        Json object = Json::object();
        object["cues"] = std::move(cues);
        out["evidence"] = std::move(object);
    }
    return out;
}

HealDecision HealDecision::initFromDecoder(const Json& value) {
    if (!value.is_object()) throw SettingsDecodeError(Reason::wrongType, "", "expected an object");
    HealDecision decision;
    decision.x = requireNumber(value, "x");
    decision.y = requireNumber(value, "y");
    decision.radius = requireNumber(value, "radius");
    decision.kind = requireCase<Kind>(value, "kind");
    decision.outcome = requireCase<Outcome>(value, "outcome");
    auto confidence = value.find("confidence");
    // A number that no float can hold is unreadable too.
    decision.confidence = 1.0f;
    // A confidence that is missing or unusable stays at 1 instead of failing the decode.
    if (confidence != value.end() && confidence->is_number()) {
        double number = confidence->get<double>();
        if (std::isfinite(number) && std::fabs(number) <= double(std::numeric_limits<float>::max()))
            decision.confidence = float(number);
    }
    decision.risk = caseOrNothing<ReviewRisk>(value, "risk");
    decision.zone = caseOrNothing<DecisionZone>(value, "zone").value_or(DecisionZone::unknown);
    decision.face = faceOrNothing(value);
    decision.evidence = evidenceOrNothing(value);
    return decision;
}

std::vector<settings::HealSpot> HealDecision::flipSpots(const std::vector<settings::HealSpot>& spots,
                                                        std::optional<settings::SpotOrigin> origin, double width,
                                                        double height) const {
    // Written as a negation so that a NaN size also returns the list unchanged.
    if (!(width > 0) || !(height > 0)) return spots;
    const double m = std::max(width, height);
    const double r = radius * m;
    // Each axis is scaled by its own side, so the reach is a circle in pixels on an image that is
    // not square.
    auto distance = [&](const settings::HealSpot& s) { return std::hypot((s.x - x) * width, (s.y - y) * height); };

    std::vector<settings::HealSpot> out = spots;
    switch (outcome) {
        case Outcome::kept:
            // On a 4000 × 3000 image a radius of 0.005 gives r = 20, so the new spot reaches 32
            // pixels, stored as 0.008; at r = 2 the minimum of 4 pixels applies.
            out.push_back({x, y, std::max(4.0, 1.6 * r) / m, false, origin});
            break;
        case Outcome::healed:
            if (kind != Kind::manual) {
                out.push_back({x, y, std::max(4.0, 2 * r) / m, true, origin});
            } else {
                // A manual heal is undone by removing the healing spots near it, not by adding a
                // protecting one: with r = 20, those centred within 34 pixels.
                std::erase_if(out,
                              [&](const settings::HealSpot& s) { return !s.protect && distance(s) <= 1.6 * r + 2; });
            }
            break;
        case Outcome::protected_:
            std::erase_if(out, [&](const settings::HealSpot& s) { return s.protect && distance(s) <= r / 0.62 + 1; });
            break;
    }
    // Drops from the front, so a spot just appended at the end survives the limit.
    if (out.size() > maxSpots) out.erase(out.begin(), out.end() - std::ptrdiff_t(maxSpots));
    return out;
}

}  // namespace zr::corrections

std::size_t std::hash<zr::corrections::DecisionEvidence>::operator()(
    const zr::corrections::DecisionEvidence& evidence) const noexcept {
    std::size_t seed = std::hash<std::size_t>()(evidence.cues.size());
    for (auto cue : evidence.cues) {
        // Each step mixes in the seed so far, so the order of the cues counts: evidence that
        // compares equal must list them in the same order.
        seed ^= std::hash<zr::corrections::DecisionEvidence::Cue>()(cue) + 0x9e3779b97f4a7c15ULL + (seed << 6) +
                (seed >> 2);
    }
    return seed;
}
