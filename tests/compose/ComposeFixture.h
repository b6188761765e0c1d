#pragma once
// Shared by the compose tests: analysed fixture portraits (each analysed once per process on
// the pinned fixture engine), correction layers made by hand, renders read back as linear RGBA,
// CIELab of those pixels, and before/after pictures for a person to look at.
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/PhotoAnalysis.h"
#include "corrections/WorkCorrections.h"
#include "engine/DavurodEngine.h"
#include "engine/loading/LoadedImage.h"
#include "platform/imaging/Image.h"

namespace zr::compose::test {

struct Portrait {
    engine::LoadedImage loaded;
    analysis::PhotoAnalysis analysis;
    int width = 0, height = 0;
    std::vector<float> pixels;  // linear RGBA, rows from the top
};

// The fixture engine shared by the fixture tests.
const engine::DavurodEngine& fixtureEngine();
// The portrait under tests/fixtures/portraits, loaded and analysed once.
const Portrait& portrait(const std::string& name);
// The same photograph made grey, with a film's grain (2.5 L* RMS per pixel), analysed once.
const Portrait& greyPortrait(const std::string& name);

// Every layer transparent over the working rectangle, the skin weight from the analysis and no
// powder layer; regions clear.
corrections::WorkCorrections clearCorrections(const analysis::PhotoAnalysis& analysis);
// The regions the builder packs (sclera, iris, teeth, backdrop), from the analysis and the given
// backdrop mask (clear when empty).
imaging::Image regionsOf(const analysis::PhotoAnalysis& analysis, const imaging::Image& backdropMask = {});

// Renders the image over (0, 0, width, height) as exports do (float intermediates): linear
// RGBA, rows from the top.
std::vector<float> render(const imaging::Image& image, int width, int height);
imaging::Image imageOf(const std::vector<float>& rgba, int width, int height);

// CIELab (D65; L* 0 … 100) of a linear RGB pixel.
std::array<double, 3> labOf(const float* rgb);
// Linear RGB of a CIELab colour.
void rgbOf(const std::array<double, 3>& lab, float* rgb);
double deltaE(const float* first, const float* second);
// The analysis image's pixels over the working rectangle, rows from the top.
std::vector<float> workPixels(const imaging::Image& image, const analysis::PhotoAnalysis& analysis);
// An opaque grey image (v, v, v, 1) of working-resolution values, rows from the top.
imaging::Image workImage(const std::vector<float>& values, const analysis::PhotoAnalysis& analysis);

// Writes before and after side by side for the crop (x, y, w, h; rows from the top) under
// the build folder's overlays/compose, scaled up by `zoom`.
void saveBeforeAfter(const std::vector<float>& before, const std::vector<float>& after, int width, int x, int y, int w,
                     int h, int zoom, const std::string& name);

// The working-resolution value (rows from the top) under a full-size pixel (rows from the top).
float workValue(const std::vector<float>& work, const analysis::PhotoAnalysis& analysis, int channel, int x, int y);

}  // namespace zr::compose::test
