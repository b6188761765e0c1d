#pragma once
// A look's three-dimensional colour table: n entries per axis, RGB triplets with red varying
// fastest, then green, then blue (the row order of a .cube file). Immutable and shared.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "looks/LUTSpace.h"
#include "settings/look/LookSettings.h"

namespace zr::looks {

class ColorLUT {
public:
    // Null unless 2 ≤ size ≤ 65, values holds exactly 3·size³ numbers and every one is finite.
    static std::shared_ptr<const ColorLUT> make(int size, LUTSpace space, std::vector<float> values, bool monochrome);

    // 16 lower-case hexadecimal digits: the first 8 bytes of SHA-256 over "zrlut1", the space's
    // raw name, the size (uint32 little-endian) and every value's binary32 bits (little-endian).
    static std::string computeContentID(int size, LUTSpace space, const std::vector<float>& values);

    int size() const { return size_; }
    LUTSpace space() const { return space_; }
    const std::vector<float>& values() const { return values_; }
    bool monochrome() const { return monochrome_; }
    const std::string& contentID() const { return contentID_; }

    ColorLUT(int size, LUTSpace space, std::vector<float> values, bool monochrome, std::string contentID);

private:
    int size_;
    LUTSpace space_;
    std::vector<float> values_;
    bool monochrome_;
    std::string contentID_;
};

// Tetrahedral interpolation of the table at an input (NaN read as 0, clamped to 0...1). The
// caller guarantees the table's invariants.
std::array<float, 3> sampleLookTable(const std::vector<float>& values, int size, const std::array<float, 3>& colour);

// Every whole triplet has |r − g| and |g − b| at most 0.0001.
bool isNeutralTable(const std::vector<float>& values);
// Every entry with a spread above 1/255 has an OKLab chroma below 0.01 once decoded from the
// space to linear sRGB.
bool isMonochromeInSpace(const std::vector<float>& values, LUTSpace space);
std::array<double, 3> oklabFromLinearSRGB(const std::array<double, 3>& colour);
bool allValuesFinite(const std::vector<float>& values);

// A look ready to render: the table, its display name and whether it renders black and white.
struct ResolvedLook {
    std::string id;
    std::string name;
    std::shared_ptr<const ColorLUT> lut;
    bool monochrome = false;
};

// The outcome of resolving a look.
struct LookResolution {
    enum class Kind { ready, missing, unknownBuiltIn, none };
    Kind kind = Kind::none;
    ResolvedLook look;  // ready
    std::string name;   // missing: the name to show
    std::string id;     // unknownBuiltIn: the identifier

    static LookResolution ready(ResolvedLook look) { return {Kind::ready, std::move(look), {}, {}}; }
    static LookResolution missing(std::string name) { return {Kind::missing, {}, std::move(name), {}}; }
    static LookResolution unknownBuiltIn(std::string id) { return {Kind::unknownBuiltIn, {}, {}, std::move(id)}; }
    static LookResolution none() { return {}; }
};

// What a chosen look (already sanitised) that failed to load resolves to: none for an empty
// id, unknownBuiltIn for "builtin." ids, otherwise missing with the stored name (or the id).
LookResolution unresolvedLookResolution(const LookSettings& look);

}  // namespace zr::looks
