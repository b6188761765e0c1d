// The photo analysis's per-pixel measures on Lab images (L = L*/100, a = a*/255, b = b*/255):
// texture energy, the skin probability under a Gaussian skin model and the teeth probability.
// Lab and mask inputs are data: their alpha is not a coverage and nothing is unpremultiplied.
#include <algorithm>
#include <cmath>

#include "kernels/KernelFamilies.h"

namespace zr::kernels {
namespace {

using imaging::ColorRow;
using imaging::float4;
using imaging::forEachPixel;
using imaging::saturate;
using imaging::smoothstep;

inline float4 grey(float v) { return float4{v, v, v, 1.0f}; }

// The skin model and switches of one zr_skin_prob call, unpacked once per row.
struct SkinParameters {
    float meanA, meanB, meanL, sigmaL;
    float invAA, invAB, invBB, colourSpread;
    float energy, textureSuppression;
    bool personFlag, zoneFlag;

    explicit SkinParameters(const ColorRow& row) {
        const float4 v1 = row.param(0), v2 = row.param(1), v3 = row.param(2);
        meanA = v1[0], meanB = v1[1], meanL = v1[2], sigmaL = std::max(v1[3], 1e-4f);
        invAA = v2[0], invAB = v2[1], invBB = v2[2], colourSpread = std::max(v2[3], 1e-3f);
        energy = std::max(v3[0], 1e-4f), textureSuppression = v3[1];
        personFlag = v3[2] > 0.5f, zoneFlag = v3[3] > 0.5f;
    }

    float probability(float4 lab, float4 person, float4 zones, float4 energyMap) const {
        const float L = lab[0];
        if (!(L >= 0.08f && L <= 0.985f)) return 0.0f;
        const float dA = lab[1] - meanA, dB = lab[2] - meanB;
        const float m2 = std::max(0.0f, dA * dA * invAA + 2.0f * dA * dB * invAB + dB * dB * invBB);
        const float pc = std::exp(-0.5f * std::max(0.0f, m2 - 1.0f) / (colourSpread * colourSpread));
        const float zL = std::max(0.0f, std::abs(L - meanL) / sigmaL - 1.0f);
        const float pL = std::exp(-0.5f * zL * zL);
        // Hair and brows in the hairline band, and hair round the face (in the head zone but
        // outside the face zone), are told from skin by texture alone, so the texture test
        // starts earlier there.
        const float hairline =
            zoneFlag ? std::max(saturate(zones[3]), saturate(zones[2]) * (1.0f - saturate(zones[1]))) : 0.0f;
        const float lo = energy * (2.5f - 1.0f * hairline), hi = energy * (6.0f - 3.0f * hairline);
        const float pe = 1.0f - textureSuppression * smoothstep(lo, hi, energyMap[0]);
        float p = pc * pL * pe;
        if (personFlag) p *= imaging::mix(0.15f, 1.0f, smoothstep(0.05f, 0.5f, person[0]));
        if (zoneFlag) p *= 1.0f - 0.9f * saturate(zones[0]);
        return saturate(p);
    }
};

}  // namespace

void addAnalysisKernels(KernelRegistry& r) {
    // e = |lab.L − blur.L|; out (e, e, e, 1). Its skin-weighted mean × 1.25 (≈ √(π/2), mean
    // absolute deviation to RMS) is the texture RMS.
    addColorKernel(r, {"zr_energy", "ii"}, [](const ColorRow& row) {
        forEachPixel<2>(row, [](float4 lab, float4 blurred) { return grey(std::abs(lab[0] - blurred[0])); });
    });

    // p = pc · pL · pe with pc = exp(−½ max(0, m² − 1)/k²) (m² the (a, b) Mahalanobis distance,
    // k = v2.w; within one sigma the colour counts fully, which keeps wrinkled cheeks above 0.7),
    // pL = exp(−½ max(0, |L − meanL|/σL − 1)²) and 0 outside L 0.08 … 0.985, pe = 1 − v3.y ·
    // smoothstep(2.5E, 6E, energy) (E = v3.x; 1.5E … 3E in the hairline band, zones.a, and in
    // the head zone outside the face zone, zones.b · (1 − zones.g));
    // person flag: p ×= mix(0.15, 1, smoothstep(0.05, 0.5, person)); zone flag: p ×= 1 − 0.9 ·
    // exclusion (zones.r). out (p, p, p, 1)
    addColorKernel(r, {"zr_skin_prob", "iiii444"}, [](const ColorRow& row) {
        const SkinParameters model(row);
        forEachPixel<4>(row, [&model](float4 lab, float4 person, float4 zones, float4 energyMap) {
            return grey(model.probability(lab, person, zones, energyMap));
        });
    });

    // t = mouth · smoothstep(0.9 mL, 1.1 mL + 0.05, L) · smoothstep(0.55 meanL, 0.8 meanL, L) ·
    // (1 − smoothstep(0.03, 0.08, a)): the light, unsaturated part of the mouth opening (not
    // lips or gums). mL = v.x, the mouth's mean L; meanL = v.y, the skin's. out (t, t, t, 1)
    addColorKernel(r, {"zr_teeth_prob", "ii4"}, [](const ColorRow& row) {
        const float4 v = row.param(0);
        const float mouthL = v[0], skinL = v[1];
        forEachPixel<2>(row, [mouthL, skinL](float4 lab, float4 mouth) {
            const float L = lab[0];
            const float t = saturate(mouth[0]) * smoothstep(0.9f * mouthL, 1.1f * mouthL + 0.05f, L) *
                            smoothstep(0.55f * skinL, 0.8f * skinL, L) * (1.0f - smoothstep(0.03f, 0.08f, lab[1]));
            return grey(t);
        });
    });
}

}  // namespace zr::kernels
