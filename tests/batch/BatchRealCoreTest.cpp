// One run through the real retouch core: three small portraits and a broken file in a
// temporary folder, the fixture engine, the worker's own lanes; the results read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/BatchControllerFixture.h"
#include "engine/loading/LoadedImage.h"
#include "support/FixtureEngine.h"
#include "support/SharedFolder.h"

namespace zr::batch::test {
namespace {

using Kind = workspace::PhotoItem::Status::Kind;

// The fixture brings the folder, model, gate and controller. Both tests change only the engine and
// the lanes, so the code that runs the batch is the same as under fake jobs.
class BatchRealCoreTest : public BatchControllerFixture {};

TEST_F(BatchRealCoreTest, ARunWritesEveryReadablePhotographAndFailsTheBrokenOne) {
    const auto portraits = std::filesystem::path(ZR_TEST_FIXTURES) / "portraits";
    std::vector<std::filesystem::path> files;
    for (const char* name : {"astronaut.png", "camera.png", "grace_hopper.jpg"}) {
        files.push_back(folder.path() / name);
        std::filesystem::copy_file(portraits / name, files.back());
    }
    const auto broken = folder.path() / "broken.jpg";
    // The leading bytes are a JPEG's start-of-image and APP0 markers, so name and signature both
    // say JPEG while no image data follows. The space after \xE0 also ends the hex escape. The
    // stream is a temporary, closed at the end of the statement, so the file is complete before
    // the run reads it.
    std::ofstream(broken, std::ios::binary) << "\xFF\xD8\xFF\xE0 not a picture";
    files.push_back(broken);
    // A file of random bytes and an empty one fail with the loader's reason too.
    const auto noise = folder.path() / "noise.jpg", empty = folder.path() / "empty.jpg";
    {
        // The inner block closes the stream, which flushes the 2048 bytes to disk before the file
        // is added.
        std::ofstream out(noise, std::ios::binary);
        // A fixed start value gives the same bytes on every run, so a failure can be repeated. It
        // must not be zero, because shifts and xors of zero stay zero.
        std::uint32_t state = 2463534242u;
        for (int i = 0; i < 2048; ++i) {
            // The comma operator works from left to right, so each shift takes the state left by
            // the one before it.
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            out.put(char(state & 0xFF));
        }
    }
    // Opening the stream is what creates the file; there is nothing to flush, so its size stays
    // zero.
    std::ofstream(empty, std::ios::binary).flush();
    files.push_back(noise);
    files.push_back(empty);
    // Looked up by photo.url below, so these must be the same paths that went into files.
    const std::vector<std::filesystem::path> unusable{broken, noise, empty};

    DavurodBatchEngine core(engine::test::makeFixtureEngine(), "");
    make();
    addAndSettle(files);
    // Unreadable files are accepted into the model as well: 3 portraits and 3 unusable files make
    // 6. They fail later, in the run itself.
    ASSERT_EQ(model->photos().size(), 6u);
    BatchServices s = batchServices();
    s.engine = &core;
    s.makeLane = nullptr;  // the workers' own work queues
    controller = std::make_unique<BatchController>(model.get(), s);

    controller->start();
    // The wait keeps handling events while it polls the phase. Five minutes is a ceiling for slow
    // machines, not an expected duration.
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return controller->phase() == BatchController::Phase::finished; },
                                             std::chrono::minutes(5)));

    EXPECT_EQ(controller->completed(), 3);
    EXPECT_EQ(controller->failed(), 3);
    for (const auto& photo : model->photos()) {
        SCOPED_TRACE(photo.url.filename().string());
        if (std::find(unusable.begin(), unusable.end(), photo.url) != unusable.end()) {
            // An assertion that stops the test, because the message read next belongs to a failed
            // status.
            ASSERT_EQ(photo.status.kind(), Kind::failed);
            EXPECT_EQ(photo.status.message(),
                      "Не удалось открыть «" + photo.url.filename().string() + "». Файл повреждён или это не фото");
            continue;
        }
        // Checked before output() is read, since the path goes with a finished photograph.
        ASSERT_EQ(photo.status.kind(), Kind::done);
        const auto output = photo.status.output();
        EXPECT_EQ(output.parent_path(), folder.path());
        // The result lies beside its source with a suffix on the stem and the same extension:
        // astronaut.png gives "astronaut Zorvika.png".
        EXPECT_EQ(output.stem().string(), photo.url.stem().string() + " Zorvika");
        EXPECT_EQ(output.extension(), photo.url.extension());
        const auto source = engine::LoadedImage::load(photo.url);
        // Loading the result again shows that it is a whole, readable image and not merely a file
        // of the right name.
        const auto written = engine::LoadedImage::load(output);
        EXPECT_EQ(written.pixelSize, source.pixelSize);
    }
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(model->notice()->text, "Готово: 3 из 6");
    // Three photographs were written, yet the three failures are enough to make the closing notice
    // a warning.
    EXPECT_EQ(model->notice()->tone, workspace::Notice::Tone::warning);
    EXPECT_FALSE(gate.isHeld());
}

