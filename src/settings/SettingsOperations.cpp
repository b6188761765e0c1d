// Clamping, the corrections key, the effect test and the inspector's per-tool edits.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "settings/AmountBoost.h"
#include "settings/DavurodSettings.h"
#include "settings/SettingsFields.h"

namespace zr::settings {
namespace {

constexpr std::size_t maxHealSpots = 600;
constexpr double activeAmount = 0.005;  // below this a tool counts as off
constexpr double visibleStrength = 0.001;
constexpr double powderExponent = 1.35;
constexpr double toggleRestoreBelow = 0.1;

// Non-finite: the fallback; at or below low: exactly low (so -0 becomes 0); above high: high.
double clampOr(double value, double low, double high, double fallback) {
    // NaN would fail both comparisons below and be returned unchanged, so it has to be caught
    // first.
    if (!std::isfinite(value)) return fallback;
    if (value <= low) return low;
    return value > high ? high : value;
}

// Clamps the number fields that the table of R lists and passes over its flags. The range comes
// from each field's entry: a skin tone warmth of -3 becomes -1, while an amount of -3 becomes 0.
template <class R>
void clampFields(R& record, const R& defaults) {
    detail::forEachField<R>([&](const auto& field) {
        using T = std::remove_cvref_t<decltype(record.*field.member)>;
        if constexpr (std::is_same_v<T, double>) {
            record.*field.member = clampOr(record.*field.member, field.low, field.high, defaults.*field.member);
        }
    });
}

}  // namespace

std::optional<HealSpot> HealSpot::sanitize() const {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(radius) || !(radius > 0)) return std::nullopt;
    HealSpot out = *this;
    out.x = clampOr(x, 0, 1, 0);
    out.y = clampOr(y, 0, 1, 0);
    out.radius = clampOr(radius, 0.0002, 0.25, 0);
    return out;
}

std::optional<FaceOverride> FaceOverride::sanitize() const {
    bool finite = std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height);
    // The box must overlap the unit square. With x = -0.2 a width of 0.3 reaches 0.1 and is kept,
    // while a width of 0.1 ends at -0.1 and is dropped. A kept box is not trimmed to the square;
    // only finish and strength are clamped.
    if (!finite || !(width > 0) || !(height > 0) || !(x + width > 0) || !(y + height > 0) || !(x < 1) || !(y < 1)) {
        return std::nullopt;
    }
    FaceOverride out = *this;
    out.finish = clampOr(finish, 0, 1, 1);
    out.strength = clampOr(strength, 0, 1, 1);
    return out;
}

DavurodSettings DavurodSettings::sanitize() const {
    const DavurodSettings& d = defaults();
    DavurodSettings out = *this;
    out.master = clampOr(master, masterRange.low, masterRange.high, 1);
    clampFields(out.mix, d.mix);
    for (DavurodTool tool : allCases<DavurodTool>()) {
        withToolRecord(tool, [&](auto member) { clampFields(out.*member, d.*member); });
    }
    clampFields(out.powder, d.powder);

    std::vector<HealSpot> spots;
    spots.reserve(heal.spots.size());
    for (const auto& spot : heal.spots) {
        if (auto valid = spot.sanitize()) spots.push_back(*valid);
    }
    // The limit counts usable spots, since the others are already gone. The end of the list
    // survives: of 650 spots the first 50 are erased.
    if (spots.size() > maxHealSpots) spots.erase(spots.begin(), spots.end() - maxHealSpots);
    out.heal.spots = std::move(spots);

    out.look = look.sanitize();

    out.faces.clear();
    for (const auto& face : faces) {
        if (auto valid = face.sanitize()) out.faces.push_back(*valid);
    }
    return out;
}

