// The dither of 8-bit exports.
#include "kernels/KernelFamilies.h"
#include "kernels/PixelPlanes.h"
#include "platform/imaging/SimdLevel.h"

// Always inlined: no wide vector crosses a call, so the ABI note about passing them does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zr::kernels {
namespace {

using planes::float8;
using planes::Planes;
using planes::splat8;

// Eight pixels at a time, each lane the per-pixel formula's operations in its order: the
// output pass of an 8-bit export runs this over every pixel.
ZR_INLINE void ditherBody(const imaging::ColorRow& row) {
    const float8 step = splat8(row.scalar(0)), half = splat8(0.5f);
    planes::forEightPixelsOf<2>(row.inputs, row.out, row.width,
                                [&](const Planes& p, const Planes& n) __attribute__((always_inline)) {
                                    const float8 k = step * p.a;
                                    return Planes{p.r + (n.r - half) * k, p.g + (n.g - half) * k,
                                                  p.b + (n.b - half) * k, p.a};
                                });
}

[[gnu::target("avx2")]] void ditherRowAvx2(const imaging::ColorRow& row) { ditherBody(row); }
void ditherRowPlain(const imaging::ColorRow& row) { ditherBody(row); }

}  // namespace

void addDitherKernels(KernelRegistry& r) {
    // Image and noise in [0, 1): one quantisation step of uniform noise centred on 0, scaled by
    // alpha so that premultiplied colour never exceeds its alpha.
    // out = (img.rgb + (noise.rgb − ½) · step · img.a, img.a)
    addColorKernel(r, {"zr_dither", "ii1", "dither"}, [](const imaging::ColorRow& row) {
        if (imaging::simdLevel() >= imaging::SimdLevel::avx2) return ditherRowAvx2(row);
        ditherRowPlain(row);
    });
}

}  // namespace zr::kernels
