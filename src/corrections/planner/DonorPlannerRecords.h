#pragma once
// The records of the donor planner: its inputs' face ellipses and quarter-size maps, and the
// measures, decisions and field-lesion entries it reports. Positions are planner pixels with
// row 0 at the top.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "corrections/planner/HealDecision.h"
#include "corrections/planner/PixelAllocator.h"
#include "settings/DavurodTool.h"

namespace zr::corrections::DonorPlanner {

// One face ellipse; (px, py) is inside when u² + v² <= 1 in the ellipse's rotated frame.
// ratio is the face's local scale factor.
struct FaceRegion {
    float x = 0;
    float y = 0;
    float rx = 0;
    float ry = 0;
    float angle = 0;  // radians
    float ratio = 1;
    friend bool operator==(const FaceRegion&, const FaceRegion&) = default;
};

// A byte map of its own size (the closed-skin and crest maps), sampled by position.
struct OpenMap {
    PixelVector<std::uint8_t> bytes;  // row-major
    int width = 0;
    int height = 0;
    friend bool operator==(const OpenMap&, const OpenMap&) = default;
};

// Measures of one mark against the skin ring around it.
struct Traits {
    float size = 0;
    float dark = 0;
    float red = 0;
    float brown = 0;
    float edge = 0;
    float relief = 0;
    float highlight = 0;
    float shadow = 0;
    float skin = 0;
    float keepShare = 0;
    float compactness = 0;
    float aspect = 0;
    bool isolated = false;
    friend bool operator==(const Traits&, const Traits&) = default;
};

// One reported mark.
struct Decision {
    float x = 0;
    float y = 0;
    float radius = 0;
    HealDecision::Kind kind = HealDecision::Kind::blemish;
    bool healed = false;
    Traits traits;
    bool field = false;  // made by the field-lesion pass
    friend bool operator==(const Decision&, const Decision&) = default;
};

// One lesion area the field pass examined.
struct FieldEntry {
    enum class Verdict { healed, mole, strand, surface, contour };

    float x = 0;
    float y = 0;
    float radius = 0;
    int pixels = 0;
    float elongation = 0;
    float minor = 0;
    float skin = 0;
    float split = 0;
    float dark = 0;
    float firm = 0;
    Verdict verdict = Verdict::healed;
    friend bool operator==(const FieldEntry&, const FieldEntry&) = default;
};

}  // namespace zr::corrections::DonorPlanner

template <>
struct zr::settings::RawValues<zr::corrections::DonorPlanner::FieldEntry::Verdict> {
    static constexpr std::array<std::string_view, 5> names{"healed", "mole", "strand", "surface", "contour"};
};

template <>
struct std::hash<zr::corrections::DonorPlanner::FieldEntry::Verdict>
    : zr::corrections::detail::RawTextHash<zr::corrections::DonorPlanner::FieldEntry::Verdict> {};
