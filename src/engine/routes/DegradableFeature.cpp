/*
 * Ties every feature that can be switched off to its raw value, its title and its kernels, and
 * answers lookups in both directions from that one table. row() finds an entry by enum value,
 * while the reverse lookups walk allDegradableFeatures and compare. A kernel name falls into one
 * of three groups: owned by a feature, tolerated, or core, and core is simply what the first two
 * leave over.
 */
#include "engine/routes/DegradableFeature.h"

#include <algorithm>

namespace zr::engine {
namespace {

struct FeatureRow {
    std::string_view raw;
    std::string_view title;
    std::vector<std::string_view> kernels;
};

// The enum value is the index, so the rows must stand in the enum's declaration order: mattify is
// the fifth case, value 4, and picks rows[4]. A new case needs its row at the same position, and
// allDegradableFeatures must grow with it.
const FeatureRow& row(DegradableFeature feature) {
    static const std::array<FeatureRow, 12> rows = {{
        {"powder", "Пудра", {"zr_powder", "zr_powder_mix"}},
        {"halo", "Ореолы вокруг прыщей", {"zr_heal_halo"}},
        {"even", "Выравнивание пятен", {"zr_even_trust", "zr_even_excess", "zr_even_edge", "zr_even_delta"}},
        {"field",
         "Мелкие высыпания",
         {"zr_field_prob", "zr_field_salience", "zr_field_quiet", "zr_field_strict", "zr_field_dark",
          "zr_field_redness", "zr_field_hessian", "zr_field_blob", "zr_field_gate", "zr_field_crown", "zr_field_base",
          "zr_field_background", "zr_field_diff", "zr_field_heads", "zr_field_close", "zr_field_bright"}},
        {"mattify", "Матирование", {"zr_shine", "zr_matte"}},
        {"dodgeBurn", "Dodge & Burn", {"zr_dodge_burn", "zr_db_squares", "zr_db_local", "zr_db_tensor"}},
        {"skinTone",
         "Тон кожи",
         {"zr_tone", "zr_tone_robust", "zr_tone_ring", "zr_tone_weight", "zr_tone_tensor", "zr_tone_hair"}},
        {"volume", "Объём", {"zr_volume"}},
        {"fabric", "Ткань", {"zr_fabric", "zr_fabric_sq", "zr_fabric_weight"}},
        {"backdrop", "Фон", {"zr_backdrop_weight"}},
        {"dither", "Дизеринг 8 бит", {"zr_dither"}},
        {"look", "Лук", {"zr_look", "zr_look_protect"}},
    }};
    return rows[static_cast<std::size_t>(feature)];
}

}  // namespace

std::string_view rawValue(DegradableFeature feature) { return row(feature).raw; }

std::optional<DegradableFeature> degradableFeatureFromRaw(std::string_view raw) {
    for (auto feature : allDegradableFeatures) {
        if (row(feature).raw == raw) return feature;
    }
    return std::nullopt;
}

std::string featureTitle(DegradableFeature feature) { return std::string(row(feature).title); }

const std::vector<std::string_view>& featureKernels(DegradableFeature feature) { return row(feature).kernels; }

std::optional<DegradableFeature> featureForKernel(std::string_view kernel) {
    for (auto feature : allDegradableFeatures) {
        const auto& names = row(feature).kernels;
        if (std::find(names.begin(), names.end(), kernel) != names.end()) return feature;
    }
    return std::nullopt;
}

bool isToleratedKernel(std::string_view kernel) {
    return std::find(toleratedKernels.begin(), toleratedKernels.end(), kernel) != toleratedKernels.end();
}

// A kernel name that neither list knows counts as core, so a new optional kernel must be entered
// in one of them. zr_tone_measure is not core, although skinTone does not list it, because it is
// tolerated.
bool isCoreKernel(std::string_view kernel) { return !featureForKernel(kernel) && !isToleratedKernel(kernel); }

}  // namespace zr::engine
