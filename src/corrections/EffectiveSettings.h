#pragma once
// The settings a render builds and composes with. Read once per render, with one copy of the
// engine's degradation, and handed to both the build and the compose pass, so a feature that
// is switched off between the two is off for both or for neither.
#include "engine/routes/Degradation.h"
#include "settings/DavurodSettings.h"

namespace zr::corrections {

// A copy with the tools of the degradation's switched-off features turned off; nothing else
// changes. Features that act only by refusing their kernels (halo, evenness, lesion field,
// dither, look) leave the settings as they are.
settings::DavurodSettings effectiveSettings(const settings::DavurodSettings& settings,
                                            const engine::Degradation& degradation);

}  // namespace zr::corrections
