/*
 * Unpacks a photo analysis for the mask builder: maps and zones as they are, the work size as the
 * mask's extent, and a non-empty face list as the faces flag.
 */
#include "analysis/PhotoAnalysis.h"
#include "looks/LookRender.h"

namespace zr::looks {

imaging::Image makeLookProtectionMask(const analysis::PhotoAnalysis& analysis,
                                      const std::shared_ptr<const engine::DavurodEngine>& engine,
                                      engine::OptionalKernelCache& kernels) {
    return makeLookProtectionMask(analysis.maps, analysis.zones, analysis.workSize.width, analysis.workSize.height,
                                  !analysis.faces.empty(), engine, kernels);
}

}  // namespace zr::looks
