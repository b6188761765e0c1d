/*
 * Reads ICC profiles into colour spaces and builds their conversions to and from the working
 * space. The named spaces take the same road as embedded ones: they are written out as profile
 * bytes and read back by fromICC, which checks the profile and tries to extract a matrix and
 * curves. Where that succeeds, conversions use curve tables and one matrix; other RGB and grey
 * profiles go through an LittleCMS transform. Conversions are made on first use, once per space,
 * and need the working space, which named() makes together with the other named spaces.
 */
#include "platform/color/ColorSpace.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

#include "platform/color/ColorWarnings.h"
#include "platform/color/CurveTable.h"
#include "platform/color/Matrix3.h"
#include "platform/color/PixelTransforms.h"
#include "platform/imaging/Image.h"

namespace zr::color {

using ToneCurvePtr = std::shared_ptr<cmsToneCurve>;

// What a space holds for its whole life. It owns the LittleCMS handle, while the curves are
// duplicates that do not depend on it. toXYZ and curves mean something only while matrixShaper is
// true, and toXYZ only for RGB.
struct ColorSpace::Profile {
    cmsHPROFILE handle = nullptr;
    std::string name;
    ColorModel model = ColorModel::other;
    std::vector<std::uint8_t> icc;
    bool matrixShaper = false;
    // Matrix-and-curve spaces: device RGB to D50 XYZ (columns are the colorants) and the curve
    // of each channel (one curve for grey).
    Matrix3 toXYZ;
    // Channels with the same curve hold the same pointer; curveTables relies on this to build a
    // table once.
    std::array<ToneCurvePtr, 3> curves;

    // Each flag guards the pointer of the same direction below, so threads sharing a space build
    // each conversion once. An empty pointer after the call means that there is no conversion.
    std::once_flag toWorkingOnce, fromWorkingOnce;
    std::shared_ptr<const imaging::PixelTransform> toWorking, fromWorking;

    ~Profile() {
        if (handle != nullptr) cmsCloseProfile(handle);
    }
};

namespace {

// The handler is global to LittleCMS, so it is set once per process. Both ways of making a space
// call this before they touch the library.
void installLcmsErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        cmsSetLogErrorHandler([](cmsContext, cmsUInt32Number code, const char* text) {
            reportColorWarning("lcms error " + std::to_string(code) + ": " + (text != nullptr ? text : ""));
        });
    });
}

// Takes ownership of the curve. Null gives an empty pointer, which readMatrixShaper tests for a
// failed duplication.
ToneCurvePtr shareCurve(cmsToneCurve* curve) {
    if (curve == nullptr) return nullptr;
    return ToneCurvePtr(curve, [](cmsToneCurve* c) { cmsFreeToneCurve(c); });
}

// The curve as a function over [0, ∞). Parametric curves are defined everywhere; sampled
// curves end at 1 and go on as the power that fits their top quarter.
std::function<double(double)> curveFunction(const ToneCurvePtr& curve) {
    // Zero means a curve that is not a single parametric segment. Analytic inverses have negative
    // types, so the test has to be against zero and not for a positive number.
    if (cmsGetToneCurveParametricType(curve.get()) != 0) {
        return [curve](double x) { return double(cmsEvalToneCurveFloat(curve.get(), float(x))); };
    }
    double top = cmsEvalToneCurveFloat(curve.get(), 1.0f);
    double quarter = cmsEvalToneCurveFloat(curve.get(), 0.75f);
    // The power goes through the curve's values at 0.75 and 1. With 0.5625 and 1 the exponent is
    // log(1.7778) / log(1.3333) = 2, so an input of 2 gives 4. A flat or zero top quarter would
    // make the logarithms useless, and the curve then goes on in proportion to x.
    double exponent = (top > 0 && quarter > 0 && top != quarter) ? std::log(top / quarter) / std::log(1 / 0.75) : 1.0;
    return [curve, top, exponent](double x) {
        if (x <= 1) return double(cmsEvalToneCurveFloat(curve.get(), float(x)));
        return top * std::pow(x, exponent);
    };
}

