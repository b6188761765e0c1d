/*
 * Turns a degradation record into its outward forms: a diagnostic line, a user message, a cache
 * key and a reduced copy of the settings. All four read the set of disabled features; only the log
 * line also reports the route, the broken core kernels and the first failure. Nothing here changes
 * the record.
 */
#include "engine/Degradation.h"

namespace zr::engine {
namespace {

template <class Range, class Fn>
std::string join(const Range& items, const char* separator, Fn text) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += separator;
        out += text(item);
    }
    return out;
}

}  // namespace

// Empty lists still print their label, so a field may read "disabled=" with nothing after it,
// while a missing first failure prints "-".
std::string Degradation::logLine() const {
    return "degradation route=" + route.label() +
           " disabled=" + join(disabled, ",", [](auto f) { return std::string(rawValue(f)); }) +
           " core=" + join(brokenCore, ",", [](const auto& k) { return k; }) + " first=" + firstFailing.value_or("-");
}

// Depends on disabled features alone: a changed route or a broken core kernel by itself yields no
// message.
std::optional<std::string> Degradation::userMessage() const {
    if (disabled.empty()) return std::nullopt;
    return "На этом компьютере процессор не выполняет часть инструментов, они отключены: " +
           join(disabled, ", ", [](auto f) { return featureTitle(f); });
}

// Empty when nothing is disabled; two records differing only in route share a key.
std::string Degradation::cacheKey() const {
    return join(disabled, ",", [](auto f) { return std::string(rawValue(f)); });
}

// Only ever switches tools off, so one the caller had already disabled stays disabled.
settings::DavurodSettings Degradation::applyToSettings(const settings::DavurodSettings& settings) const {
    settings::DavurodSettings result = settings;
    for (auto feature : disabled) {
        switch (feature) {
        case DegradableFeature::powder: result.powder.enabled = false; break;
        case DegradableFeature::mattify: result.mattify.enabled = false; break;
        case DegradableFeature::dodgeBurn: result.dodgeBurn.enabled = false; break;
        case DegradableFeature::skinTone: result.skinTone.enabled = false; break;
        case DegradableFeature::volume: result.volume.enabled = false; break;
        case DegradableFeature::fabric: result.fabric.enabled = false; break;
        case DegradableFeature::backdrop: result.backdrop.enabled = false; break;
        // These act only by refusing their kernels (and, for dither, through the export).
        case DegradableFeature::halo:
        case DegradableFeature::even:
        case DegradableFeature::field:
        case DegradableFeature::dither:
        case DegradableFeature::look: break;
        }
    }
    return result;
}

}  // namespace zr::engine
