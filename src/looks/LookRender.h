#pragma once
// Laying a look over a retouched image: the render pass ("zr_look"), the skin-protection mask
// ("zr_look_protect") and the save-time resolution of a look.
#include <memory>

#include "looks/ColorLUT.h"
#include "looks/LookLibrary.h"
#include "settings/look/LookSettings.h"
#include "looks/LooksSwitch.h"
#include "platform/imaging/Image.h"

namespace zr::analysis {
struct PhotoAnalysis;
}
namespace zr::engine {
class DavurodEngine;
class OptionalKernelCache;
}  // namespace zr::engine

namespace zr::looks {

class LookTextureCache;

// The caches a look render goes through, owned by whoever owns the engine: the kernels made
// outside the engine's table and the uploaded tables.
struct LookRenderCaches {
    engine::OptionalKernelCache& kernels;
    LookTextureCache& textures;
};

// Where skin is, for a render: none, or a mask at the photograph's work resolution with its
// scale (mask pixels per output pixel) and a depth factor 0...1.
struct LookProtection {
    bool present = false;
    imaging::Image mask;
    double scale = 1;
    float depth = 0;

    static LookProtection none() { return {}; }
    static LookProtection fromMask(imaging::Image mask, double scale, float depth) {
        return {true, std::move(mask), scale, depth};
    }
};

// The resolved look, or LookError::missing naming the look.
ResolvedLook resolveLook(const LookSettings& look, LookResolving& resolver);

// The image with the look laid over it; the very input when looks are off, no look is chosen
// or its amount is below 0.005. Throws LookError::unavailable when the engine cannot run the
// look, the texture upload's errors, and EngineError::kernelFailed (recorded in the bound
// KernelFaults) when the kernel yields nothing.
imaging::Image renderLook(const imaging::Image& image, const ColorLUT& table, bool monochrome, const LookSettings& look,
                          const LookProtection& protection, const std::shared_ptr<const engine::DavurodEngine>& engine,
                          const LookRenderCaches& caches, bool looksOn = looksEnabled());

// The protection mask over (0, 0, workWidth, workHeight) from the analysis's maps and zones
// images; transparent when the kernel is missing, refused or fails. Never throws.
imaging::Image makeLookProtectionMask(const imaging::Image& maps, const imaging::Image& zones, double workWidth,
                                      double workHeight, bool facesFound,
                                      const std::shared_ptr<const engine::DavurodEngine>& engine,
                                      engine::OptionalKernelCache& kernels);
// The same from a photograph's analysis: its maps, zones, working size and whether it found faces.
imaging::Image makeLookProtectionMask(const analysis::PhotoAnalysis& analysis,
                                      const std::shared_ptr<const engine::DavurodEngine>& engine,
                                      engine::OptionalKernelCache& kernels);

}  // namespace zr::looks
