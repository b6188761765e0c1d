/*
 * Folds the engine's list of disabled features into a settings value by clearing the enabled flag
 * of each tool that has one.
 */
#include "corrections/EffectiveSettings.h"

namespace zr::corrections {

settings::DavurodSettings effectiveSettings(const settings::DavurodSettings& settings,
                                            const engine::Degradation& degradation) {
    using engine::DegradableFeature;
    // Edits go to this copy, so the caller's settings keep the choices made there.
    settings::DavurodSettings result = settings;
    // Flags are only cleared, never set: a tool already off stays off, and order or duplicates
    // don't matter. With powder and halo listed, only powder.enabled changes; an empty list
    // returns the settings unchanged.
    for (auto feature : degradation.disabled) {
        // Without a default label, compilers that check enum switches can warn when a new feature
        // has no case here.
        switch (feature) {
            case DegradableFeature::powder:
                result.powder.enabled = false;
                break;
            case DegradableFeature::mattify:
                result.mattify.enabled = false;
                break;
            case DegradableFeature::dodgeBurn:
                result.dodgeBurn.enabled = false;
                break;
            case DegradableFeature::skinTone:
                result.skinTone.enabled = false;
                break;
            case DegradableFeature::volume:
                result.volume.enabled = false;
                break;
            case DegradableFeature::fabric:
                result.fabric.enabled = false;
                break;
            case DegradableFeature::backdrop:
                result.backdrop.enabled = false;
                break;
            // These act only by refusing their kernels (and, for dither, through the export).
            case DegradableFeature::halo:
            case DegradableFeature::even:
            case DegradableFeature::field:
            case DegradableFeature::dither:
            case DegradableFeature::look:
                break;
        }
    }
    return result;
}

}  // namespace zr::corrections
