#pragma once
// The engine's kernels: one field per kernel function it keeps ready, the stand-in that takes
// the place of every kernel that failed to build, and the names of those kernels.
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "kernels/KernelRegistry.h"
#include "platform/imaging/Kernel.h"

namespace zr::engine {

class EngineFaults;

// field, function name, kind — in field order.
#define ZR_ENGINE_KERNELS(X)                         \
    X(toLab, "zr_to_lab", Color)                     \
    X(fromLab, "zr_from_lab", Color)                 \
    X(weighted, "zr_weighted", Color)                \
    X(weightedPow, "zr_weighted_pow", Color)         \
    X(unweight, "zr_unweight", Color)                \
    X(ppMerge, "zr_pp_merge", Color)                 \
    X(ppSeed, "zr_pp_seed", Color)                   \
    X(bandSquare, "zr_band_sq", Color)               \
    X(blobScore, "zr_blob_score", General)           \
    X(healClosed, "zr_heal_closed", Color)           \
    X(healHairlike, "zr_heal_hairlike", Color)       \
    X(healFringe, "zr_heal_fringe", Color)           \
    X(healCrest, "zr_heal_crest", Color)             \
    X(healHalo, "zr_heal_halo", Color)               \
    X(healLesion, "zr_heal_lesion", Color)           \
    X(healEnclose, "zr_heal_enclose", General)       \
    X(donorWeight, "zr_donor_weight", Color)         \
    X(localMod, "zr_local_mod", Color)               \
    X(bandClip, "zr_band_clip", Color)               \
    X(gainClamp, "zr_gain_clamp", Color)             \
    X(maximum, "zr_max", Color)                      \
    X(add, "zr_add", Color)                          \
    X(applyDelta, "zr_apply_delta", Color)           \
    X(multiply, "zr_mul", Color)                     \
    X(withAlpha, "zr_with_alpha", Color)             \
    X(spotMask, "zr_spot_mask", Color)               \
    X(maskShape, "zr_mask_shape", Color)             \
    X(bumps, "zr_bumps", Color)                      \
    X(combine, "zr_combine", Color)                  \
    X(channel, "zr_channel", Color)                  \
    X(pack4, "zr_pack4", Color)                      \
    X(healDelta, "zr_heal_delta", Color)             \
    X(healMap, "zr_heal_map", Color)                 \
    X(healDonor, "zr_heal_donor", General)           \
    X(healFold, "zr_heal_fold", General)             \
    X(healFeature, "zr_heal_feature", Color)         \
    X(healExplained, "zr_heal_explained", Color)     \
    X(maxReduce, "zr_max_reduce", General)           \
    X(stretchMaxReduce, "zr_stretch_max_reduce", General) \
    X(healExtend, "zr_heal_extend", Color)           \
    X(healWeight, "zr_heal_weight", Color)           \
    X(healAux, "zr_heal_aux", Color)                 \
    X(healSpread, "zr_heal_spread", Color)           \
    X(healShape, "zr_heal_shape", Color)             \
    X(healSpots, "zr_heal_spots", Color)             \
    X(healFreeze, "zr_heal_freeze", Color)           \
    X(healTraits, "zr_heal_traits", Color)           \
    X(fieldProb, "zr_field_prob", Color)             \
    X(fieldSalience, "zr_field_salience", Color)     \
    X(fieldQuiet, "zr_field_quiet", Color)           \
    X(fieldStrict, "zr_field_strict", Color)         \
    X(evenTrust, "zr_even_trust", Color)             \
    X(evenExcess, "zr_even_excess", Color)           \
    X(evenEdge, "zr_even_edge", Color)               \
    X(evenDelta, "zr_even_delta", Color)             \
    X(fieldDark, "zr_field_dark", Color)             \
    X(fieldRedness, "zr_field_redness", Color)       \
    X(fieldHessian, "zr_field_hessian", General)     \
    X(fieldBlob, "zr_field_blob", Color)             \
    X(fieldGate, "zr_field_gate", Color)             \
    X(fieldCrown, "zr_field_crown", Color)           \
    X(fieldResidual, "zr_field_residual", Color)     \
    X(fieldBase, "zr_field_base", Color)             \
    X(fieldBackground, "zr_field_background", Color) \
    X(fieldDiff, "zr_field_diff", Color)             \
    X(fieldHeads, "zr_field_heads", General)         \
    X(fieldClose, "zr_field_close", Color)           \
    X(fieldBright, "zr_field_bright", Color)         \
    X(healSeam, "zr_heal_seam", General)             \
    X(healStrands, "zr_heal_strands", General)       \
    X(fillMerge, "zr_fill_merge", Color)             \
    X(fieldMask, "zr_field_mask", Color)             \
    X(fieldDelta, "zr_field_delta", Color)           \
    X(fieldMap, "zr_field_map", Color)               \
    X(shine, "zr_shine", Color)                      \
    X(matte, "zr_matte", Color)                      \
    X(dodgeBurn, "zr_dodge_burn", Color)             \
    X(dodgeSquares, "zr_db_squares", Color)          \
    X(dodgeLocal, "zr_db_local", Color)              \
    X(dodgeTensor, "zr_db_tensor", General)          \
    X(probeSplit, "zr_probe_split", Color)           \
    X(shapeWeight, "zr_shape_weight", Color)         \
    X(fabricSquares, "zr_fabric_sq", Color)          \
    X(tone, "zr_tone", Color)                        \
    X(toneRobust, "zr_tone_robust", Color)           \
    X(toneRing, "zr_tone_ring", General)             \
    X(toneWeight, "zr_tone_weight", Color)           \
    X(toneTensor, "zr_tone_tensor", General)         \
    X(toneHair, "zr_tone_hair", Color)               \
    X(toneMeasure, "zr_tone_measure", Color)         \
    X(volume, "zr_volume", Color)                    \
    X(fabric, "zr_fabric", Color)                    \
    X(edges, "zr_edges", Color)                      \
    X(energy, "zr_energy", Color)                    \
    X(skinProbability, "zr_skin_prob", Color)        \
    X(guidedPrep, "zr_gf_prep", Color)               \
    X(guidedCoefficients, "zr_gf_coef", Color)       \
    X(guidedApply, "zr_gf_apply", Color)             \
    X(teethProbability, "zr_teeth_prob", Color)      \
    X(backdropWeight, "zr_backdrop_weight", Color)   \
    X(fabricWeight, "zr_fabric_weight", Color)       \
    X(overlay, "zr_overlay", Color)                  \
    X(compose, "zr_compose", General)                \
    X(powder, "zr_powder", Color)                    \
    X(powderMix, "zr_powder_mix", Color)

// Colour fields hold colour kernels; general fields hold a general kernel or the (colour)
// stand-in, so their type is the common base.
template <imaging::KernelKind Kind>
using KernelField = std::conditional_t<Kind == imaging::KernelKind::Color, std::shared_ptr<const imaging::ColorKernel>,
                                       std::shared_ptr<const imaging::Kernel>>;

struct Kernels {
#define ZR_KERNEL_FIELD(field, function, kind) KernelField<imaging::KernelKind::kind> field;
    ZR_ENGINE_KERNELS(ZR_KERNEL_FIELD)
#undef ZR_KERNEL_FIELD