std::shared_ptr<const CurveTable> curveTable(const ToneCurvePtr& curve) {
    return std::make_shared<const CurveTable>(curveFunction(curve));
}

// One table per distinct curve: the three channels of most spaces share theirs.
std::array<std::shared_ptr<const CurveTable>, 3> curveTables(const std::array<ToneCurvePtr, 3>& curves, bool inverse) {
    std::array<std::shared_ptr<const CurveTable>, 3> tables;
    std::array<ToneCurvePtr, 3> used;
    for (int c = 0; c < 3; ++c) {
        // A grey space fills only the first slot; the empty ones fall back to it, so all three
        // entries end up with the same table.
        ToneCurvePtr curve = curves[c] ? curves[c] : curves[0];
        // Curves are compared by pointer, not by value. This finds equal channels because
        // readMatrixShaper has already made channels that agree with red share its pointer.
        for (int earlier = 0; earlier < c; ++earlier) {
            if (curves[earlier] == curve) tables[c] = tables[earlier];
        }
        if (tables[c]) continue;
        // The stored curves go from encoded values to linear light; the reversed ones go back.
        // 4096 is the number of samples for a curve that LittleCMS cannot invert analytically.
        used[c] = inverse ? shareCurve(cmsReverseToneCurveEx(4096, curve.get())) : curve;
        tables[c] = curveTable(used[c]);
    }
    return tables;
}

// Compares at 65 evenly spaced points from 0 to 1, so a difference above 1 goes unnoticed. The
// tolerance is about a twentieth of one 8-bit step (1/255 ≈ 0.0039). Both curves must exist unless
// they are the same pointer.
bool curvesAgree(const ToneCurvePtr& a, const ToneCurvePtr& b) {
    if (a == b) return true;
    for (int i = 0; i <= 64; ++i) {
        float x = float(i) / 64;
        if (std::fabs(cmsEvalToneCurveFloat(a.get(), x) - cmsEvalToneCurveFloat(b.get(), x)) > 2e-4f) return false;
    }
    return true;
}

// Whatever ends up as other is refused by fromICC.
ColorModel modelOf(cmsColorSpaceSignature signature) {
    switch (signature) {
        case cmsSigRgbData:
            return ColorModel::rgb;
        case cmsSigGrayData:
            return ColorModel::gray;
        case cmsSigCmykData:
            return ColorModel::cmyk;
        case cmsSigLabData:
            return ColorModel::lab;
        default:
            return ColorModel::other;
    }
}

// A profile can carry tables beside its colorants and curves. Its matrix alone would then not give
// the colours the tables describe, so readMatrixShaper turns such a profile down.
bool hasLookupTables(cmsHPROFILE handle) {
    return cmsIsTag(handle, cmsSigAToB0Tag) || cmsIsTag(handle, cmsSigAToB1Tag) || cmsIsTag(handle, cmsSigDToB0Tag) ||
           cmsIsTag(handle, cmsSigDToB1Tag);
}

std::string description(cmsHPROFILE handle) {
    // The first call only asks for the size, which counts the terminating zero; the second fills
    // the buffer. The zero and trailing spaces are then trimmed off.
    cmsUInt32Number size = cmsGetProfileInfoASCII(handle, cmsInfoDescription, "en", "US", nullptr, 0);
    if (size == 0) return {};
    std::string text(size, '\0');
    cmsGetProfileInfoASCII(handle, cmsInfoDescription, "en", "US", text.data(), size);
    while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
    return text;
}

