// The program's own engine: every core kernel has a body, so the engine is made for real, and
// its correction features start switched on where their kernels are written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/routes/DegradableFeature.h"
#include "kernels/KernelRegistry.h"
#include "kernels/KernelSignature.h"
#include "support/LogCapture.h"

namespace zr::engine {
namespace {

using test::LogCapture;

bool hasBody(std::string_view name) { return kernels::KernelRegistry::builtIn().find(name) != nullptr; }

TEST(ProgramEngine, EveryCoreKernelHasABodyAndTheEngineIsMade) {
    std::vector<std::string> coreWithoutBody;
    for (const auto& row : kernels::KernelSignature::table()) {
        if (isCoreKernel(row.name) && !hasBody(row.name)) coreWithoutBody.emplace_back(row.name);
    }
    EXPECT_EQ(coreWithoutBody, std::vector<std::string>{});

    LogCapture log;
    const auto engine = DavurodEngine::makeShared();
    ASSERT_TRUE(engine);
    for (const auto& line : log.lines()) EXPECT_EQ(line.rfind("engine unavailable", 0), std::string::npos) << line;
    EXPECT_TRUE(engine->degradation().brokenCore.empty());
}

TEST(ProgramEngine, FeaturesWithTheirKernelsWrittenStartSwitchedOn) {
    const auto engine = DavurodEngine::makeShared();
    ASSERT_TRUE(engine);
    const auto& disabled = engine->degradation().disabled;
    for (DegradableFeature feature : allDegradableFeatures) {
        bool written = true;
        for (auto name : featureKernels(feature)) written = written && hasBody(name);
        // A feature whose kernels are all written starts on; one still missing a body starts off.
        EXPECT_EQ(disabled.count(feature) == 0, written) << rawValue(feature);
    }
    // Written so far and so switched on: the lesion field, powder, mattify, dodge and burn, skin
    // tone, the dithering and the looks. (Halo, evenness, volume, fabric and backdrop follow as
    // their kernels are written; the loop above holds them to the same rule.)
    for (DegradableFeature feature :
         {DegradableFeature::field, DegradableFeature::powder, DegradableFeature::mattify, DegradableFeature::dodgeBurn,
          DegradableFeature::skinTone, DegradableFeature::dither, DegradableFeature::look}) {
        EXPECT_EQ(disabled.count(feature), 0u) << rawValue(feature);
    }
}

// The failure that kept the engine from being made stays readable, with its user text, until an
// engine is made again.
TEST(ProgramEngine, TheErrorThatKeptTheEngineFromBeingMadeIsKeptUntilOneIsMade) {
    LogCapture log;
    EXPECT_FALSE(DavurodEngine::makeShared(nullptr));
    ASSERT_TRUE(DavurodEngine::unavailableError());
    EXPECT_EQ(DavurodEngine::unavailableMessage(), EngineError::kernelLibraryMissing().userMessage());
    EXPECT_FALSE(DavurodEngine::unavailableMessage().empty());
    bool logged = false;
    for (const auto& line : log.lines()) logged = logged || line.rfind("engine unavailable", 0) == 0;
    EXPECT_TRUE(logged);

    ASSERT_TRUE(DavurodEngine::makeShared());
    EXPECT_FALSE(DavurodEngine::unavailableError());
    EXPECT_EQ(DavurodEngine::unavailableMessage(), "");
}

}  // namespace
}  // namespace zr::engine