DavurodSettings DavurodSettings::makeCorrectionsKey() const {
    const DavurodSettings& d = defaults();
    DavurodSettings key = *this;
    key.master = 1;
    key.mix = TasteMix{1, 1, 1};
    key.heal.amount = 1;
    key.dodgeBurn.amount = 1;
    key.skinTone.amount = 1;
    key.mattify.amount = 1;
    key.volume.amount = 1;
    key.backdrop.amount = 1;
    key.fabric.amount = 1;
    key.powder.amount = 1;
    key.heal.texture = 1;
    key.backdrop.grain = 1;
    // The eye and teeth layers are built at their default settings and scaled at compose time.
    key.eyeWhites = d.eyeWhites;
    key.eyeBrilliance = d.eyeBrilliance;
    key.teeth = d.teeth;
    key.look = looks::LookSettings::defaults();
    key.faces.clear();
    // Spots that differ only in origin must not make two keys differ; their position and radius
    // still count.
    for (auto& spot : key.heal.spots) spot.origin.reset();
    return key;
}

bool DavurodSettings::hasEffect() const {
    for (DavurodTool tool : allCases<DavurodTool>()) {
        bool visible = withToolRecord(tool, [&](auto member) {
            const auto& record = this->*member;
            // The three factors are judged together: master 0.5, mix 0.5 and amount 0.003 give
            // 0.00075, which is not visible although the tool is enabled.
            return record.enabled && master * mix.value(toolGroup(tool)) * record.amount > visibleStrength;
        });
        if (visible) return true;
    }
    if (powder.enabled) {
        // The clamp keeps the base of pow() from being negative, which would give NaN with this
        // exponent. The curve lowers small values: 0.005 ends near 0.0008 and does not count, 0.01
        // ends near 0.002 and does.
        double p = std::clamp(powder.amount * mix.skin * master, 0.0, 1.0);
        return std::pow(p, powderExponent) > visibleStrength;
    }
    return false;
}

void DavurodSettings::setToolAmount(DavurodTool tool, double value) {
    if (!std::isfinite(value)) return;
    withToolRecord(tool, [&](auto member) {
        auto& record = this->*member;
        if (value < activeAmount) {
            // The amount is left as it was, so a tool at 0.6 that is set to 0.002 goes off and
            // toggleTool() brings it back at 0.6. Negative values take this branch too.
            record.enabled = false;
        } else {
            record.enabled = true;
            record.amount = std::min(value, 1.0);
        }
    });
}

// An enabled tool with an amount of 0.004 is inactive, so toggleTool() turns it on rather than
// off.
bool DavurodSettings::isToolActive(DavurodTool tool) const {
    return withToolRecord(tool, [&](auto member) {
        const auto& record = this->*member;
        return record.enabled && record.amount >= activeAmount;
    });
}

double DavurodSettings::toolAmount(DavurodTool tool) const {
    return withToolRecord(tool, [&](auto member) {
        const auto& record = this->*member;
        return record.enabled ? record.amount : 0.0;
    });
}

void DavurodSettings::toggleTool(DavurodTool tool) {
    bool active = isToolActive(tool);
    withToolRecord(tool, [&](auto member) {
        auto& record = this->*member;
        if (active) {
            record.enabled = false;
            return;
        }
        record.enabled = true;
        // A remembered amount of 0.04 gives way to the tool's default, limited to 0 to 1; 0.1 or
        // more is kept.
        if (record.amount < toggleRestoreBelow) record.amount = std::clamp((defaults().*member).amount, 0.0, 1.0);
    });
}

void DavurodSettings::resetTool(DavurodTool tool) {
    withToolRecord(tool, [&](auto member) { this->*member = defaults().*member; });
}

// Only the enabled flags of the tool records change. Their amounts stay as constructed, ready for
// toggleTool().
DavurodSettings DavurodSettings::makeAllOff() {
    DavurodSettings out;
    for (DavurodTool tool : allCases<DavurodTool>()) {
        withToolRecord(tool, [&](auto member) { (out.*member).enabled = false; });
    }
    return out;
}

void DavurodSettings::invertAmountBoost() {
    for (DavurodTool tool : allCases<DavurodTool>()) {
        withToolRecord(tool, [&](auto member) {
            auto& record = this->*member;
            // The namespace is needed because the member function of the same name hides the free
            // one. Disabled tools are converted too, and a second call would apply the inverse
            // again.
            record.amount = settings::invertAmountBoost(tool, record.amount);
        });
    }
}

}  // namespace zr::settings