// Fills the matrix and curves and returns true only when all of them are usable. After false some
// may already be filled in, which is why fromICC clears the curves and the other methods check
// matrixShaper first.
bool readMatrixShaper(ColorSpace::Profile& profile) {
    cmsHPROFILE h = profile.handle;
    if (hasLookupTables(h) || !cmsIsMatrixShaper(h)) return false;
    if (profile.model == ColorModel::gray) {
        auto* gray = static_cast<cmsToneCurve*>(cmsReadTag(h, cmsSigGrayTRCTag));
        if (gray == nullptr) return false;
        // Tags that cmsReadTag returns belong to the profile handle, so the curve is duplicated
        // before it is shared.
        profile.curves[0] = shareCurve(cmsDupToneCurve(gray));
        return profile.curves[0] != nullptr;
    }
    if (profile.model != ColorModel::rgb) return false;
    const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    const cmsTagSignature trcs[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int c = 0; c < 3; ++c) {
        auto* xyz = static_cast<cmsCIEXYZ*>(cmsReadTag(h, colorants[c]));
        auto* trc = static_cast<cmsToneCurve*>(cmsReadTag(h, trcs[c]));
        if (xyz == nullptr || trc == nullptr) return false;
        // Each colorant becomes a column, so that the matrix times a linear RGB triple gives XYZ.
        profile.toXYZ.m[0][c] = xyz->X;
        profile.toXYZ.m[1][c] = xyz->Y;
        profile.toXYZ.m[2][c] = xyz->Z;
        // Channels that share one curve in the file share one curve here.
        for (int earlier = 0; earlier < c && !profile.curves[c]; ++earlier) {
            if (cmsReadTag(h, trcs[earlier]) == trc) profile.curves[c] = profile.curves[earlier];
        }
        if (!profile.curves[c]) profile.curves[c] = shareCurve(cmsDupToneCurve(trc));
        if (!profile.curves[c]) return false;
    }
    // Curves stored separately but equal within the tolerance are merged into red's, which saves
    // building further tables. Green and blue are compared with red, not with each other.
    if (profile.curves[1] != profile.curves[0] && curvesAgree(profile.curves[1], profile.curves[0])) {
        profile.curves[1] = profile.curves[0];
    }
    if (profile.curves[2] != profile.curves[0] && curvesAgree(profile.curves[2], profile.curves[0])) {
        profile.curves[2] = profile.curves[0];
    }
    // fromWorkingSpace needs the inverse. A profile with a singular matrix is therefore left to
    // LittleCMS.
    return profile.toXYZ.isInvertible();
}

cmsToneCurve* buildCurve(const TransferCurve& curve) {
    // No linear part: the curve is a pure power, and a gamma of 1 gives the linear curve.
    if (curve.linearSlope <= 0) return cmsBuildGamma(nullptr, curve.gamma);
    // ICC parametric type 4: Y = (aX + b)^g for X ≥ d, Y = cX below.
    const cmsFloat64Number params[5] = {curve.gamma, 1 / (1 + curve.offset), curve.offset / (1 + curve.offset),
                                        1 / curve.linearSlope, curve.breakpoint};
    // For sRGB the parameters come to 2.4, 1/1.055 ≈ 0.9479, 0.055/1.055 ≈ 0.0521, 1/12.92 ≈
    // 0.0774 and 0.04045.
    return cmsBuildParametricToneCurve(nullptr, 4, params);
}

