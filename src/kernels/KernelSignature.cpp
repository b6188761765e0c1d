#include "kernels/KernelSignature.h"

#include <cctype>

namespace zr::kernels {

const std::array<KernelSignature, 101>& KernelSignature::table() {
    static const std::array<KernelSignature, 101> rows = {{
        {"zr_to_lab", false, "i", "toLab", ""},
        {"zr_from_lab", false, "i", "fromLab", ""},
        {"zr_weighted", false, "ii", "weighted", ""},
        {"zr_weighted_pow", false, "iii1", "weightedPow", ""},
        {"zr_unweight", false, "i1", "unweight", ""},
        {"zr_pp_merge", false, "ii1", "ppMerge", ""},
        {"zr_pp_seed", false, "i3", "ppSeed", ""},
        {"zr_band_sq", false, "iii", "bandSquare", ""},
        {"zr_blob_score", true, "iiiiii44441", "blobScore", ""},
        {"zr_heal_closed", false, "iii", "healClosed", ""},
        {"zr_heal_crest", false, "iiii", "healCrest", ""},
        {"zr_heal_halo", false, "iiii", "healHalo", "halo"},
        {"zr_heal_lesion", false, "iiiiii4", "healLesion", ""},
        {"zr_heal_enclose", true, "iiiii1", "healEnclose", ""},
        {"zr_donor_weight", false, "ii", "donorWeight", ""},
        {"zr_heal_feature", false, "ii4", "healFeature", ""},
        {"zr_band_clip", false, "i1", "bandClip", ""},
        {"zr_local_mod", false, "i1", "localMod", ""},
        {"zr_gain_clamp", false, "i1", "gainClamp", ""},
        {"zr_max", false, "ii", "maximum", ""},
        {"zr_add", false, "ii", "add", ""},
        {"zr_apply_delta", false, "ii", "applyDelta", ""},
        {"zr_mul", false, "ii", "multiply", ""},
        {"zr_bumps", false, "iiii4", "bumps", ""},
        {"zr_mask_shape", false, "i4", "maskShape", "tolerated"},
        {"zr_spot_mask", false, "iii", "spotMask", ""},
        {"zr_with_alpha", false, "ii1", "withAlpha", "tolerated"},
        {"zr_combine", false, "iiiiiii44", "combine", ""},
        {"zr_powder", false, "iiiiii44", "powder", "powder"},
        {"zr_powder_mix", false, "ii1", "powderMix", "powder"},
        {"zr_channel", false, "i4", "channel", ""},
        {"zr_pack4", false, "iiii", "pack4", ""},
        {"zr_heal_delta", false, "iiiiii4", "healDelta", ""},
        {"zr_heal_map", false, "ii", "healMap", ""},
        {"zr_heal_donor", true, "iii", "healDonor", ""},
        {"zr_heal_explained", false, "i", "healExplained", ""},
        {"zr_max_reduce", true, "i1", "maxReduce", ""},
        {"zr_heal_extend", false, "ii", "healExtend", ""},
        {"zr_heal_weight", false, "ii", "healWeight", ""},
        {"zr_heal_aux", false, "iiii", "healAux", ""},
        {"zr_heal_traits", false, "ii", "healTraits", ""},
        {"zr_heal_spread", false, "i1", "healSpread", ""},
        {"zr_heal_shape", false, "i4", "healShape", ""},
        {"zr_heal_spots", false, "iii", "healSpots", ""},
        {"zr_heal_freeze", false, "ii", "healFreeze", ""},
        {"zr_even_trust", false, "iii4", "evenTrust", "even"},
        {"zr_even_excess", false, "iiii4", "evenExcess", "even"},
        {"zr_even_edge", false, "ii4", "evenEdge", "even"},
        {"zr_even_delta", false, "ii44", "evenDelta", "even"},
        {"zr_field_base", false, "iii", "fieldBase", "field"},
        {"zr_field_background", false, "ii", "fieldBackground", "field"},
        {"zr_field_diff", false, "iii1", "fieldDiff", "field"},
        {"zr_field_salience", false, "iiii44", "fieldSalience", "field"},
        {"zr_field_quiet", false, "ii", "fieldQuiet", "field"},
        {"zr_field_prob", false, "iiiiiii4444", "fieldProb", "field"},
        {"zr_field_strict", false, "iiiii44", "fieldStrict", "field"},
        {"zr_field_dark", false, "ii", "fieldDark", "field"},
        {"zr_field_redness", false, "iii", "fieldRedness", "field"},
        {"zr_field_hessian", true, "i11", "fieldHessian", "field"},
        {"zr_field_blob", false, "i444", "fieldBlob", "field"},
        {"zr_field_gate", false, "ii4", "fieldGate", "field"},
        {"zr_field_heads", true, "i11", "fieldHeads", "field"},
        {"zr_field_crown", false, "iiii4", "fieldCrown", "field"},
        {"zr_field_bright", false, "ii", "fieldBright", "field"},
        {"zr_field_close", false, "iii", "fieldClose", "field"},
        {"zr_fill_merge", false, "ii", "fillMerge", ""},
        {"zr_field_mask", false, "iiii", "fieldMask", ""},
        {"zr_field_residual", false, "ii", "fieldResidual", ""},
        {"zr_field_delta", false, "iiiiiiiii44", "fieldDelta", ""},
        {"zr_heal_seam", true, "i", "healSeam", ""},
        {"zr_field_map", false, "iiii", "fieldMap", ""},
        {"zr_shine", false, "iii4", "shine", "mattify"},
        {"zr_matte", false, "iii4", "matte", "mattify"},
        {"zr_shape_weight", false, "ii", "shapeWeight", ""},
        {"zr_probe_split", false, "iiiii11", "probeSplit", "tolerated"},
        {"zr_db_squares", false, "iiiii", "dodgeSquares", "dodgeBurn"},
        {"zr_db_local", false, "i4", "dodgeLocal", "dodgeBurn"},
        {"zr_db_tensor", true, "iii211", "dodgeTensor", "dodgeBurn"},
        {"zr_dodge_burn", false, "iiiiiiiii44444", "dodgeBurn", "dodgeBurn"},
        {"zr_tone_robust", false, "iii4", "toneRobust", "skinTone"},
        {"zr_tone_ring", true, "iii4", "toneRing", "skinTone"},
        {"zr_tone", false, "iiiiiiiiii444", "tone", "skinTone"},
        {"zr_tone_weight", false, "ii", "toneWeight", "skinTone"},
        {"zr_tone_tensor", true, "i", "toneTensor", "skinTone"},
        {"zr_tone_hair", false, "ii", "toneHair", "skinTone"},
        {"zr_tone_measure", false, "ii", "toneMeasure", "tolerated"},
        {"zr_volume", false, "iii4", "volume", "volume"},
        {"zr_fabric_sq", false, "iiiii", "fabricSquares", "fabric"},
        {"zr_fabric", false, "iiiiii4", "fabric", "fabric"},
        {"zr_edges", false, "ii4", "edges", ""},
        {"zr_energy", false, "ii", "energy", ""},
        {"zr_skin_prob", false, "iiii444", "skinProbability", ""},
        {"zr_gf_prep", false, "ii", "guidedPrep", ""},
        {"zr_gf_coef", false, "i1", "guidedCoefficients", ""},
        {"zr_gf_apply", false, "ii", "guidedApply", ""},
        {"zr_teeth_prob", false, "ii4", "teethProbability", ""},
        {"zr_backdrop_weight", false, "ii4", "backdropWeight", "backdrop"},
        {"zr_fabric_weight", false, "iii4", "fabricWeight", "fabric"},
        {"zr_overlay", false, "ii41", "overlay", "tolerated"},
        {"zr_compose", true, "iiiiiii14444441", "compose", ""},
        {"zr_dither", false, "ii1", "", "dither"},
    }};
    return rows;
}

const std::array<KernelSignature, 2>& KernelSignature::lookTable() {
    static const std::array<KernelSignature, 2> rows = {{
        {"zr_look", true, "iii4444444444", "", "look"},
        {"zr_look_protect", false, "ii4", "", "look"},
    }};
    return rows;
}

std::optional<KernelSignature> KernelSignature::find(std::string_view name) {
    for (const auto& row : table()) {
        if (row.name == name) return row;
    }
    for (const auto& row : lookTable()) {
        if (row.name == name) return row;
    }
    return std::nullopt;
}

std::string kernelFieldName(std::string_view function) {
    static const std::array<std::pair<std::string_view, std::string_view>, 12> exceptions = {{
        {"zr_band_sq", "bandSquare"},
        {"zr_max", "maximum"},
        {"zr_mul", "multiply"},
        {"zr_db_squares", "dodgeSquares"},
        {"zr_db_local", "dodgeLocal"},
        {"zr_db_tensor", "dodgeTensor"},
        {"zr_fabric_sq", "fabricSquares"},
        {"zr_skin_prob", "skinProbability"},
        {"zr_gf_prep", "guidedPrep"},
        {"zr_gf_coef", "guidedCoefficients"},
        {"zr_gf_apply", "guidedApply"},
        {"zr_teeth_prob", "teethProbability"},
    }};
    for (const auto& [name, field] : exceptions) {
        if (name == function) return std::string(field);
    }
    std::string_view rest = function.substr(function.rfind("zr_", 0) == 0 ? 3 : 0);
    std::string field;
    bool upper = false;
    for (char c : rest) {
        if (c == '_') {
            upper = !field.empty();
            continue;
        }
        field += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return field;
}

}  // namespace zr::kernels