// The real core, with another user's link planted at a job's output name once the run has
// chosen it and just before the job writes (by the source's file name).
class PlantingBatchEngine final : public BatchEngine {
public:
    // The core is kept by reference and must outlive this object. The plants map a source's file
    // name to the path its link will point at.
    PlantingBatchEngine(DavurodBatchEngine& core, std::map<std::string, std::filesystem::path> plants)
        : core_(core), plants_(std::move(plants)) {}
    // Turns false once a link could not be made and stays so. The test reads it after the run and
    // then skips its checks.
    bool planted = true;

    bool isAvailable() const override { return core_.isAvailable(); }
    std::string unavailableReason() const override { return core_.unavailableReason(); }
    engine::ExportResult runJob(const BatchJob& job) override {
        const auto plant = plants_.find(job.source.filename().string());
        // The link is made before the core gets the job, so a name that was free when the run
        // chose it is taken when the core writes. Sources not in the map go straight through, and
        // a failed planting still lets the job run.
        if (plant != plants_.end() && !zr::test::plantLink(plant->second, job.destination)) planted = false;
        return core_.runJob(job);
    }
    std::optional<engine::ExportFormat> inPlaceFormat(const std::filesystem::path& file) override {
        return core_.inPlaceFormat(file);
    }
    void clearCaches() override { core_.clearCaches(); }
    bool isMemoryFailure(const std::exception_ptr& error) override { return core_.isMemoryFailure(error); }
    session::BatchWeight heaviestWeight(const std::vector<std::filesystem::path>& files) override {
        return core_.heaviestWeight(files);
    }
    int parallelism(bool throttled, int parallelOption, session::BatchWeight heaviest) override {
        return core_.parallelism(throttled, parallelOption, heaviest);
    }

private:
    DavurodBatchEngine& core_;
    // Constant after construction, so workers can look names up at the same time without a lock.
    const std::map<std::string, std::filesystem::path> plants_;
};

// A run beside photographs in a shared folder (sticky, writable by everyone) where another user
// plants links at the outputs' names while it runs: those photographs fail naming the link, the
// others are written, and nothing the links point at is touched or made.
TEST_F(BatchRealCoreTest, LinksPlantedDuringARunAreNeverWrittenThrough) {
    zr::test::makeSharedFolder(folder.path());
    const auto portraits = std::filesystem::path(ZR_TEST_FIXTURES) / "portraits";
    std::vector<std::filesystem::path> files;
    for (const char* name : {"grace_hopper.jpg", "dark_skin_man_locs_white_wall.jpg", "brown_skin_woman_glasses.jpg"}) {
        files.push_back(folder.path() / name);
        std::filesystem::copy_file(portraits / name, files.back());
    }
    zr::test::TempDir victim;
    const auto home = victim.path();
    // The two links cover two cases: this target exists and could be overwritten, while made.jpg
    // does not exist and could be created through its link.
    zr::test::writeFileText(home / "precious.jpg", "keep me");
    // Taken before the run starts, so the comparison at the end shows a changed file as well as a
    // new one.
    const auto before = zr::test::folderContents(home);

    DavurodBatchEngine core(engine::test::makeFixtureEngine(), "");
    PlantingBatchEngine planting(core, {{"dark_skin_man_locs_white_wall.jpg", home / "precious.jpg"},
                                        {"brown_skin_woman_glasses.jpg", home / "made.jpg"}});
    make();
    addAndSettle(files);
    ASSERT_EQ(model->photos().size(), 3u);
    BatchServices s = batchServices();
    s.engine = &planting;
    s.makeLane = nullptr;
    controller = std::make_unique<BatchController>(model.get(), s);

    controller->start();
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return controller->phase() == BatchController::Phase::finished; },
                                             std::chrono::minutes(5)));
    // Without a link of another owner the photographs would simply be written and the counts below
    // would not hold, so the test skips before it checks them.
    if (!planting.planted) GTEST_SKIP() << "another owner needs root";

    EXPECT_EQ(controller->completed(), 1);
    EXPECT_EQ(controller->failed(), 2);
    for (const auto& photo : model->photos()) {
        SCOPED_TRACE(photo.url.filename().string());
        // Built from the source's name and not read from the status, because a failed photograph
        // has no output to ask for. All three sources are .jpg, so the extension can be fixed.
        const auto output = folder.path() / (photo.url.stem().string() + " Zorvika.jpg");
        if (photo.url.filename() == "grace_hopper.jpg") {
            ASSERT_EQ(photo.status.kind(), Kind::done);
            EXPECT_EQ(photo.status.output(), output);
            EXPECT_FALSE(std::filesystem::is_symlink(output));
            continue;
        }
        ASSERT_EQ(photo.status.kind(), Kind::failed);
        EXPECT_NE(photo.status.message().find(output.filename().string()), std::string::npos)
            << photo.status.message();
        // The failed job leaves the link in place: it is neither replaced by a picture nor
        // removed.
        EXPECT_TRUE(std::filesystem::is_symlink(output));
    }
    EXPECT_EQ(zr::test::folderContents(home), before);
}

}  // namespace
}  // namespace zr::batch::test
