// The placeholder while a photograph opens: what is cached shows at once, the large thumbnail
// and the pixel size come later from the thumbnail cache's workers and the probe lane, and a
// late one of an overtaken open sets nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <iterator>
#include <fstream>
#include <mutex>
#include <vector>

#include "FakeSessionBackend.h"
#include "support/WorkspaceModelFixture.h"
#include "engine/ImageIOError.h"
#include "platform/imaging/Context.h"
#include "session/FileIdentity.h"
#include "session/StandardizedPath.h"
#include "session/cache/ThumbnailCache.h"
#include "support/EventLoop.h"

namespace zr::workspace {
namespace {

// A thumbnail as wide as the size asked divided by ten, of a height that tells the files apart,
// in one opaque sRGB colour (its fourth component left at zero, as an opaque picture may);
// large decodes of "slow.png" wait until the test opens the gate.
class FakeThumbnails {
public:
    static constexpr std::uint8_t colour[4] = {200, 100, 50, 0};
    std::atomic<int> decodes{0};

    session::ThumbnailCache::Decoder decoder() {
        return [this](const std::filesystem::path& url, int maxPixel) -> std::optional<engine::RenderedImage> {
            if (url.filename() == "slow.png" && maxPixel == 1600) {
                std::unique_lock hold(lock_);
                opened_.wait(hold, [this] { return open_; });
            }
            ++decodes;
            engine::RenderedImage image;
            image.width = maxPixel / 10;
            image.height = static_cast<int>(url.filename().string().size());
            image.rowBytes = static_cast<std::size_t>(image.width) * 4;
            const std::size_t bytes = image.rowBytes * static_cast<std::size_t>(image.height);
            auto* pixels = new std::uint8_t[bytes]();
            for (std::size_t i = 0; i < bytes; i += 4) std::copy(std::begin(colour), std::end(colour) - 1, pixels + i);
            image.pixels = std::shared_ptr<const std::uint8_t>(pixels, std::default_delete<std::uint8_t[]>());
            return image;
        };
    }
    void openGate() {
        {
            std::lock_guard guard(lock_);
            open_ = true;
        }
        opened_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable opened_;
    bool open_ = false;
};

class WorkspacePlaceholder : public test::WorkspaceModelFixture {
protected:
    FakeThumbnails fake;
    std::unique_ptr<session::ThumbnailCache> thumbnails =
        std::make_unique<session::ThumbnailCache>(session::ThumbnailCache::Limits{}, fake.decoder());
    std::shared_ptr<test::FakeSessionBackend> backend = std::make_shared<test::FakeSessionBackend>();
    test::MarkingLane marking{interactive};
    zr::test::ManualLane details;
    test::MarkingLane markingDetails{details};

    std::uint64_t memory = std::uint64_t(32) << 30;
    // Set before SetUp for the model to retouch edits small on a lane of their own.
    desktop::Lane* smallRetouch = nullptr;

    void SetUp() override {
        auto s = services();
        s.physicalMemory = [this] { return memory; };
        s.interactiveLane = &marking;
        s.detailLane = &markingDetails;
        s.smallRetouchLane = smallRetouch;
        s.thumbnails = thumbnails.get();
        make(std::move(s));
        model->useSessionBackend(backend);
        addAndSettle({photoFile("a.png"), photoFile("slow.png")});
    }
    ~WorkspacePlaceholder() override {
        fake.openGate();
        thumbnails.reset();
    }

