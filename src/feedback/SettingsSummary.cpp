/*
 * Condenses the retouch settings into one line of name=value pairs separated by spaces. Tool
 * values are effective strengths, with the master and the group's mix multiplied in, not the
 * amounts as stored. Disabled tools are left out, and the powder is computed apart from the tool
 * loop with a curve of its own.
 */
#include "feedback/SettingsSummary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zr::feedback {
namespace {

std::string twoDecimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Heal, mattify and skin tone cannot act beyond full strength; the others are shown as set.
bool isCappedAtOne(settings::DavurodTool tool) {
    return tool == settings::DavurodTool::heal || tool == settings::DavurodTool::mattify ||
           tool == settings::DavurodTool::skinTone;
}

}  // namespace

std::string settingsSummaryText(const settings::DavurodSettings& settings) {
    using settings::DavurodTool;
    std::string text = "master=" + twoDecimals(settings.master);
    std::string tools;
    for (DavurodTool tool : settings::allCases<DavurodTool>()) {
        // The records are reached through member pointers, so the generic lambda reduces each to
        // the same pair of enabled flag and amount.
        const auto [enabled, amount] = settings::DavurodSettings::withToolRecord(tool, [&](auto member) {
            const auto& record = settings.*member;
            return std::pair<bool, double>(record.enabled, record.amount);
        });
        if (!enabled) continue;
        // With mix 1.5, master 0.8 and amount 1 the product is 1.2: heal shows 1.00, an uncapped
        // tool 1.20.
        double strength = settings.mix.value(settings::toolGroup(tool)) * settings.master * amount;
        if (isCappedAtOne(tool)) strength = std::min(strength, 1.0);
        if (!tools.empty()) tools += ' ';
        tools += std::string(settings::rawValue(tool)) + "=" + twoDecimals(strength);
    }
    text += ' ' + (tools.empty() ? std::string("tools=none") : tools);
    if (settings.powder.enabled) {
        double powder = settings.master * (settings.powder.amount * settings.mix.skin);
        // The value is held within 0 to 1 before the power, since std::pow gives NaN for a
        // negative base with a fractional exponent. A product of 0.4 shows as 0.29.
        powder = powder <= 0 ? 0 : std::min(powder, 1.0);
        text += " powder=" + twoDecimals(std::pow(powder, 1.35));
    }
    if (!settings.heal.spots.empty()) text += " spots=" + std::to_string(settings.heal.spots.size());
    return text;
}

}  // namespace zr::feedback
