#pragma once
// Colour spaces as ICC profiles (LittleCMS 2): the published ones built from their primaries
// and transfer curves, and the ones files carry. Every space can convert into and out of the
// working space, extended linear sRGB.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zr::imaging {
class PixelTransform;
}

namespace zr::color {

enum class ColorModel { rgb, gray, cmyk, lab, other };

class ColorSpace;
using ColorSpacePtr = std::shared_ptr<const ColorSpace>;

// The published spaces. Each is made once per process and shared.
enum class NamedSpace {
    sRGB,
    displayP3,
    adobeRGB1998,
    rec709,
    proPhotoRGB,
    extendedLinearSRGB,  // the working space
};

// Chromaticities (CIE xy) of a space made from primaries.
struct Chromaticity {
    double x = 0;
    double y = 0;
};
struct Primaries {
    Chromaticity red, green, blue, white;
};

// A transfer curve by its published parameters: encoded = f⁻¹(linear). `gamma` alone is a pure
// power; with `linearSlope` and `breakpoint` it is the sRGB-like form
// linear = ((v + offset) / (1 + offset))^gamma for v ≥ breakpoint, v / linearSlope below.
struct TransferCurve {
    double gamma = 1;
    double offset = 0;
    double linearSlope = 0;
    double breakpoint = 0;

    static TransferCurve linear() { return {}; }
    static TransferCurve power(double g) { return {g, 0, 0, 0}; }
    static TransferCurve sRGB() { return {2.4, 0.055, 12.92, 0.04045}; }
    static TransferCurve rec709() { return {1 / 0.45, 0.099, 4.5, 0.081}; }
};

class ColorSpace {
public:
    static ColorSpacePtr named(NamedSpace space);
    static ColorSpacePtr sRGB() { return named(NamedSpace::sRGB); }
    static ColorSpacePtr displayP3() { return named(NamedSpace::displayP3); }
    static ColorSpacePtr adobeRGB1998() { return named(NamedSpace::adobeRGB1998); }
    static ColorSpacePtr rec709() { return named(NamedSpace::rec709); }
    static ColorSpacePtr proPhotoRGB() { return named(NamedSpace::proPhotoRGB); }
    static ColorSpacePtr workingSpace() { return named(NamedSpace::extendedLinearSRGB); }

    // A matrix-and-curve RGB space with the given description.
    static ColorSpacePtr fromPrimaries(const std::string& name, const Primaries& primaries, const TransferCurve& curve);
    // A space from ICC data, as embedded in a file; nullptr when the data is not a profile
    // that can describe a file's pixels.
    static ColorSpacePtr fromICC(const void* data, std::size_t size);

    ~ColorSpace();
    ColorSpace(const ColorSpace&) = delete;
    ColorSpace& operator=(const ColorSpace&) = delete;

    // The profile's description ("sRGB IEC61966-2.1", "Display P3", …); may be empty.
    const std::string& name() const;
    ColorModel model() const;
    // The profile as bytes, for embedding in a written file.
    const std::vector<std::uint8_t>& iccData() const;
    // Colour from three curves and a matrix (or a grey curve): converted by our own tables.
    bool isMatrixShaper() const;
    // Same colorimetry: the same model, matrix and curves (within what 16-bit profile
    // numbers can tell apart), so an embedded sRGB profile is equivalent to sRGB().
    bool isEquivalent(const ColorSpace& other) const;
    bool isWorkingSpace() const { return isEquivalent(*workingSpace()); }

    // Per-pixel conversions into and out of the working space, made on first use and kept.
    // They work on unpremultiplied RGBA floats, keep alpha, and neither clip nor clamp where
    // the profile is matrix-and-curve. Grey spaces read red as the grey value and write grey
    // into red, green and blue. CMYK and Lab spaces have no per-pixel conversion (nullptr):
    // their pixels are converted while decoding.
    std::shared_ptr<const imaging::PixelTransform> toWorkingSpace() const;
    std::shared_ptr<const imaging::PixelTransform> fromWorkingSpace() const;

    struct Profile;
    explicit ColorSpace(std::unique_ptr<Profile> profile);
    const Profile& profile() const { return *profile_; }

private:
    std::unique_ptr<Profile> profile_;
};

// CMYK pixels (4 × 8 bits; Adobe's JPEGs store them inverted) as sRGB (3 × 8 bits): through
// `profile` when it is a CMYK profile, otherwise by the plain complement formula.
void convertCMYKToSRGB(const ColorSpace* profile, const std::uint8_t* cmyk, bool inverted, std::uint8_t* rgb,
                       std::size_t pixels);

}  // namespace zr::color
