#pragma once
// Everything the retouching learns about one photograph before any correction: the faces and
// the person, the working resolution, the photograph in Lab at that resolution, the face
// masks, the skin model and the packed mask images, and a few photo-wide measures. Made once
// per photograph (again at a smaller factor after GPU trouble) and never changed after.
//
// Every image has the extent (0, 0, workW, workH), working pixels, origin at the lower left,
// y up. Packed images:
//   maps  = (skin probability, face zone, under-eye, person guide)
//   zones = (exclusion, mouth, head zone, normalised texture energy)
//   eyes  = (sclera, iris, teeth probability, face shrink)
#include <vector>

#include "analysis/FaceGeometry.h"
#include "analysis/SkinModel.h"
#include "engine/loading/LoadedImage.h"
#include "platform/imaging/Image.h"

namespace zr::engine {
class DavurodEngine;
}
namespace zr::vision {
class FaceDetector;
}

namespace zr::analysis {

struct PhotoAnalysis {
    using Size = engine::LoadedImage::Size;

    Size fullSize;         // the source's pixels
    Size workSize;         // whole pixels, each side at least 16
    double workScale = 1;  // workW / full width
    double faceScale = 0;  // working width of the widest face, or the faceless fallbacks
    double textureSigma = 0.8;
    std::vector<FaceGeometry> faces;      // full-resolution pixels, widest first
    std::vector<FaceGeometry> workFaces;  // the same in working pixels
    imaging::Image lab;                   // RGBA16F: L 0 … 1, a, b
    imaging::Image maps;                  // RGBA16F, see above
    imaging::Image zones;                 // RGBA16F
    imaging::Image eyes;                  // RGBA16F
    SkinModel skin;
    bool hasPerson = false;       // a person matte was found
    float mouthLightness = 0.6f;  // mean L in the mouth opening
    float textureRMS = 0.002f;    // skin texture, at least 0.002
    bool skinFrame = false;       // no face, and the frame is filled with skin
    bool monochrome = false;
    float filmGrain = 0;  // 0 … 0.8, monochrome photographs only

    // Analyses the photograph. factor below 1 shrinks the working area by that factor (0.7 and
    // 0.5 after GPU trouble); 1 or more leaves it. Throws the errors of materialisation, of
    // read-backs and of the skin-frame test; a kernel that fails gives its empty image and the
    // analysis goes on. Face detection never throws.
    static PhotoAnalysis init(const engine::LoadedImage& loaded, const engine::DavurodEngine& engine, double factor);
    // The same with a detector of the caller's.
    static PhotoAnalysis init(const engine::LoadedImage& loaded, const engine::DavurodEngine& engine, double factor,
                              vision::FaceDetector& detector);

    bool hasFaces() const { return !workFaces.empty(); }
};

// ---- The size rules, apart so that they can be checked on their own.

// The scale the faces or the frame ask for, at most 1: 900 / the widest face's width; for a
// skin frame 900 / (1.1 × long side); otherwise 2600 / long side.
double analysisScaleTarget(double widestFaceWidth, bool skinFrame, double longSide);

struct WorkResolution {
    double width = 0;  // max(16, nint(W × s))
    double height = 0;
    double scale = 0;  // s
    friend bool operator==(const WorkResolution&, const WorkResolution&) = default;
};
// s = min(√(budget / (W × H)), target), × √factor when factor < 1, then at least
// min(640 / long side, 1); sides rounded half away from zero, at least 16.
WorkResolution workResolution(double width, double height, double target, double budgetPixels, double factor);
// The working resolution of the photograph at `photograph` pixels, worked out from an analysis
// of a reduced copy of it (its widest face scaled up): at factor 1 and the engine's budget, what
// the photograph's own analysis chooses.
WorkResolution photographWorkResolution(const PhotoAnalysis& reduced, PhotoAnalysis::Size photograph,
                                        const engine::DavurodEngine& engine);

// The working width of the widest face; without faces 1.1 × long side × workScale for a skin
// frame, else 0.3 × the shorter working side.
double analysisFaceScale(const std::vector<FaceGeometry>& workFaces, bool skinFrame, double longSide, double workScale,
                         double workWidth, double workHeight);
// max(faceScale / 430, 0.8)
double textureSigmaFor(double faceScale);

// ---- The measures, from the GPU means they are taken from.

// mean L over mean mouth weight when that exceeds 0.00001, else 0.6.
float mouthLightnessFrom(float weightedL, float weight);
// 1.25 × mean energy over mean skin weight when that exceeds 0.00001 (else 0.01), at least 0.002.
float textureRMSFrom(float weightedEnergy, float weight);

struct LookMeasures {
    float chroma = 0;   // √ mean chroma²
    float outside = 0;  // mean texture energy of the frame
    bool monochrome = false;
    float filmGrain = 0;
};
// monochrome: chroma < 0.012; grain 0.8 × clamp((outside − 0.004) / 0.012, 0, 1) then, else 0.
LookMeasures lookMeasuresFrom(float meanEnergy, float meanChromaSquared);

}  // namespace zr::analysis
