#pragma once
// The features the engine can switch off when their kernels fail, with the kernels of each,
// and the kernels whose failure the engine tolerates without switching anything off.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zr::engine {

// Declaration order is the feature order that sorts every list of features.
enum class DegradableFeature {
    powder,
    halo,
    even,
    field,
    mattify,
    dodgeBurn,
    skinTone,
    volume,
    fabric,
    backdrop,
    dither,
    look
};

inline constexpr std::array<DegradableFeature, 12> allDegradableFeatures = {
    DegradableFeature::powder,  DegradableFeature::halo,      DegradableFeature::even,     DegradableFeature::field,
    DegradableFeature::mattify, DegradableFeature::dodgeBurn, DegradableFeature::skinTone, DegradableFeature::volume,
    DegradableFeature::fabric,  DegradableFeature::backdrop,  DegradableFeature::dither,   DegradableFeature::look};

// The case name.
std::string_view rawValue(DegradableFeature feature);
// A raw value that names no case gives nothing.
std::optional<DegradableFeature> degradableFeatureFromRaw(std::string_view raw);
// The user-visible title.
std::string featureTitle(DegradableFeature feature);
// The kernel functions that belong to the feature.
const std::vector<std::string_view>& featureKernels(DegradableFeature feature);
// The first feature, in feature order, whose kernels hold the name.
std::optional<DegradableFeature> featureForKernel(std::string_view kernel);

// Kernels that belong to no feature, yet whose failure does not stop the engine.
inline constexpr std::array<std::string_view, 5> toleratedKernels = {"zr_overlay", "zr_with_alpha", "zr_mask_shape",
                                                                     "zr_tone_measure", "zr_probe_split"};
bool isToleratedKernel(std::string_view kernel);
// A kernel with no feature that is not tolerated: the engine cannot do without it.
bool isCoreKernel(std::string_view kernel);

}  // namespace zr::engine
