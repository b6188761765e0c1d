// `process` of a real portrait, at the working size it picks, writes the same pixels, within
// one level of 255, whether the image layer fuses and narrows its intermediates (as it runs) or
// stores every intermediate whole as floats (its plain path, how it evaluated before either).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "SessionTestSupport.h"
#include "engine/loading/ImageDecoder.h"
#include "platform/imaging/Context.h"
#include "session/DavurodSession.h"
#include "support/FixtureEngine.h"

namespace zr::session {
namespace {

const std::filesystem::path kPortraits = std::filesystem::path(ZR_TEST_FIXTURES) / "portraits";

// Restores both switches however the test ends.
struct LayerPaths {
    LayerPaths(bool fused, bool narrow) {
        imaging::setTileFusionEnabled(fused);
        imaging::setNarrowStorageEnabled(narrow);
    }
    ~LayerPaths() {
        imaging::setTileFusionEnabled(true);
        imaging::setNarrowStorageEnabled(true);
    }
};

engine::DecodedImage decodePng(const std::filesystem::path& path) {
    auto decoder = engine::makePngDecoder(path);
    decoder->readHeader();
    return decoder->decode();
}

TEST(ProcessOutput, FusedAndNarrowPathsWriteThePlainPathsPixels) {
    auto engine = engine::test::makeFixtureEngine();
    test::FakeLooks looks;
    test::TempFolder folder;
    const auto source = folder / "astronaut_2048.jpg";
    std::filesystem::copy_file(kPortraits / "astronaut_2048.jpg", source);
    engine::ExportOptions png;
    png.format = engine::ExportFormat::png;

    // As `process` runs: automatic settings (the measurement build), then the export's build.
    auto processTo = [&](const std::filesystem::path& out, bool fused, bool narrow) {
        LayerPaths paths(fused, narrow);
        engine->clearCaches();
        const auto session = DavurodSession::open(source, engine, looks);
        ASSERT_TRUE(session->exportTo(session->autoSettingsWithRecovery(), out, png).written);
    };
    processTo(folder / "as-run.png", true, true);
    processTo(folder / "plain.png", false, false);

    const engine::DecodedImage asRun = decodePng(folder / "as-run.png");
    const engine::DecodedImage plain = decodePng(folder / "plain.png");
    ASSERT_EQ(asRun.width, plain.width);
    ASSERT_EQ(asRun.height, plain.height);
    ASSERT_EQ(asRun.depth, 8);
    ASSERT_EQ(asRun.rowBytes, plain.rowBytes);
    int largest = 0;
    for (std::size_t i = 0; i < asRun.rowBytes * std::size_t(asRun.height); ++i)
        largest = std::max(largest, std::abs(int(asRun.pixels[i]) - int(plain.pixels[i])));
    EXPECT_LE(largest, 1) << "levels of 255";
}

}  // namespace
}  // namespace zr::session