    // Made from zr_channel on its own; recognised by identity, it renders as a clear image.
    std::shared_ptr<const imaging::ColorKernel> standIn;
    // Function names of the kernels that failed to build; each of their fields holds standIn.
    std::set<std::string> unavailable;

    // Builds every field from the source. A kernel of a switchable feature, or a tolerated
    // one, that fails to build becomes standIn and is logged ("kernel unavailable …"); a core
    // kernel that fails ends with EngineError::kernelMissing(name). A null source is a missing
    // kernel library (EngineError::kernelLibraryMissing). With faults, the planted build and
    // apply faults take effect.
    static Kernels init(const kernels::KernelSource* source, std::shared_ptr<EngineFaults> faults = nullptr);

    // The field's kernel by function name (null for a name that is no field).
    std::shared_ptr<const imaging::Kernel> byName(std::string_view function) const;
    // Every field's function name, in build order (field order, zr_heal_seam after zr_field_close).
    static const std::vector<std::string_view>& buildOrder();
    // Throws std::logic_error unless the fields and the registrations agree: each field's
    // function is registered with the field's kind and field name, and each registered kernel
    // that the engine keeps has its field. init checks once.
    static void checkFieldsAgainstRegistrations();
};

// Makes a kernel object of the function from the source, as the given kind. Throws what the
// source reports (kernels::KernelBuildError) when it cannot be made; with faults, a planted
// build fault fails the same way and a planted apply fault makes every apply yield nothing.
std::shared_ptr<const imaging::Kernel> loadKernelFromLibrary(std::string_view function,
                                                             const kernels::KernelSource& source,
                                                             imaging::KernelKind kind,
                                                             const std::shared_ptr<EngineFaults>& faults = nullptr);

}  // namespace zr::engine
