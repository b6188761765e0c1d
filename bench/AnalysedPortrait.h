#pragma once
// Where the correction benchmarks start: an engine with the program's kernel bodies and the
// analysis of the floor's portrait, the face models loaded, all made once outside the timing.
#include <memory>

#include "FloorPortrait.h"
#include "analysis/FaceDetection.h"
#include "analysis/PhotoAnalysis.h"
#include "engine/DavurodEngine.h"
#include "engine/loading/LoadedImage.h"
#include "support/TestKernelSource.h"

namespace zr::bench {

inline void analysePortrait(std::shared_ptr<engine::DavurodEngine>& engine, analysis::PhotoAnalysis& analysis) {
    engine =
        std::make_shared<engine::DavurodEngine>(engine::test::makeTestKernelSource({}, engine::test::builtInBodies()));
    const auto loaded = engine::LoadedImage::load(portrait());
    analysis::prepareFaceDetection();
    analysis = analysis::PhotoAnalysis::init(loaded, *engine, 1);
}

}  // namespace zr::bench
