// The dither of 8-bit exports.
#include "kernels/KernelFamilies.h"

namespace zr::kernels {

void addDitherKernels(KernelRegistry& r) {
    // Image and noise in [0, 1): one quantisation step of uniform noise centred on 0, scaled by
    // alpha so that premultiplied colour never exceeds its alpha.
    // out = (img.rgb + (noise.rgb − ½) · step · img.a, img.a)
    addColorKernel(r, {"zr_dither", "ii1", "dither"}, [](const imaging::ColorRow& row) {
        const float step = row.scalar(0);
        imaging::forEachPixel<2>(row, [step](imaging::float4 p, imaging::float4 n) {
            const float k = step * p[3];
            return imaging::float4{p[0] + (n[0] - 0.5f) * k, p[1] + (n[1] - 0.5f) * k, p[2] + (n[2] - 0.5f) * k, p[3]};
        });
    });
}

}  // namespace zr::kernels