    const PhotoItem& item(std::size_t index) const { return model->photos().at(index); }
    void cache(std::size_t index, int size) { ASSERT_TRUE(thumbnails->thumbnail(item(index).url, size).get()); }
    int placeholderWidth() const {
        const auto& shown = model->placeholder();
        return shown && shown->image ? shown->image->width : 0;
    }
    // Every decode begun has ended and handed its result to the main thread, which took it.
    void flushThumbnails() {
        fake.openGate();
        thumbnails.reset();
        zr::test::processPendingEvents();
    }
};

TEST_F(WorkspacePlaceholder, APhotoSeenBeforeShowsAtOnceAndFetchesNothing) {
    cache(0, 1600);
    model->notePixelSize(item(0).url, {6000, 4000});
    const int decodesBefore = fake.decodes;
    const int redraws = canvas.redraws;

    model->selectPhoto(item(0).id);
    ASSERT_EQ(placeholderWidth(), 160);
    EXPECT_DOUBLE_EQ(model->placeholder()->scale, 6000.0 / 160);
    EXPECT_EQ(model->placeholderSize(), (engine::LoadedImage::Size{6000, 4000}));
    EXPECT_GT(canvas.redraws, redraws);
    EXPECT_EQ(probes.waitingCount(), 0u);
    flushThumbnails();
    EXPECT_EQ(fake.decodes, decodesBefore);
}

TEST_F(WorkspacePlaceholder, TheSmallThumbnailStandsInUntilTheLargeOneArrives) {
    cache(0, 320);
    model->notePixelSize(item(0).url, {6000, 4000});
    model->selectPhoto(item(0).id);
    EXPECT_EQ(placeholderWidth(), 32);
    EXPECT_EQ(probes.waitingCount(), 0u);  // the size is known: not read again

    ASSERT_TRUE(zr::test::processEventsUntil([&] { return placeholderWidth() == 160; }));
    EXPECT_DOUBLE_EQ(model->placeholder()->scale, 6000.0 / 160);
    EXPECT_EQ(model->placeholderSize(), (engine::LoadedImage::Size{6000, 4000}));
}

TEST_F(WorkspacePlaceholder, WithNothingKnownTheSizeIsReadFromTheHeaderAndRemembered) {
    model->selectPhoto(item(0).id);
    EXPECT_FALSE(model->placeholder());
    EXPECT_EQ(model->placeholderSize(), (engine::LoadedImage::Size{0, 0}));

    ASSERT_EQ(probes.waitingCount(), 1u);
    probes.runAll();
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return placeholderWidth() == 160; }));
    EXPECT_EQ(model->placeholderSize(), (engine::LoadedImage::Size{16, 16}));
    EXPECT_EQ(model->pixelSizes().at(session::standardizedPath(item(0).url)), (engine::LoadedImage::Size{16, 16}));
    EXPECT_DOUBLE_EQ(model->placeholder()->scale, 16.0 / 160);
}

TEST_F(WorkspacePlaceholder, AnUnreadableSizeTakesTheThumbnailsOwn) {
    std::ofstream(item(0).url, std::ios::binary | std::ios::trunc) << "not an image";
    model->selectPhoto(item(0).id);
    probes.runAll();
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return placeholderWidth() == 160; }));
    EXPECT_EQ(model->placeholderSize(), (engine::LoadedImage::Size{160, 5}));
}

TEST_F(WorkspacePlaceholder, ALateThumbnailOfAnOvertakenOpenSetsNothing) {
    model->notePixelSize(item(1).url, {600, 400});
    model->selectPhoto(item(1).id);  // slow.png: its decode waits
    model->clearSelection();
    flushThumbnails();
    EXPECT_FALSE(model->placeholder());
    EXPECT_EQ(model->placeholderSize(), (engine::LoadedImage::Size{0, 0}));
}

TEST_F(WorkspacePlaceholder, ALateThumbnailOfAnOpenPhotoSetsNothingAndTheOpenClearsThePlaceholder) {
    model->notePixelSize(item(1).url, {600, 400});
    cache(1, 320);
    model->selectPhoto(item(1).id);
    ASSERT_TRUE(model->placeholder());
    zr::test::processPendingEvents();
    for (int step = 0; step < 20 && interactive.waitingCount() > 0; ++step) {
        interactive.runNext();
        zr::test::processPendingEvents();
    }
    ASSERT_TRUE(model->session());
    EXPECT_FALSE(model->placeholder());
    flushThumbnails();
    EXPECT_FALSE(model->placeholder());
}

