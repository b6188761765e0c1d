/*
 * Turns the kernel registrations into two lists of signature rows, one in self-test order and one
 * for the look renderer, and looks rows up by exact name. The first call to either list or to the
 * lookup builds both from the registry, and later calls share that result. Building first takes
 * the names of the fixed order, then walks the registry's entries for what remains. Engine field
 * names are derived from the function names by rule, with a short list of exceptions, and their
 * text is kept beside the rows because the rows hold only views.
 */
#include "kernels/KernelSignature.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <stdexcept>

#include "kernels/KernelRegistry.h"

namespace zr::kernels {
namespace {

// The order the self-test has always tested the kernels in. Kernels registered later follow in
// registration order, so a new kernel needs no line here.
constexpr std::array<std::string_view, 101> kSelfTestOrder = {{
    "zr_to_lab",
    "zr_from_lab",
    "zr_weighted",
    "zr_weighted_pow",
    "zr_unweight",
    "zr_pp_merge",
    "zr_pp_seed",
    "zr_band_sq",
    "zr_blob_score",
    "zr_heal_closed",
    "zr_heal_crest",
    "zr_heal_halo",
    "zr_heal_lesion",
    "zr_heal_enclose",
    "zr_donor_weight",
    "zr_heal_feature",
    "zr_band_clip",
    "zr_local_mod",
    "zr_gain_clamp",
    "zr_max",
    "zr_add",
    "zr_apply_delta",
    "zr_mul",
    "zr_bumps",
    "zr_mask_shape",
    "zr_spot_mask",
    "zr_with_alpha",
    "zr_combine",
    "zr_powder",
    "zr_powder_mix",
    "zr_channel",
    "zr_pack4",
    "zr_heal_delta",
    "zr_heal_map",
    "zr_heal_donor",
    "zr_heal_explained",
    "zr_max_reduce",
    "zr_heal_extend",
    "zr_heal_weight",
    "zr_heal_aux",
    "zr_heal_traits",
    "zr_heal_spread",
    "zr_heal_shape",
    "zr_heal_spots",
    "zr_heal_freeze",
    "zr_even_trust",
    "zr_even_excess",
    "zr_even_edge",
    "zr_even_delta",
    "zr_field_base",
    "zr_field_background",
    "zr_field_diff",
    "zr_field_salience",
    "zr_field_quiet",
    "zr_field_prob",
    "zr_field_strict",
    "zr_field_dark",
    "zr_field_redness",
    "zr_field_hessian",
    "zr_field_blob",
    "zr_field_gate",
    "zr_field_heads",
    "zr_field_crown",
    "zr_field_bright",
    "zr_field_close",
    "zr_fill_merge",
    "zr_field_mask",
    "zr_field_residual",
    "zr_field_delta",
    "zr_heal_seam",
    "zr_field_map",
    "zr_shine",
    "zr_matte",
    "zr_shape_weight",
    "zr_probe_split",
    "zr_db_squares",
    "zr_db_local",
    "zr_db_tensor",
    "zr_dodge_burn",
    "zr_tone_robust",
    "zr_tone_ring",
    "zr_tone",
    "zr_tone_weight",
    "zr_tone_tensor",
    "zr_tone_hair",
    "zr_tone_measure",
    "zr_volume",
    "zr_fabric_sq",
    "zr_fabric",
    "zr_edges",
    "zr_energy",
    "zr_skin_prob",
    "zr_gf_prep",
    "zr_gf_coef",
    "zr_gf_apply",
    "zr_teeth_prob",
    "zr_backdrop_weight",
    "zr_fabric_weight",
    "zr_overlay",
    "zr_compose",
    "zr_dither",
}};

// Features whose kernels their users make on demand (the export's dither, the look renderer):
// the engine keeps no field for them.
constexpr std::array<std::string_view, 2> kOnDemandFeatures = {"dither", "look"};

struct Views {
    // A deque, because emplace_back leaves its existing elements where they are. In a vector,
    // growth could move the strings and leave the views in earlier rows dangling.
    std::deque<std::string> fields;  // the derived field names the rows point at
    std::vector<KernelSignature> table;
    std::vector<KernelSignature> looks;
};

const Views& views() {
    // Built once, on first use, with the language's guard for concurrent first calls. If the build
    // throws, nothing is kept and the next call tries again.
    static const Views built = [] {
        Views v;
        const KernelRegistry& registry = KernelRegistry::builtIn();
        auto row = [&v](const KernelEntry& e) {
            const bool onDemand =
                std::find(kOnDemandFeatures.begin(), kOnDemandFeatures.end(), e.feature) != kOnDemandFeatures.end();
            // Stays empty for on-demand features: zr_dither keeps its row in the table but names
            // no field if its feature is "dither".
            std::string_view field;
            if (!onDemand) field = v.fields.emplace_back(kernelFieldName(e.name));
            return KernelSignature{e.name, e.kind == imaging::KernelKind::General, e.parameters, field, e.feature};
        };
        for (std::string_view name : kSelfTestOrder) {
            const KernelEntry* e = registry.find(name);
            // A name in the fixed order without a registration stops the build, so renaming or
            // removing a kernel means changing kSelfTestOrder too.
            if (!e) throw std::logic_error("no kernel " + std::string(name) + " registered");
            v.table.push_back(row(*e));
        }
        for (const KernelEntry* e : registry.entries()) {
            // Tested before the fixed order, so an unlisted look kernel lands only in its own
            // list.
            if (e->feature == "look") {
                v.looks.push_back(row(*e));
            } else if (std::find(kSelfTestOrder.begin(), kSelfTestOrder.end(), e->name) == kSelfTestOrder.end()) {
                // Only names the first loop did not add arrive here, which keeps a listed kernel
                // from getting a second row.
                v.table.push_back(row(*e));
            }
        }
        return v;
    }();
    return built;
}

}  // namespace

const std::vector<KernelSignature>& KernelSignature::table() { return views().table; }

const std::vector<KernelSignature>& KernelSignature::lookTable() { return views().looks; }

// Returns a copy of the row, or nullopt when neither list has the name. The copy's field view
// stays valid because it points into the static storage behind views().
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
    // Exceptions match the whole name and win over the rule: zr_gf_prep gives "guidedPrep", where
    // the rule would give "gfPrep".
    for (const auto& [name, field] : exceptions) {
        if (name == function) return std::string(field);
    }
    // Searching backwards from position 0 can match only at the start, so this is a prefix test; a
    // name without "zr_" is kept whole.
    std::string_view rest = function.substr(function.rfind("zr_", 0) == 0 ? 3 : 0);
    std::string field;
    bool upper = false;
    for (char c : rest) {
        if (c == '_') {
            // An underscore before any output does not capitalise, so the result keeps its
            // lower-case start. For zr_heal_closed, "heal" is copied, the underscore sets the flag
            // and "c" becomes "C", giving "healClosed".
            upper = !field.empty();
            continue;
        }
        // The cast matters because toupper is undefined for negative values other than EOF, which
        // a signed char can hold. Digits pass unchanged, so zr_pack4 gives "pack4".
        field += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return field;
}

}  // namespace zr::kernels
