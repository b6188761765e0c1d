// One run through the real retouch core: three small portraits and a broken file in a
// temporary folder, the fixture engine, the worker's own lanes; the results read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

#include "support/BatchControllerFixture.h"
#include "engine/loading/LoadedImage.h"
#include "support/FixtureEngine.h"

namespace zr::batch::test {
namespace {

using Kind = workspace::PhotoItem::Status::Kind;

class BatchRealCoreTest : public BatchControllerFixture {};

TEST_F(BatchRealCoreTest, ARunWritesEveryReadablePhotographAndFailsTheBrokenOne) {
    const auto portraits = std::filesystem::path(ZR_TEST_FIXTURES) / "portraits";
    std::vector<std::filesystem::path> files;
    for (const char* name : {"astronaut.png", "camera.png", "grace_hopper.jpg"}) {
        files.push_back(folder.path() / name);
        std::filesystem::copy_file(portraits / name, files.back());
    }
    const auto broken = folder.path() / "broken.jpg";
    std::ofstream(broken, std::ios::binary) << "\xFF\xD8\xFF\xE0 not a picture";
    files.push_back(broken);
    // A file of random bytes and an empty one fail with the loader's reason too.
    const auto noise = folder.path() / "noise.jpg", empty = folder.path() / "empty.jpg";
    {
        std::ofstream out(noise, std::ios::binary);
        std::uint32_t state = 2463534242u;
        for (int i = 0; i < 2048; ++i) {
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            out.put(char(state & 0xFF));
        }
    }
    std::ofstream(empty, std::ios::binary).flush();
    files.push_back(noise);
    files.push_back(empty);
    const std::vector<std::filesystem::path> unusable{broken, noise, empty};

    DavurodBatchEngine core(engine::test::makeFixtureEngine(), "");
    make();
    addAndSettle(files);
    ASSERT_EQ(model->photos().size(), 6u);
    BatchServices s = batchServices();
    s.engine = &core;
    s.makeLane = nullptr;  // the workers' own work queues
    controller = std::make_unique<BatchController>(model.get(), s);

    controller->start();
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return controller->phase() == BatchController::Phase::finished; },
                                             std::chrono::minutes(5)));

    EXPECT_EQ(controller->completed(), 3);
    EXPECT_EQ(controller->failed(), 3);
    for (const auto& photo : model->photos()) {
        SCOPED_TRACE(photo.url.filename().string());
        if (std::find(unusable.begin(), unusable.end(), photo.url) != unusable.end()) {
            ASSERT_EQ(photo.status.kind(), Kind::failed);
            EXPECT_EQ(photo.status.message(),
                      "Не удалось открыть «" + photo.url.filename().string() + "». Файл повреждён или это не фото");
            continue;
        }
        ASSERT_EQ(photo.status.kind(), Kind::done);
        const auto output = photo.status.output();
        EXPECT_EQ(output.parent_path(), folder.path());
        EXPECT_EQ(output.stem().string(), photo.url.stem().string() + " Zorvika");
        EXPECT_EQ(output.extension(), photo.url.extension());
        const auto source = engine::LoadedImage::load(photo.url);
        const auto written = engine::LoadedImage::load(output);
        EXPECT_EQ(written.pixelSize, source.pixelSize);
    }
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(model->notice()->text, "Готово: 3 из 6");
    EXPECT_EQ(model->notice()->tone, workspace::Notice::Tone::warning);
    EXPECT_FALSE(gate.isHeld());
}

}  // namespace
}  // namespace zr::batch::test
