/*
 * Lays a look over an image with one kernel and builds the skin mask for it with another.
 * renderLook obtains the kernel and the table's texture, derives the uniforms from the setting and
 * the protection, packs them into positional arguments and applies the kernel. The two passes
 * treat trouble differently: renderLook throws, since an image without its look would be wrong,
 * while the mask builder falls back to a transparent mask. resolveLook turns every outcome but a
 * ready look into a LookError.
 */
#include "looks/LookRender.h"

#include <cmath>

#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/KernelFaults.h"
#include "engine/routes/KernelAdmission.h"
#include "engine/routes/OptionalKernelCache.h"
#include "looks/LookTextureCache.h"
#include "looks/LookError.h"

namespace zr::looks {
namespace {

using imaging::Image;
using imaging::Rect;
using imaging::Vector;

constexpr const char* kLookKernel = "zr_look";
constexpr const char* kProtectKernel = "zr_look_protect";

// The fourth component is padding; a matrix row has three values.
Vector row(const std::array<float, 3>& r) { return Vector(r[0], r[1], r[2], 0); }

}  // namespace

ResolvedLook resolveLook(const LookSettings& look, LookResolving& resolver) {
    LookResolution resolution = resolver.resolve(look);
    switch (resolution.kind) {
        case LookResolution::Kind::ready:
            return std::move(resolution.look);
        case LookResolution::Kind::missing:
            throw LookError::missing(resolution.name);
        case LookResolution::Kind::unknownBuiltIn:
            // The setting's name is what the user knows, so the id is shown only when that name is
            // empty.
            throw LookError::missing(look.name.empty() ? resolution.id : look.name);
        case LookResolution::Kind::none:
            break;
    }
    throw LookError::missing(look.name.empty() ? look.id : look.name);
}

Image renderLook(const Image& image, const ColorLUT& table, bool monochrome, const LookSettings& look,
                 const LookProtection& protection, const std::shared_ptr<const engine::DavurodEngine>& engine,
                 const LookRenderCaches& caches, bool looksOn) {
    // Tested before the engine, so an image that needs no look comes back even when the engine is
    // null.
    if (!looksOn || look.id.empty() || look.amount < 0.005) return image;
    if (!engine) throw LookError::unavailable();
    if (engine->degradation().disabled.count(engine::DegradableFeature::look) != 0) throw LookError::unavailable();
    auto made = caches.kernels.kernel(kLookKernel, true, engine);
    // A kernel of another type becomes null in the cast, and a null result after admission is
    // reported as unavailable.
    auto kernel =
        engine::admitKernel(std::dynamic_pointer_cast<const imaging::GeneralKernel>(made), kLookKernel, *engine);
    if (!kernel) throw LookError::unavailable();

    const Image tableImage = caches.textures.image(table, engine);

    // Monochrome looks render without protection, whatever was passed.
    Image mask = Image::constant(0, 0, 0, 1);
    ProtectionInput input;
    // From here input.mask tells whether a real mask is bound; otherwise the constant image fills
    // the kernel's mask argument and the scale stays 1.
    if (protection.present && !monochrome) {
        mask = protection.mask.clampedToExtent();
        double scale = protection.scale;
        if (!std::isfinite(scale)) scale = 1;
        input = {true, std::clamp(scale, 0.000001, 1'000'000.0), protection.depth};
    }
    const LookUniforms u = deriveLookUniforms(look.sanitize(), table, monochrome, input);
    // Three switches packed as bits into one float. Protection needs a colour look and the skin
    // filter a monochrome one, so only 0, 1, 2 and 5 occur: 5 is a monochrome look with its filter
    // on.
    const float flags = float((u.monochrome ? 1 : 0) + (u.protects ? 2 : 0) + (u.filters ? 4 : 0));

    // The order is a contract with the kernel, and the region callback below relies on the images
    // being at 0, 1 and 2.
    std::vector<imaging::Argument> arguments = {
        image,
        tableImage,
        mask,
        Vector(float(u.size), float(u.transferCode), flags, u.workPerTarget),
        row(u.toSpace[0]),
        row(u.toSpace[1]),
        row(u.toSpace[2]),
        row(u.fromSpace[0]),
        row(u.fromSpace[1]),
        row(u.fromSpace[2]),
        Vector(u.strength, u.color, u.tone, u.protectWeight),
        Vector(u.cosTheta, u.sinTheta, u.chromaBound, u.neutralBound),
        Vector(u.filter[0], u.filter[1], u.filter[2], u.frameDeep),
    };
    const Rect tableExtent = tableImage.extent();
    const double scale = input.scale;
    const bool readsMask = u.protects;
    // Tells which part of each input a target rectangle needs. The values are captured by copy, so
    // the callback does not depend on this function's locals.
    auto roi = [tableExtent, scale, readsMask](int index, const Rect& r) {
        if (index == 0) return r;
        // A pixel's colour, not its position, decides which entries are looked up, so any target
        // needs the whole table.
        if (index == 1) return tableExtent;
        // The kernel does not read the black stand-in; one pixel of it is enough.
        if (!readsMask) return Rect(0, 0, 1, 1);
        // Target pixels are converted to mask pixels, with a margin of 2 for sampling. At scale
        // 0.5 the target (100, 40, 200, 100) becomes (50, 20, 100, 50) and then (48, 18, 104, 54).
        return Rect(r.x * scale, r.y * scale, r.width * scale, r.height * scale).insetBy(-2, -2);
    };
    auto output = kernel->apply(image.extent(), roi, std::move(arguments));
    if (!output) {
        if (auto faults = engine::KernelFaults::current()) faults->record(kLookKernel);
        throw engine::EngineError::kernelFailed(kLookKernel);
    }
    return *output;
}

Image makeLookProtectionMask(const Image& maps, const Image& zones, double workWidth, double workHeight,
                             bool facesFound, const std::shared_ptr<const engine::DavurodEngine>& engine,
                             engine::OptionalKernelCache& kernels) {
    // The fallback and the computed mask share this rectangle, so callers get the same extent
    // either way.
    const Rect work(0, 0, workWidth, workHeight);
    const Image transparent = Image::constant(0, 0, 0, 0).cropped(work);
    if (!engine) return transparent;
    auto made = kernels.kernel(kProtectKernel, false, engine);
    auto kernel =
        engine::admitColorKernel(std::dynamic_pointer_cast<const imaging::ColorKernel>(made), kProtectKernel, *engine);
    if (!kernel) return transparent;
    try {
        return engine::OptionalKernelCache::apply(
            *kernel, {maps, zones, Vector(0.08f, 0.45f, facesFound ? 1.0f : 0.0f, 0.0f)}, work);
    } catch (const std::exception&) {
        return transparent;
    }
}

}  // namespace zr::looks