// The canvas draws what renderPreview gives: the placeholder, in source pixels and working colour,
// until the photograph is open; nothing while a failure's card is shown; then the session's preview.
TEST_F(WorkspacePlaceholder, TheCanvasDrawsThePlaceholderUntilThePhotoIsOpenAndNothingOverAFailureCard) {
    EXPECT_FALSE(model->renderPreview(false, 0.1));
    cache(0, 1600);
    model->notePixelSize(item(0).url, {6000, 4000});
    backend->loadFailures["a.png"] = std::make_exception_ptr(engine::ImageIOError::unreadable("a.png"));
    const auto settle = [this] {
        zr::test::processPendingEvents();
        for (int step = 0; step < 20 && interactive.waitingCount() > 0; ++step) {
            interactive.runNext();
            zr::test::processPendingEvents();
        }
    };

    model->selectPhoto(item(0).id);
    const auto shown = model->renderPreview(false, 0.1);
    ASSERT_TRUE(shown);
    // The 160 × 5 thumbnail covers the photograph's width, its aspect kept.
    const imaging::Rect extent = shown->extent();
    EXPECT_DOUBLE_EQ(extent.x, 0);
    EXPECT_DOUBLE_EQ(extent.y, 0);
    EXPECT_DOUBLE_EQ(extent.width, 6000);
    EXPECT_DOUBLE_EQ(extent.height, 5 * 6000.0 / 160);
    const imaging::Context context({"placeholder test", imaging::WorkingFormat::RGBAf, "extendedLinearSRGB", false});
    float pixel[4] = {};
    context.render(*shown, imaging::Rect(3000, 90, 1, 1), imaging::PixelFormat::RGBAf, sizeof pixel, pixel);
    for (int channel = 0; channel < 3; ++channel) {
        const double encoded = FakeThumbnails::colour[channel] / 255.0;
        EXPECT_NEAR(pixel[channel], std::pow((encoded + 0.055) / 1.055, 2.4), 2e-3) << channel;
    }
    EXPECT_FLOAT_EQ(pixel[3], 1);

    // The open fails: its card shows, not the placeholder behind it, which stays for the retry.
    settle();
    ASSERT_TRUE(model->currentOpenFailure());
    EXPECT_TRUE(model->placeholder());
    EXPECT_FALSE(model->renderPreview(false, 0.1));

    backend->loadFailures.clear();
    model->retryOpen();
    EXPECT_TRUE(model->renderPreview(false, 0.1));
    EXPECT_TRUE(backend->previewRequests.empty());
    settle();
    ASSERT_TRUE(model->session());
    model->renderPreview(false, 0.1);
    EXPECT_EQ(backend->previewRequests.size(), 1u);
}

