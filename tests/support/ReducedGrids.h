#pragma once
// The correction build with reduced grids against the same build at working size: both composed
// at working size from the same photograph, the colour difference over skin (CIE 1976 ΔE) and
// whether the heal decisions agree. Shared by the tolerance test and the field benchmark.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "analysis/PhotoAnalysis.h"
#include "compose/ComposePass.h"
#include "corrections/CorrectionBuilder.h"
#include "engine/DavurodEngine.h"
#include "engine/ImageOps.h"
#include "settings/DavurodSettings.h"

namespace zr::testing_support {

struct GridComparison {
    double meanDeltaE = 0;  // over pixels of skin probability above one half
    double deltaE999 = 0;   // its 99.9th percentile
    std::size_t skinPixels = 0;
    std::size_t decisions = 0;  // of the build at working size
    bool decisionsSame = false;
    std::string difference;  // the first disagreement, empty when none
};

// Decisions agree when there are as many, and, both sorted by position, each pair has the same
// kind and outcome and centres within one working pixel.
inline std::string decisionDifference(std::vector<corrections::HealDecision> a,
                                      std::vector<corrections::HealDecision> b, double width, double height) {
    if (a.size() != b.size())
        return std::to_string(a.size()) + " decisions at working size, " + std::to_string(b.size()) + " reduced";
    auto byPosition = [](const corrections::HealDecision& p, const corrections::HealDecision& q) {
        return p.y != q.y ? p.y < q.y : p.x < q.x;
    };
    std::sort(a.begin(), a.end(), byPosition);
    std::sort(b.begin(), b.end(), byPosition);
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double dx = (a[i].x - b[i].x) * width, dy = (a[i].y - b[i].y) * height;
        if (a[i].kind != b[i].kind || a[i].outcome != b[i].outcome || std::hypot(dx, dy) > 1.0)
            return "decision " + std::to_string(i) + " at (" + std::to_string(a[i].x * width) + ", " +
                   std::to_string(a[i].y * height) + ") moved " + std::to_string(std::hypot(dx, dy)) +
                   " px or changed its kind or outcome";
    }
    return {};
}

// source: the analysed photograph at full size.
inline GridComparison compareReducedGrids(const std::shared_ptr<const engine::DavurodEngine>& engine,
                                          const imaging::Image& source, const analysis::PhotoAnalysis& analysis,
                                          const settings::DavurodSettings& settings) {
    const double w = analysis.workSize.width, h = analysis.workSize.height;
    const imaging::Rect W(0, 0, w, h);
    const imaging::Image workSource =
        engine->materialize(engine::ImageOps::resize(source, w, h), imaging::PixelFormat::RGBA32F, true);
    const engine::ImageOps ops(*engine);
    auto composed = [&](bool reduced, std::vector<corrections::HealDecision>& decisions) {
        corrections::CorrectionBuilder builder(engine, analysis);
        builder.setReducedGrids(reduced);
        const corrections::WorkCorrections layers = builder.build(settings, false);
        decisions = layers.decisions;
        const imaging::Image out = compose::composeCorrections(workSource, std::nullopt, analysis, layers, settings,
                                                               *engine, analysis.workScale);
        return engine->readFloatRegions({{ops.toLab(out.cropped(W)), W}}).at(0);
    };
    std::vector<corrections::HealDecision> fullDecisions, reducedDecisions;
    const std::vector<float> full = composed(false, fullDecisions);
    const std::vector<float> reduced = composed(true, reducedDecisions);
    const std::vector<float> maps = engine->readFloatRegions({{analysis.maps, W}}).at(0);

    GridComparison c;
    std::vector<double> deltas;
    for (std::size_t i = 0; 4 * i + 3 < full.size() && 4 * i + 3 < reduced.size() && 4 * i < maps.size(); ++i) {
        if (!(maps[4 * i] > 0.5f)) continue;
        const double dL = 100.0 * (full[4 * i] - reduced[4 * i]);
        const double da = 255.0 * (full[4 * i + 1] - reduced[4 * i + 1]);
        const double db = 255.0 * (full[4 * i + 2] - reduced[4 * i + 2]);
        deltas.push_back(std::sqrt(dL * dL + da * da + db * db));
    }
    c.skinPixels = deltas.size();
    if (!deltas.empty()) {
        double sum = 0;
        for (double d : deltas) sum += d;
        c.meanDeltaE = sum / double(deltas.size());
        const std::size_t k = std::min(deltas.size() - 1, std::size_t(0.999 * double(deltas.size())));
        std::nth_element(deltas.begin(), deltas.begin() + std::ptrdiff_t(k), deltas.end());
        c.deltaE999 = deltas[k];
    }
    c.decisions = fullDecisions.size();
    c.difference = decisionDifference(fullDecisions, reducedDecisions, w, h);
    c.decisionsSame = c.difference.empty();
    return c;
}

}  // namespace zr::testing_support