// Returns the profile as ICC bytes, or nothing when LittleCMS cannot create or save it.
// fromPrimaries turns an empty result into nullptr.
std::vector<std::uint8_t> buildProfile(const std::string& name, const Primaries& primaries,
                                       const TransferCurve& curve) {
    cmsCIExyY white{primaries.white.x, primaries.white.y, 1.0};
    cmsCIExyYTRIPLE triple{{primaries.red.x, primaries.red.y, 1.0},
                           {primaries.green.x, primaries.green.y, 1.0},
                           {primaries.blue.x, primaries.blue.y, 1.0}};
    cmsToneCurve* trc = buildCurve(curve);
    cmsToneCurve* curves[3] = {trc, trc, trc};
    cmsHPROFILE handle = cmsCreateRGBProfile(&white, &triple, curves);
    // The profile keeps its own copy of the curve, so this one is freed whether or not the
    // creation succeeded.
    cmsFreeToneCurve(trc);
    if (handle == nullptr) return {};

    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", name.c_str());
    cmsWriteTag(handle, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    // The ID is a checksum of the profile's contents, so it is computed after the description has
    // been written.
    cmsMD5computeID(handle);

    std::vector<std::uint8_t> bytes;
    cmsUInt32Number size = 0;
    // The call without a buffer yields the size, the next one writes the bytes. A failed write
    // clears the vector, so no half-written profile gets out.
    if (cmsSaveProfileToMem(handle, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(handle, bytes.data(), &size)) bytes.clear();
    }
    cmsCloseProfile(handle);
    return bytes;
}

constexpr Chromaticity kD65{0.3127, 0.3290};
constexpr Chromaticity kD50{0.3457, 0.3585};

ColorSpacePtr makeNamed(NamedSpace space) {
    const Primaries rec709Primaries{{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, kD65};
    switch (space) {
        case NamedSpace::sRGB:
            return ColorSpace::fromPrimaries("sRGB IEC61966-2.1", rec709Primaries, TransferCurve::sRGB());
        case NamedSpace::displayP3:
            return ColorSpace::fromPrimaries("Display P3", {{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, kD65},
                                             TransferCurve::sRGB());
        case NamedSpace::adobeRGB1998:
            return ColorSpace::fromPrimaries("Adobe RGB (1998)", {{0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}, kD65},
                                             TransferCurve::power(563.0 / 256.0));
        case NamedSpace::rec709:
            return ColorSpace::fromPrimaries("ITU-R BT.709", rec709Primaries, TransferCurve::rec709());
        case NamedSpace::proPhotoRGB:
            return ColorSpace::fromPrimaries("ProPhoto RGB",
                                             {{0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}, kD50},
                                             TransferCurve::power(1.8));
        // Same primaries and white as sRGB, so converting between the two changes only the curve;
        // the matrix is the identity up to rounding.
        case NamedSpace::extendedLinearSRGB:
            return ColorSpace::fromPrimaries("Extended Linear sRGB", rec709Primaries, TransferCurve::linear());
    }
    return nullptr;
}

}  // namespace

ColorSpace::ColorSpace(std::unique_ptr<Profile> profile) : profile_(std::move(profile)) {}
// Defined here because destroying the unique_ptr needs the complete Profile, which the header only
// declares.
ColorSpace::~ColorSpace() = default;

ColorSpacePtr ColorSpace::named(NamedSpace space) {
    // The first call makes all six, and the language lets one thread do it while others wait. The
    // size and the loop bound have to match the enumerators, which are used as indices. Nothing
    // that makeNamed reaches may call named(), since entering this initialisation again is
    // undefined.
    static const std::array<ColorSpacePtr, 6> spaces = [] {
        std::array<ColorSpacePtr, 6> made;
        for (int i = 0; i < 6; ++i) made[std::size_t(i)] = makeNamed(NamedSpace(i));
        return made;
    }();
    return spaces[std::size_t(space)];
}

ColorSpacePtr ColorSpace::fromPrimaries(const std::string& name, const Primaries& primaries,
                                        const TransferCurve& curve) {
    installLcmsErrorHandler();
    std::vector<std::uint8_t> bytes = buildProfile(name, primaries, curve);
    // Reading the bytes back gives a space whose matrix and curves are those of its iccData, just
    // as for an embedded profile.
    return bytes.empty() ? nullptr : fromICC(bytes.data(), bytes.size());
}

ColorSpacePtr ColorSpace::fromICC(const void* data, std::size_t size) {
    installLcmsErrorHandler();
    // An ICC profile has a 128-byte header and a 4-byte tag count, so anything shorter cannot be
    // one. The upper limit is what the library's 32-bit size can hold.
    if (data == nullptr || size < 132 || size > 0xFFFFFFFFu) return nullptr;
    cmsHPROFILE handle = cmsOpenProfileFromMem(data, cmsUInt32Number(size));
    if (handle == nullptr) return nullptr;
    auto profile = std::make_unique<Profile>();
    // From here the Profile owns the handle, and every early return below closes it.
    profile->handle = handle;
    cmsProfileClassSignature deviceClass = cmsGetDeviceClass(handle);
    // Device links, abstract profiles and named-colour profiles do not describe the pixels of a
    // file.
    if (deviceClass != cmsSigInputClass && deviceClass != cmsSigDisplayClass && deviceClass != cmsSigOutputClass &&
        deviceClass != cmsSigColorSpaceClass) {
        return nullptr;
    }
    if (cmsGetPCS(handle) != cmsSigXYZData && cmsGetPCS(handle) != cmsSigLabData) return nullptr;
    profile->model = modelOf(cmsGetColorSpace(handle));
    if (profile->model == ColorModel::other) return nullptr;
    // Tables for one intent only (often just A2B0) serve every intent.
    if (!cmsIsIntentSupported(handle, INTENT_RELATIVE_COLORIMETRIC, LCMS_USED_AS_INPUT) &&
        !cmsIsIntentSupported(handle, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)) {
        return nullptr;
    }
    profile->name = description(handle);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    profile->icc.assign(bytes, bytes + size);
    profile->matrixShaper = readMatrixShaper(*profile);
    // Drops curves left over from a reading that stopped halfway.
    if (!profile->matrixShaper) profile->curves = {};
    return std::make_shared<const ColorSpace>(std::move(profile));
}

const std::string& ColorSpace::name() const { return profile_->name; }
ColorModel ColorSpace::model() const { return profile_->model; }
const std::vector<std::uint8_t>& ColorSpace::iccData() const { return profile_->icc; }
bool ColorSpace::isMatrixShaper() const { return profile_->matrixShaper; }

bool ColorSpace::isEquivalent(const ColorSpace& other) const {
    // Identical bytes settle it at once. For profiles without a matrix and curves this is the only
    // way to be equivalent, because their tables are not compared.
    if (this == &other || profile_->icc == other.profile_->icc) return true;
    const Profile& a = *profile_;
    const Profile& b = *other.profile_;
    if (!a.matrixShaper || !b.matrixShaper || a.model != b.model) return false;
    if (a.model == ColorModel::rgb && !a.toXYZ.nearlyEquals(b.toXYZ, 2e-4)) return false;
    // A grey space has a curve in the first slot only; comparing the others would evaluate null
    // curves.
    int channels = a.model == ColorModel::gray ? 1 : 3;
    for (int c = 0; c < channels; ++c) {
        if (!curvesAgree(a.curves[std::size_t(c)], b.curves[std::size_t(c)])) return false;
    }
    return true;
}

std::shared_ptr<const imaging::PixelTransform> ColorSpace::toWorkingSpace() const {
    Profile& p = *profile_;
    // Callers arriving during the first build wait for it and then read the same pointer. If the
    // build throws, the flag stays unset and the next call tries again.
    std::call_once(p.toWorkingOnce, [&] {
        const Profile& working = workingSpace()->profile();
        if (p.matrixShaper && p.model == ColorModel::gray) {
            p.toWorking = std::make_shared<GrayToWorking>(curveTables(p.curves, false)[0]);
        } else if (p.matrixShaper && working.matrixShaper) {
            // Linear device RGB goes to XYZ by this space's matrix and on by the inverse of the
            // working one. Both matrices refer to D50, so no white point adaptation is needed
            // between them.
            Matrix3 matrix = working.toXYZ.inverted().multiplied(p.toXYZ);
            p.toWorking = std::make_shared<MatrixShaperToWorking>(curveTables(p.curves, false), matrix);
        } else if (p.model == ColorModel::rgb || p.model == ColorModel::gray) {
            // RGB and grey profiles with lookup tables. CMYK and Lab match no branch and leave the
            // pointer empty.
            p.toWorking = LcmsTransform::make(p.handle, p.model == ColorModel::gray, working.handle, false);
        }
    });
    return p.toWorking;
}

std::shared_ptr<const imaging::PixelTransform> ColorSpace::fromWorkingSpace() const {
    Profile& p = *profile_;
    std::call_once(p.fromWorkingOnce, [&] {
        const Profile& working = workingSpace()->profile();
        if (p.matrixShaper && p.model == ColorModel::gray) {
            // Grey is the luminance of the working colour.
            const Matrix3& w = working.toXYZ;
            Matrix3 luminance;
            // The middle row of the working matrix holds the Y of each primary, about 0.222, 0.717
            // and 0.061. White (1, 1, 1) thus gives 1 and pure green about 0.717. Three equal rows
            // put the same grey into all three channels.
            for (int c = 0; c < 3; ++c) luminance.m[0][c] = luminance.m[1][c] = luminance.m[2][c] = w.m[1][c];
            p.fromWorking = std::make_shared<WorkingToMatrixShaper>(curveTables(p.curves, true), luminance);
        } else if (p.matrixShaper && working.matrixShaper) {
            // The reverse of the matrix in toWorkingSpace; the inverted curve tables then encode
            // linear light for this space.
            Matrix3 matrix = p.toXYZ.inverted().multiplied(working.toXYZ);
            p.fromWorking = std::make_shared<WorkingToMatrixShaper>(curveTables(p.curves, true), matrix);
        } else if (p.model == ColorModel::rgb || p.model == ColorModel::gray) {
            p.fromWorking = LcmsTransform::make(working.handle, false, p.handle, p.model == ColorModel::gray);
        }
    });
    return p.fromWorking;
}

void convertCMYKToSRGB(const ColorSpace* profile, const std::uint8_t* cmyk, bool inverted, std::uint8_t* rgb,
                       std::size_t pixels) {
    if (profile != nullptr && profile->model() == ColorModel::cmyk) {
        // The transform lives for this call only. If it cannot be created, the pixels fall through
        // to the plain formula below, as they do without a CMYK profile.
        cmsHTRANSFORM transform =
            cmsCreateTransform(profile->profile().handle, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8,
                               ColorSpace::sRGB()->profile().handle, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
        if (transform != nullptr) {
            // Chunks keep each count within the library's 32-bit parameter: 2,500,000 pixels go as
            // 1,048,576 twice and then 402,848.
            constexpr std::size_t kChunk = 1 << 20;
            for (std::size_t start = 0; start < pixels; start += kChunk) {
                std::size_t count = std::min(kChunk, pixels - start);
                cmsDoTransform(transform, cmyk + start * 4, rgb + start * 3, cmsUInt32Number(count));
            }
            cmsDeleteTransform(transform);
            return;
        }
    }
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = cmyk + i * 4;
        // Inverted samples already hold the complement, 255 for no ink; the others are turned
        // round so that both cases share the formula.
        int c = inverted ? p[0] : 255 - p[0];
        int m = inverted ? p[1] : 255 - p[1];
        int y = inverted ? p[2] : 255 - p[2];
        int k = inverted ? p[3] : 255 - p[3];
        // With the complement taken, each channel is (1 − C)(1 − K).
        rgb[i * 3 + 0] = std::uint8_t((c * k + 127) / 255);
        // Adding 127 rounds to the nearest value: 200 and 200 give 40127 / 255 = 157, where plain
        // division would give 156. The largest product, 255 × 255, still gives 255, so the result
        // fits a byte.
        rgb[i * 3 + 1] = std::uint8_t((m * k + 127) / 255);
        rgb[i * 3 + 2] = std::uint8_t((y * k + 127) / 255);
    }
}

}  // namespace zr::color
