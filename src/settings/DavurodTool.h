#pragma once
// The tool catalogue and the small enumerations of the retouch settings. Every enumeration is
// coded in JSON as its raw value, the case name exactly as written (case-sensitive).
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace zr::settings {

// The ten tools, in the order every per-tool operation walks them.
enum class DavurodTool {
    heal,
    dodgeBurn,
    skinTone,
    mattify,
    eyeWhites,
    eyeBrilliance,
    teeth,
    volume,
    backdrop,
    fabric
};
// The groups of TasteMix.
enum class ToolGroup { skin, face, shape };
// What a dab of the heal brush does; never stored.
enum class BrushMode { remove, protect, erase };
// Where a manual heal spot came from.
enum class SpotOrigin { brush, flip, pinned, review };

// Raw values of each enumeration, indexed by case.
template <class E>
struct RawValues;

template <>
struct RawValues<DavurodTool> {
    static constexpr std::array<std::string_view, 10> names{"heal",      "dodgeBurn",     "skinTone", "mattify",
                                                            "eyeWhites", "eyeBrilliance", "teeth",    "volume",
                                                            "backdrop",  "fabric"};
};
template <>
struct RawValues<ToolGroup> {
    static constexpr std::array<std::string_view, 3> names{"skin", "face", "shape"};
};
template <>
struct RawValues<BrushMode> {
    static constexpr std::array<std::string_view, 3> names{"remove", "protect", "erase"};
};
template <>
struct RawValues<SpotOrigin> {
    static constexpr std::array<std::string_view, 4> names{"brush", "flip", "pinned", "review"};
};

template <class E>
constexpr std::string_view rawValue(E value) {
    return RawValues<E>::names[static_cast<std::size_t>(value)];
}

// The case whose raw value is exactly raw; nothing for any other text.
template <class E>
constexpr std::optional<E> fromRawValue(std::string_view raw) {
    for (std::size_t i = 0; i < RawValues<E>::names.size(); ++i) {
        if (RawValues<E>::names[i] == raw) return static_cast<E>(i);
    }
    return std::nullopt;
}

// Every case in declaration order.
template <class E>
constexpr auto allCases() {
    std::array<E, RawValues<E>::names.size()> cases{};
    for (std::size_t i = 0; i < cases.size(); ++i) cases[i] = static_cast<E>(i);
    return cases;
}

// The group whose mix value scales a tool.
constexpr ToolGroup toolGroup(DavurodTool tool) {
    switch (tool) {
        case DavurodTool::heal:
        case DavurodTool::dodgeBurn:
        case DavurodTool::skinTone:
        case DavurodTool::mattify:
            return ToolGroup::skin;
        case DavurodTool::eyeWhites:
        case DavurodTool::eyeBrilliance:
        case DavurodTool::teeth:
            return ToolGroup::face;
        case DavurodTool::volume:
        case DavurodTool::backdrop:
        case DavurodTool::fabric:
            return ToolGroup::shape;
    }
    return ToolGroup::skin;
}

}  // namespace zr::settings
