#pragma once
// A fixture portrait analysed on the fixture engine, at the pinned working size.
#include <filesystem>
#include <memory>

#include "analysis/PhotoAnalysis.h"
#include "engine/DavurodEngine.h"
#include "engine/loading/LoadedImage.h"
#include "support/FixtureEngine.h"

namespace zr::engine::test {

struct AnalysedFixture {
    std::shared_ptr<DavurodEngine> engine = makeFixtureEngine();
    analysis::PhotoAnalysis analysis;
};

// `file` of tests/fixtures/portraits; tests keep it in a static, since analysis is their slowest step.
inline AnalysedFixture analyseFixture(const char* file) {
    AnalysedFixture p;
    p.analysis = analysis::PhotoAnalysis::init(
        LoadedImage::load(std::filesystem::path(ZR_TEST_FIXTURES) / "portraits" / file), *p.engine, 1);
    return p;
}

}  // namespace zr::engine::test