// A TIFF header of the given size and no pixels: what the header probe reads, nothing more.
std::filesystem::path headerOnlyTiff(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> bytes = {'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0};
    for (const auto& [tag, value] : {std::pair<std::uint16_t, std::uint32_t>{256, width}, {257, height}}) {
        const std::uint8_t raw[12] = {std::uint8_t(tag), std::uint8_t(tag >> 8), 4, 0, 1, 0, 0, 0,
                                      std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                                      std::uint8_t(value >> 24)};
        bytes.insert(bytes.end(), raw, raw + 12);
    }
    bytes.insert(bytes.end(), 4, 0);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
}

class WorkspaceFirstLook : public WorkspacePlaceholder {
protected:
    void SetUp() override {
        WorkspacePlaceholder::SetUp();
        addAndSettle({headerOnlyTiff(folder.path() / "large.tif", 4000, 3000)});
        backend->firstLookImage = imaging::Image::constant(0.2f, 0.4f, 0.6f, 1).cropped(imaging::Rect(0, 0, 1600, 1200));
    }
    // Runs the open's lane work to its end.
    void settle() {
        zr::test::processPendingEvents();
        for (int step = 0; step < 20 && interactive.waitingCount() > 0; ++step) {
            interactive.runNext();
            zr::test::processPendingEvents();
        }
    }
};

TEST_F(WorkspaceFirstLook, APhotoNeverOpenedShowsItRetouchedSmallBeforeItsFullSizeWork) {
    cache(2, 1600);
    model->notePixelSize(item(2).url, {4000, 3000});
    model->selectPhoto(item(2).id);
    zr::test::processPendingEvents();
    ASSERT_EQ(interactive.waitingCount(), 1u);
    interactive.runNext();
    zr::test::processPendingEvents();

    // Nothing of the full size was asked for before it.
    EXPECT_EQ(backend->heavyCalls, (std::vector<std::string>{"first look large.tif"}));
    ASSERT_EQ(backend->firstLookRequests.size(), 1u);
    const session::FirstLookRequest& asked = backend->firstLookRequests[0];
    EXPECT_EQ(asked.longSide, WorkspaceModel::firstLookLongSide);
    EXPECT_FALSE(asked.settings);
    ASSERT_TRUE(asked.tune);
    // The taste goes over the automatic settings, as over the full size's.
    ASSERT_NE(backend->automatic.master, model->tasteSource().master);
    EXPECT_DOUBLE_EQ(asked.tune(backend->automatic).master, model->tasteSource().master);

    ASSERT_TRUE(model->showsFirstLook());
    EXPECT_FALSE(model->session());
    EXPECT_TRUE(model->isOpening());
    const auto retouched = model->renderPreview(false, 0.1);
    ASSERT_TRUE(retouched);
    EXPECT_EQ(retouched->extent(), imaging::Rect(0, 0, 4000, 3000));
    // The original is the thumbnail (160 × 9 over the photograph's width), not the first look.
    const auto original = model->renderPreview(true, 0.1);
    ASSERT_TRUE(original);
    EXPECT_DOUBLE_EQ(original->extent().height, 9 * 4000.0 / 160);

    settle();
    ASSERT_TRUE(model->session());
    EXPECT_FALSE(model->showsFirstLook());
    EXPECT_FALSE(model->placeholder());
    EXPECT_EQ(backend->loads, (std::vector<std::string>{"large.tif"}));
}

// The first look measures on the grid the full size measures on: the full size is built with its
// automatic settings, tuned as the first look's were, and measures only when no first look came.
TEST_F(WorkspaceFirstLook, TheFullSizeIsBuiltWithTheFirstLooksAutomaticSettings) {
    const struct {
        const char* name;
        bool firstLookFails;
        int autoCalls;
    } cases[] = {{"first look made", false, 0}, {"first look failed", true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend->autoCalls = 0;
        backend->builds.clear();
        backend->firstLookRequests.clear();
        backend->firstLookFailure =
            c.firstLookFails ? std::make_exception_ptr(std::runtime_error("no first look")) : nullptr;
        // As never opened: no settings of its own.
        auto photos = model->photos();
        photos[2].settings.reset();
        photos[2].presetID.reset();
        photos[2].isEdited = false;
        model->setPhotos(std::move(photos));
        cache(2, 1600);
        model->notePixelSize(item(2).url, {4000, 3000});
        model->selectPhoto(item(2).id, true);
        settle();
        ASSERT_TRUE(model->session());
        EXPECT_EQ(backend->autoCalls, c.autoCalls);
        ASSERT_EQ(backend->firstLookRequests.size(), 1u);
        ASSERT_FALSE(backend->builds.empty());
        const settings::DavurodSettings tuned = backend->firstLookRequests[0].tune(backend->automatic);
        EXPECT_TRUE(backend->builds.back() == tuned);
        EXPECT_TRUE(model->editor().settings() == tuned);
    }
}

// After the open, an edit is built on the first look's small session first; that picture stands
// in at the scales it serves until the full-size build ends, and is never shown for another state.
TEST_F(WorkspaceFirstLook, AnEditIsRetouchedSmallFirstAndShownAtTheScalesThatServes) {
    model->selectPhoto(item(2).id);
    settle();
    ASSERT_TRUE(model->session());
    backend->heavyCalls.clear();
    // The fake numbers its builds: the small one is the next.
    const double smallBuild = double(backend->builds.size() + 1);
    const auto before = model->editor().settings();
    settings::DavurodSettings dabbed = before;
    dabbed.heal.spots.push_back({0.4, 0.6, 0.003, false, std::nullopt});
    model->editor().setSettings(dabbed);
    zr::test::processPendingEvents();
    ASSERT_EQ(interactive.waitingCount(), 2u);
    interactive.runNext();
    zr::test::processPendingEvents();
    EXPECT_EQ(backend->heavyCalls, (std::vector<std::string>{"build small large.tif"}));
    ASSERT_TRUE(model->showsSmallRetouch());
    const auto key = model->pictureKey();

    // 1600 of 4000 pixels: it serves the canvas up to a little above 0.4, not at 100 %.
    backend->previewRequests.clear();
    const auto fit = model->renderPreview(false, 0.3);
    ASSERT_TRUE(fit);
    ASSERT_EQ(backend->previewRequests.size(), 1u);
    ASSERT_TRUE(backend->previewRequests[0].corrections);
    EXPECT_EQ(backend->previewRequests[0].corrections->maxDonor, smallBuild);
    EXPECT_EQ(backend->previewRequests[0].settings, dabbed);
    model->renderPreview(false, 1.0);
    ASSERT_EQ(backend->previewRequests.size(), 2u);
    EXPECT_NE(backend->previewRequests[1].corrections ? backend->previewRequests[1].corrections->maxDonor : 0,
              smallBuild);
    model->renderPreview(true, 0.3);
    EXPECT_EQ(backend->previewRequests.size(), 3u);
    EXPECT_TRUE(backend->previewRequests[2].before);

    // An undo meanwhile shows its own state, not the small retouch of the dab.
    model->editor().setSettings(before);
    EXPECT_FALSE(model->showsSmallRetouch());
    model->editor().setSettings(dabbed);
    EXPECT_TRUE(model->showsSmallRetouch());
    EXPECT_EQ(model->pictureKey(), key);

    settle();
    EXPECT_EQ(std::count(backend->heavyCalls.begin(), backend->heavyCalls.end(), "build small large.tif"), 1);
    EXPECT_EQ(backend->heavyCalls.back(), "build large.tif");
    EXPECT_FALSE(model->showsSmallRetouch());
    EXPECT_NE(model->pictureKey(), key);
}

// An edit's small retouch goes ahead of its full-size build on the interactive lane; one made while
// a full-size build is under way is retouched small at once on a lane of its own instead of after
// that build, and edits while a small build waits fold into one more.
class WorkspaceSmallRetouchLane : public WorkspaceFirstLook {
protected:
    zr::test::ManualLane small;
    test::MarkingLane markingSmall{small};
    void SetUp() override {
        smallRetouch = &markingSmall;
        WorkspaceFirstLook::SetUp();
    }
    void runSmall() {
        small.runNext();
        zr::test::processPendingEvents();
    }
};

TEST_F(WorkspaceSmallRetouchLane, AnEditDuringAFullSizeBuildIsRetouchedSmallAtOnce) {
    model->selectPhoto(item(2).id);
    settle();
    ASSERT_TRUE(model->session());
    backend->heavyCalls.clear();
    const auto dabbed = [&](int dabs) {
        settings::DavurodSettings next = model->editor().settings();
        for (int i = 0; i < dabs; ++i) next.heal.spots.push_back({0.1 + 0.1 * i, 0.5, 0.003, false, std::nullopt});
        return next;
    };
    const settings::DavurodSettings first = dabbed(1);
    model->editor().setSettings(first);
    zr::test::processPendingEvents();
    ASSERT_EQ(small.waitingCount(), 0u);
    ASSERT_EQ(interactive.waitingCount(), 2u);
    interactive.runNext();
    zr::test::processPendingEvents();
    EXPECT_TRUE(model->showsSmallRetouch());
    ASSERT_TRUE(model->buildRunning());

    // Three more dabs while the first one's full-size build is still on its lane.
    std::vector<settings::DavurodSettings> states;
    for (int dabs = 2; dabs <= 4; ++dabs) {
        states.push_back(dabbed(dabs));
        model->editor().setSettings(states.back());
        zr::test::processPendingEvents();
        EXPECT_EQ(small.waitingCount(), 1u) << dabs;
    }
    EXPECT_EQ(interactive.waitingCount(), 1u);
    // The second dab's, then one for the last state.
    runSmall();
    EXPECT_FALSE(model->showsSmallRetouch());
    ASSERT_EQ(small.waitingCount(), 1u);
    runSmall();
    EXPECT_TRUE(model->showsSmallRetouch());
    EXPECT_EQ(small.waitingCount(), 0u);

    settle();
    EXPECT_EQ(small.waitingCount(), 0u);
    EXPECT_EQ(std::count(backend->heavyCalls.begin(), backend->heavyCalls.end(), "build small large.tif"), 3);
    EXPECT_EQ(std::count(backend->heavyCalls.begin(), backend->heavyCalls.end(), "build large.tif"), 2);
    EXPECT_EQ(backend->builds.back(), states.back());
    EXPECT_FALSE(model->showsSmallRetouch());
    EXPECT_EQ(model->correctionsKey(), states.back().makeCorrectionsKey());
}

TEST_F(WorkspaceFirstLook, OnASmallerMachineAnEditHasItsFullSizeBuildAlone) {
    memory = WorkspaceModel::smallRetouchMemoryBytes - 1;
    model->selectPhoto(item(2).id);
    settle();
    ASSERT_TRUE(model->session());
    backend->heavyCalls.clear();
    settings::DavurodSettings dabbed = model->editor().settings();
    dabbed.heal.spots.push_back({0.4, 0.6, 0.003, false, std::nullopt});
    model->editor().setSettings(dabbed);
    settle();
    EXPECT_EQ(backend->heavyCalls, (std::vector<std::string>{"build large.tif"}));
}

TEST_F(WorkspaceFirstLook, NoneIsShownWhereItWouldNotHelpOrCannotBeMade) {
    const struct {
        const char* name;
        std::size_t photo;
        bool ownSettings;
        bool fails;
        std::size_t firstLooks;
    } cases[] = {
        {"a photograph under twice the first look's size", 0, false, false, 0},
        {"a photograph with settings of its own", 2, true, false, 0},
        {"a first look that fails", 2, false, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->clearSelection();
        settle();
        backend->firstLookRequests.clear();
        backend->firstLookFailure =
            c.fails ? std::make_exception_ptr(engine::ImageIOError::unreadable("large.tif")) : nullptr;
        auto photos = model->photos();
        photos[c.photo].settings = c.ownSettings ? std::optional(backend->automatic) : std::nullopt;
        model->setPhotos(std::move(photos));

        model->selectPhoto(item(c.photo).id, true);
        bool everShown = false;
        zr::test::processPendingEvents();
        for (int step = 0; step < 20 && interactive.waitingCount() > 0; ++step) {
            interactive.runNext();
            zr::test::processPendingEvents();
            everShown = everShown || model->showsFirstLook();
        }
        EXPECT_FALSE(everShown);
        EXPECT_EQ(backend->firstLookRequests.size(), c.firstLooks);
        // The full-size open goes on, and a first look's failure is not the open's.
        EXPECT_TRUE(model->session());
        EXPECT_FALSE(model->currentOpenFailure());
    }
}

TEST_F(WorkspaceFirstLook, AnOvertakenOpensFirstLookIsNotShown) {
    model->selectPhoto(item(2).id);
    zr::test::processPendingEvents();
    model->selectPhoto(item(0).id);
    settle();
    EXPECT_FALSE(model->showsFirstLook());
    ASSERT_TRUE(model->session());
    EXPECT_EQ(backend->loads, (std::vector<std::string>{"a.png"}));
}

// A first look the prefetcher made ahead is shown as the open begins, with no lane work, and the
// open then makes none of its own; one of a file changed since, or tuned with another taste, is
// not shown and the open makes its own.
TEST_F(WorkspaceFirstLook, OneMadeAheadIsShownAtOnceWhenItsFileAndTuningAreStillTheOnes) {
    const struct {
        const char* name;
        bool otherTaste;
        bool fileChanged;
        bool shownAtOnce;
    } cases[] = {
        {"made of this file, tuned alike", false, false, true},
        {"tuned with another taste", true, false, false},
        {"its file written over since", false, true, false},
    };
    const std::filesystem::path file = item(2).url;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->clearSelection();
        settle();
        auto photos = model->photos();
        photos[2].settings.reset();
        model->setPhotos(std::move(photos));
        backend->firstLookRequests.clear();
        backend->heavyCalls.clear();
        backend->autoCalls = 0;

        session::PreparedFirstLook prepared;
        prepared.photo = photoKey(item(2).id);
        prepared.identity = *session::FileIdentity::of(file);
        prepared.image = imaging::Image::constant(0.7f, 0.1f, 0.1f, 1).cropped(imaging::Rect(0, 0, 1600, 1200));
        prepared.settings = backend->automatic;
        prepared.automatic = backend->automatic;
        prepared.size = {4000, 3000};
        prepared.taste = model->tasteSource();
        if (c.otherTaste) prepared.taste.master += 0.25;
        test::WorkspaceModelFixture::cache->storeFirstLook(prepared);
        if (c.fileChanged) std::ofstream(file, std::ios::app | std::ios::binary) << '\0';

        model->selectPhoto(item(2).id, true);
        EXPECT_EQ(model->showsFirstLook(), c.shownAtOnce);
        if (c.shownAtOnce) {
            const auto shown = model->renderPreview(false, 0.1);
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->extent(), imaging::Rect(0, 0, 4000, 3000));
        }
        settle();
        EXPECT_EQ(backend->firstLookRequests.size(), c.shownAtOnce ? 0u : 1u);
        EXPECT_TRUE(model->session());
        // Whichever first look was shown measured the automatic settings: the full size does not.
        EXPECT_EQ(backend->autoCalls, 0);
        EXPECT_EQ(test::WorkspaceModelFixture::cache->firstLooksKept(), 0u) << "taken by the open, used or not";
    }
}

TEST(ImagePixelSize, TheHeaderGivesTheSizeTurnedByItsOrientation) {
    zr::test::TempDir folder;
    // A little-endian TIFF header: width, length and orientation, no pixels.
    const auto tiff = [&](int orientation) {
        std::vector<std::uint8_t> bytes = {'I', 'I', 42, 0, 8, 0, 0, 0, 3, 0};
        const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
            const std::uint8_t raw[12] = {std::uint8_t(tag),
                                          std::uint8_t(tag >> 8),
                                          std::uint8_t(type),
                                          0,
                                          1,
                                          0,
                                          0,
                                          0,
                                          std::uint8_t(value),
                                          std::uint8_t(value >> 8),
                                          std::uint8_t(value >> 16),
                                          std::uint8_t(value >> 24)};
            bytes.insert(bytes.end(), raw, raw + 12);
        };
        entry(256, 4, 6000);
        entry(257, 4, 4000);
        entry(274, 3, static_cast<std::uint32_t>(orientation));
        bytes.insert(bytes.end(), 4, 0);
        const auto file = folder.path() / ("o" + std::to_string(orientation) + ".tif");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file;
    };
    const struct {
        int orientation;
        engine::LoadedImage::Size size;
    } cases[] = {{1, {6000, 4000}}, {4, {6000, 4000}}, {5, {4000, 6000}}, {6, {4000, 6000}}, {8, {4000, 6000}}};
    for (const auto& c : cases) {
        const auto size = WorkspaceModel::imagePixelSize(tiff(c.orientation));
        ASSERT_TRUE(size) << c.orientation;
        EXPECT_EQ(*size, c.size) << c.orientation;
    }
    std::ofstream(folder.path() / "text.tif") << "no header";
    EXPECT_FALSE(WorkspaceModel::imagePixelSize(folder.path() / "text.tif"));
    EXPECT_FALSE(WorkspaceModel::imagePixelSize(folder.path() / "missing.tif"));
}

}  // namespace
}  // namespace zr::workspace
