// The thumbnail cell over a real thumbnail cache whose decoder the test controls: what it shows
// while loading, for a missing file and for each state of the photograph, and which loads it
// starts, keeps or drops.
#include <QApplication>
#include <QGridLayout>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "support/EventLoop.h"
#include "support/WidgetProbe.h"
#include "ui/design/InterfaceLanguage.h"
#include "ui/design/ZRPalette.h"
#include "ui/photo/ThumbnailBadge.h"
#include "ui/photo/ThumbnailCell.h"
#include "ui/photo/ThumbnailLoader.h"

namespace zr::ui::photo::test {
namespace {

using workspace::PhotoItem;
using Status = PhotoItem::Status;

// Pictures by file name, one colour each; a name it does not know is a file that yields none.
// While held, every decode waits.
class Decoder {
public:
    // Raised on the thread that decodes and read by the test without the mutex, hence atomic.
    std::atomic<int> calls{0};

    // A colour may be changed while decodes are held: the lookup comes after the wait, so a
    // waiting decode paints the colour set last before it was released.
    void setColour(const std::string& name, QColor colour) {
        std::lock_guard lock(mutex_);
        colours_[name] = colour;
    }
    // Stops decodes that have not yet passed their wait; one already past it finishes as usual.
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    // Wakes all waiting decodes at once, and does no harm when nothing is held. The lock is
    // dropped before the notification so that a woken decode can take the mutex straight away.
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        wake_.notify_all();
    }

    // Looks at the last part of the path alone, so the folder need not exist. The mutex stays
    // locked from the end of the wait to the return, so pictures are painted one after another and
    // the found colour cannot change midway.
    std::optional<engine::RenderedImage> decode(const std::filesystem::path& url, int maxPixel) {
        // Counted before the wait, so a test can see that a held decode has begun.
        ++calls;
        std::unique_lock lock(mutex_);
        // The wait gives up the mutex while it sleeps, which lets setColour and release run
        // meanwhile. The condition is checked again after each wake, so a spurious one does not
        // let a decode through.
        wake_.wait(lock, [this] { return !held_; });
        const auto found = colours_.find(url.filename().string());
        if (found == colours_.end()) return std::nullopt;
        engine::RenderedImage image;
        // With maxPixel of 48 or more the picture is 48 × 32: 192 bytes a row and 6144 in all. The
        // fill test relies on this size.
        image.width = std::min(maxPixel, 48);
        image.height = 32;
        image.rowBytes = std::size_t(image.width) * 4;
        auto buffer = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[image.rowBytes * image.height]);
        for (int i = 0; i < image.width * image.height; ++i) {
            const std::uint8_t pixel[] = {std::uint8_t(found->second.red()), std::uint8_t(found->second.green()),
                                          std::uint8_t(found->second.blue()), 255};
            // Rows have no padding, so pixel i starts at byte 4 * i; the last of 1536 pixels fills
            // bytes 6140 to 6143.
            std::memcpy(buffer.get() + 4 * i, pixel, 4);
        }
        // Points at the first byte but shares ownership with the array pointer, so the memory is
        // still freed as an array when the last copy of the image goes.
        image.pixels = std::shared_ptr<const std::uint8_t>(buffer, buffer.get());
        return image;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, QColor> colours_;
    bool held_ = false;
};

class ThumbnailCellTest : public testing::Test {
protected:
    // Declared before the cache because the cache's initialiser copies it. That copy keeps the
    // decoder alive for as long as the cache holds its decode function.
    std::shared_ptr<Decoder> decoder = std::make_shared<Decoder>();
    session::ThumbnailCache cache{
        session::ThumbnailCache::Limits{},
        [d = decoder](const std::filesystem::path& url, int maxPixel) { return d->decode(url, maxPixel); }};
    // A black stage for the cells, so pixel probes read them over a known ground.
    std::unique_ptr<QWidget> stage;

    // A plain widget does not paint its own ground unless told to. With black beneath, a picture
    // drawn at opacity 0.82 reads as 0.82 of its own colour, which the pixel checks count on.
    void SetUp() override {
        stage = std::make_unique<QWidget>();
        stage->setAutoFillBackground(true);
        QPalette palette = stage->palette();
        palette.setColor(QPalette::Window, Qt::black);
        stage->setPalette(palette);
    }
    void TearDown() override {
        // A test that ends early on a failed ASSERT may leave the decoder held. Released here, a
        // waiting decode can return; otherwise it would wait forever. The stage and its cells go
        // next, before the cache they load from.
        decoder->release();
        stage.reset();
    }

    // The file is not on disk: the decoder goes by its name, and one without a colour acts as a
    // file that yields no picture.
    static PhotoItem photo(const std::string& name, Status status = Status::idle(), bool saved = false,
                           bool edited = false) {
        PhotoItem item;
        item.url = std::filesystem::path("/photos") / name;
        item.status = std::move(status);
        item.isSaved = saved;
        item.isEdited = edited;
        return item;
    }

    // The stage owns the cell, so the pointer holds until TearDown. There is no layout here: the
    // cell gets its preferred size by hand and sits at the stage's top left corner, so a second
    // cell must be moved aside.
    ThumbnailCell* place(const PhotoItem& item, bool selected = false) {
        auto* cell =
            new ThumbnailCell(item, selected, ThumbnailCell::gridSize, cache.revision(item.url), cache, stage.get());
        cell->resize(cell->sizeHint());
        return cell;
    }

    // Call it after the cells are placed: adjustSize fits the stage to the children it has, and a
    // child added to a visible parent stays hidden until it is shown itself.
    void showStage() {
        stage->adjustSize();
        stage->show();
    }

    // Gives an invalid colour while there is no picture. That equals no real colour, so the result
    // can be polled before anything has arrived.
    static QColor centreOf(const ThumbnailLoader& loader) {
        const QImage& image = loader.image();
        return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
    }
};

// Checks the order of precedence with rows where several reasons apply. Failed wins over saved and
// edited, queued over edited and processing over saved; for an idle photograph, saved wins over
// edited.
TEST_F(ThumbnailCellTest, BadgeFollowsStatusThenSavedThenEdited) {
    struct Row {
        Status status;
        bool saved;
        bool edited;
        const char* symbol;  // nullptr: no badge
        QColor colour;
    };
    const QColor green = design::ZRPalette::success();
    const QColor red = design::ZRPalette::danger();
    const QColor grey = design::ZRPalette::textSecondary();
    const QColor accent = design::ZRPalette::accent();
    const Row rows[] = {
        {Status::done("/out/a.jpg"), false, false, "checkmark", green},
        {Status::failed("boom"), false, false, "exclamationmark", red},
        {Status::failed("boom"), true, true, "exclamationmark", red},
        {Status::idle(), true, true, "checkmark", green},
        {Status::idle(), true, false, "checkmark", green},
        {Status::idle(), false, true, "slider.horizontal.3", accent},
        {Status::idle(), false, false, nullptr, {}},
        {Status::queued(), false, true, "clock", grey},
        {Status::processing(), true, false, "arrow.triangle.2.circlepath", accent},
        {Status::skipped(), false, false, "forward.end", grey},
    };
    for (const auto& row : rows) {
        const auto badge = ThumbnailBadge::of(photo("a.jpg", row.status, row.saved, row.edited));
        // Names the row in a failure message, as the loop runs the same checks for all of them:
        // the status kind as a number, then the flags that are set.
        const std::string label =
            std::to_string(int(row.status.kind())) + (row.saved ? " saved" : "") + (row.edited ? " edited" : "");
        if (row.symbol == nullptr) {
            EXPECT_FALSE(badge.has_value()) << label;
            continue;
        }
        // Must stop the test, since the checks below read through the badge.
        ASSERT_TRUE(badge.has_value()) << label;
        EXPECT_EQ(badge->symbol, QString::fromLatin1(row.symbol)) << label;
        EXPECT_EQ(badge->color, row.colour) << label;
    }
}

TEST_F(ThumbnailCellTest, CachedThumbnailIsShownWithoutWaitingForTheCache) {
    decoder->setColour("cached.jpg", Qt::red);
    // Waiting on the result fills the cache before there is a cell. The size must be the one the
    // loader asks for, or the cell would not find the thumbnail.
    ASSERT_NE(cache.thumbnail("/photos/cached.jpg", ThumbnailLoader::maxPixel).get(), nullptr);
    ASSERT_EQ(decoder->calls, 1);

    auto* cell = place(photo("cached.jpg"));
    showStage();
    // Set while showing, before any delivery could run.
    EXPECT_FALSE(cell->loader().image().isNull());
    EXPECT_FALSE(cell->loader().isLoading());
    zr::test::processPendingEvents();
    // Still one decode after the events have run: showing the cell did not quietly start a second.
    EXPECT_EQ(decoder->calls, 1);

    const QImage image = zr::test::grabbed(*stage);
    // cellRect is in the cell's own coordinates and the grab is of the stage, so the cell's
    // position is added. Pure red at 0.82 over black comes to about 209, well above the limit of
    // 180.
    const QColor centre = zr::test::colorAt(image, cell->geometry().topLeft() + cell->cellRect().center());
    EXPECT_GT(centre.red(), 180);  // red at rest opacity 0.82 over black
    EXPECT_LT(centre.green(), 40);
}

TEST_F(ThumbnailCellTest, MissingFileShowsSpinnerThenPlaceholderAndItsNameOnHover) {
    // Held before the cell is shown, so that the loading state lasts until it has been checked and
    // grabbed.
    decoder->hold();
    auto* cell = place(photo("missing.jpg"));
    showStage();
    EXPECT_TRUE(cell->loader().isLoading());
    EXPECT_FALSE(cell->loader().isUnavailable());
    const QRectF cellArea = cell->cellRect().translated(cell->pos());
    const QImage loading = zr::test::grabbed(*stage);

    decoder->release();
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return !cell->loader().isLoading(); }));
    EXPECT_TRUE(cell->loader().isUnavailable());
    EXPECT_TRUE(cell->loader().image().isNull());
    const QImage placeholder = zr::test::grabbed(*stage);
    // The spinner and the exclamation mark differ where they are drawn; the fill around them is the
    // placeholder grey at rest opacity.
    const QPointF fill = cellArea.topLeft() + QPointF(20, 20);
    // 0.165 × 0.82 is about 0.135, so with the tolerance a channel value of roughly 30 to 39 out
    // of 255 passes.
    EXPECT_NEAR(zr::test::colorAt(placeholder, fill).redF(), 0.165 * 0.82, 0.02);
    EXPECT_NE(zr::test::meanLuminance(loading, QRectF(cellArea.center() - QPointF(12, 12), QSizeF(24, 24))),
              zr::test::meanLuminance(placeholder, QRectF(cellArea.center() - QPointF(12, 12), QSizeF(24, 24))));

    EXPECT_EQ(cell->toolTip(), QStringLiteral("missing.jpg"));
    EXPECT_EQ(cell->accessibleName(), QStringLiteral("missing.jpg"));
    // A strip 3 high that ends 1 above the cell's lower edge and keeps 2 clear of either side.
    const QRectF bottom(cellArea.left() + 2, cellArea.bottom() - 4, cellArea.width() - 4, 3);
    const double resting = zr::test::meanLuminance(placeholder, bottom);
    // Puts the cursor at a known place first, so that the next move is a real change of position
    // into the middle of the cell.
    QTest::mouseMove(stage.get(), QPoint(1, 1));
    QTest::mouseMove(cell, cell->cellRect().center().toPoint());
    ASSERT_TRUE(cell->isHovering());
    const QImage hovered = zr::test::grabbed(*stage);
    // The name's dark band lies over the bottom edge, and the name itself is white ink in it.
    EXPECT_LT(zr::test::meanLuminance(hovered, bottom), resting);
    const QRectF nameLine(cellArea.left() + 6, cellArea.bottom() - 14, 50, 10);
    // The band alone would make this area darker, so a mean that rises by more than 5 must come
    // from the white letters.
    EXPECT_GT(zr::test::meanLuminance(hovered, nameLine), zr::test::meanLuminance(placeholder, nameLine) + 5);
}

// Replaces a shown picture by way of the revision number while the path stays the same. The held
// decoder stretches the time between the request and the new picture, so the old one can be seen
// to stay.
TEST_F(ThumbnailCellTest, HigherRevisionKeepsOldPictureUntilTheNewOneArrives) {
    decoder->setColour("portrait.jpg", Qt::red);
    auto item = photo("portrait.jpg");
    auto* cell = place(item);
    showStage();
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return !cell->loader().image().isNull(); }));
    EXPECT_EQ(centreOf(cell->loader()), QColor(Qt::red));

    // The file was written over: the cache forgets it and the caller passes the higher revision.
    cache.invalidate(item.url);
    decoder->setColour("portrait.jpg", Qt::blue);
    // Held before setItem starts the new load; otherwise blue could arrive before the check for
    // red.
    decoder->hold();
    cell->setItem(item, cache.revision(item.url));
    EXPECT_EQ(cell->revision(), 1);
    EXPECT_TRUE(cell->loader().isLoading());
    // Gives a delivery or a reset that is already queued the chance to run, so red below means
    // that the old picture was kept and not merely not yet cleared.
    zr::test::processPendingEvents();
    EXPECT_EQ(centreOf(cell->loader()), QColor(Qt::red));

    decoder->release();
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return centreOf(cell->loader()) == QColor(Qt::blue); }));
    EXPECT_FALSE(cell->loader().isUnavailable());
}

// Switches a cell to another file while the first file's decode is under way. The second file is
// cached beforehand, so the cell shows blue at once, and a red centre later could only come from
// the late result.
TEST_F(ThumbnailCellTest, LateResultOfAnEarlierFileIsDropped) {
    decoder->setColour("first.jpg", Qt::red);
    decoder->setColour("second.jpg", Qt::blue);
    ASSERT_NE(cache.thumbnail("/photos/second.jpg", ThumbnailLoader::maxPixel).get(), nullptr);
    decoder->hold();
    auto* cell = place(photo("first.jpg"));
    showStage();
    ASSERT_TRUE(cell->loader().isLoading());
    // The decode has begun: it finishes and is cached, and its result is delivered late.
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return decoder->calls == 2; }));

    // Revision 0 is current here, as nothing has been invalidated in this test.
    cell->setItem(photo("second.jpg"), 0);
    EXPECT_EQ(centreOf(cell->loader()), QColor(Qt::blue));
    decoder->release();
    // Once the first file is in the cache its decode has surely finished, so a delivery to the
    // cell, if there were one, would be due now.
    ASSERT_TRUE(zr::test::processEventsUntil(
        [&] { return cache.cachedThumbnail("/photos/first.jpg", ThumbnailLoader::maxPixel) != nullptr; }));
    // The condition is never true, so this simply runs events for 150 ms. The result is ignored on
    // purpose: running out of time is the expected end.
    zr::test::processEventsUntil([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_EQ(centreOf(cell->loader()), QColor(Qt::blue));
}

// Hides a cell in the middle of its load. The decode that has begun still fills the cache, but the
// hidden cell takes nothing from it; when shown again it finds the picture there.
TEST_F(ThumbnailCellTest, LeavingTheScreenStopsTheLoadAndShowingStartsItAgain) {
    decoder->setColour("away.jpg", Qt::green);
    decoder->hold();
    auto* cell = place(photo("away.jpg"));
    showStage();
    ASSERT_TRUE(cell->loader().isLoading());
    // Waits for the decode to begin before hiding. A load dropped earlier might never reach the
    // decoder, and the wait for the cached thumbnail below would then fail.
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return decoder->calls == 1; }));
    stage->hide();
    EXPECT_FALSE(cell->loader().isLoading());
    decoder->release();
    ASSERT_TRUE(zr::test::processEventsUntil(
        [&] { return cache.cachedThumbnail("/photos/away.jpg", ThumbnailLoader::maxPixel) != nullptr; }));
    zr::test::processEventsUntil([] { return false; }, std::chrono::milliseconds(150));
    // No picture and not unavailable either: a load that was stopped must not look like a file
    // that failed to yield a picture.
    EXPECT_TRUE(cell->loader().image().isNull());
    EXPECT_FALSE(cell->loader().isUnavailable());

    stage->show();
    // Checked with no events run in between, so the picture has to be set while the cell is being
    // shown.
    EXPECT_EQ(centreOf(cell->loader()), QColor(Qt::green));
}

// Follows one file through several loaders on the same cache. The 48 × 32 thumbnail is decoded
// once and kept, and so is each cut made from it, so a later loader of a size already cut has its
// picture as soon as load returns.
TEST_F(ThumbnailCellTest, ALoaderWithAFillGetsItsPictureCutToSizeOnceForEveryLoaderOfThatSize) {
    decoder->setColour("wide.jpg", Qt::red);
    ThumbnailLoader first(cache);
    // Set before load, because a new fill takes effect with the load that follows it.
    first.setFill({20, 30});
    first.load("/photos/wide.jpg", 0);
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return !first.image().isNull(); }));
    EXPECT_EQ(first.image().size(), QSize(20, 30));
    EXPECT_EQ(centreOf(first), QColor(Qt::red));
    ASSERT_TRUE(cache.cachedVariant("/photos/wide.jpg", ThumbnailLoader::fillVariant({20, 30})));

    // A cell of the same size that comes later has it at once, decoded and cut once.
    ThumbnailLoader second(cache);
    second.setFill({20, 30});
    second.load("/photos/wide.jpg", 0);
    EXPECT_FALSE(second.isLoading());
    EXPECT_EQ(second.image().size(), QSize(20, 30));
    // Another size is cut anew from the kept thumbnail; no fill brings the thumbnail itself.
    ThumbnailLoader larger(cache);
    larger.setFill({40, 60});
    larger.load("/photos/wide.jpg", 0);
    // This size has not been cut yet, so unlike the second loader this one has to wait for its
    // picture. It gets the full 40 × 60 although the thumbnail is only 32 high.
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return !larger.image().isNull(); }));
    EXPECT_EQ(larger.image().size(), QSize(40, 60));
    ThumbnailLoader plain(cache);
    plain.load("/photos/wide.jpg", 0);
    EXPECT_EQ(plain.image().size(), QSize(48, 32));
    // Four loaders and two cut sizes so far, all from a single decode.
    EXPECT_EQ(decoder->calls, 1);

    // A changed size loads again on the next load, and a file without a picture stays without.
    first.setFill({40, 60});
    first.load("/photos/wide.jpg", 0);
    // No wait is needed: the larger loader has already had this size cut.
    EXPECT_EQ(first.image().size(), QSize(40, 60));
    ThumbnailLoader missing(cache);
    missing.setFill({20, 30});
    missing.load("/photos/missing.jpg", 0);
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return !missing.isLoading(); }));
    EXPECT_TRUE(missing.isUnavailable());
}

// Compares two white pictures side by side, one plain and one selected, first through the
// painter's numbers and then through pixels of the stage at rest and under the cursor.
TEST_F(ThumbnailCellTest, HoverRaisesOpacityScaleAndShadowSelectionShowsTheAccent) {
    decoder->setColour("a.jpg", Qt::white);
    decoder->setColour("b.jpg", Qt::white);
    auto* plain = place(photo("a.jpg"));
    auto* selected = place(photo("b.jpg"), true);
    // Both cells were placed in the same corner; this sets the second to the right of the first,
    // and showStage then sizes the stage to hold both.
    selected->move(plain->width(), 0);
    showStage();
    ASSERT_TRUE(zr::test::processEventsUntil(
        [&] { return !plain->loader().image().isNull() && !selected->loader().image().isNull(); }));

    EXPECT_DOUBLE_EQ(ThumbnailCellPainter::opacity(plain->look()), 0.82);
    EXPECT_DOUBLE_EQ(ThumbnailCellPainter::scale(plain->look()), 1.0);
    EXPECT_DOUBLE_EQ(ThumbnailCellPainter::opacity(selected->look()), 1.0);

    const QRectF area = plain->cellRect().translated(plain->pos());
    const QPointF belowEdge(area.center().x(), area.bottom() + 5);
    QTest::mouseMove(stage.get(), QPoint(1, 1));
    // Grabbed before the cursor enters the plain cell, as the later checks compare this picture
    // with the hovered one.
    const QImage resting = zr::test::grabbed(*stage);
    QTest::mouseMove(plain, plain->cellRect().center().toPoint());
    EXPECT_DOUBLE_EQ(ThumbnailCellPainter::opacity(plain->look()), 1.0);
    EXPECT_DOUBLE_EQ(ThumbnailCellPainter::scale(plain->look()), 1.03);
    const QImage hovered = zr::test::grabbed(*stage);
    // White picture at rest: 0.82 of white; hovered: white. Beyond the side edge: no light at
    // rest, the scaled picture reaches it when hovered (the bottom holds the name's dark band).
    EXPECT_NEAR(zr::test::colorAt(resting, area.center()).redF(), 0.82, 0.02);
    EXPECT_NEAR(zr::test::colorAt(hovered, area.center()).redF(), 1.0, 0.02);
    EXPECT_EQ(zr::test::colorAt(resting, QPointF(area.right() + 1, area.center().y())).red(), 0);
    // Scaling by 1.03 adds 1.5 percent of the width on either side, so a cell 100 wide would reach
    // 1.5 beyond its edge and cover the pixel probed here.
    EXPECT_GT(zr::test::colorAt(hovered, QPointF(area.right() + 1, area.center().y())).red(), 150);
    EXPECT_EQ(zr::test::colorAt(hovered, belowEdge).red(), 0);  // the dark shadow over black stays black

    // The selected cell's edge shows the accent gradient; the hovered plain one's stays neutral.
    const QRectF chosen = selected->cellRect().translated(selected->pos());
    const QColor edge = zr::test::colorAt(hovered, QPointF(chosen.left() + 1, chosen.center().y()));
    // The picture is white, with red and green equal, so a lead of 60 for green can only come from
    // the accent drawn over it.
    EXPECT_GT(edge.green(), edge.red() + 60);
    // Hovering a selected cell does not scale it.
    QTest::mouseMove(selected, selected->cellRect().center().toPoint());
    EXPECT_DOUBLE_EQ(ThumbnailCellPainter::scale(selected->look()), 1.0);
}

// Runs the picture test once for each interface language, with the same decoder, cache and stage
// as the other tests.
class ThumbnailCellPictures : public ThumbnailCellTest, public testing::WithParamInterface<design::InterfaceLanguage> {
protected:
    void SetUp() override {
        ThumbnailCellTest::SetUp();
        // Installed before the test body creates its cells, so they are built with the language in
        // place.
        design::installTranslations(GetParam());
    }
    void TearDown() override {
        ThumbnailCellTest::TearDown();
        // Put back after the cells are gone, so that tests run later in the same process do not
        // inherit the language of this one.
        design::installTranslations(design::InterfaceLanguage::russian);
    }
};

// Lays out twelve cells in three rows of four, brings all but one to rest, then catches that one
// loading and another hovered in a single grab. The grab is checked for badges and saved as a
// screenshot.
TEST_P(ThumbnailCellPictures, EveryBadgeStateLoadingMissingHoveredAndSelected) {
    struct Shown {
        PhotoItem item;
        bool selected;
        // Whether a badge is expected; it is compared with what the pixels show.
        bool badge;
    };
    const char* name = "очень-длинное-имя-файла-портрета-из-съёмки-2026.jpg";
    const Shown shown[] = {
        {photo("done.jpg", Status::done("/out/done.jpg")), false, true},
        {photo("failed.jpg", Status::failed("x"), true, true), false, true},
        {photo("saved.jpg", Status::idle(), true, true), false, true},
        {photo("edited.jpg", Status::idle(), false, true), false, true},
        {photo("plain.jpg"), false, false},
        {photo("queued.jpg", Status::queued()), false, true},
        {photo("processing.jpg", Status::processing()), false, true},
        {photo("skipped.jpg", Status::skipped()), false, true},
        {photo("loading.jpg"), false, false},
        {photo("missing.jpg"), false, false},
        {photo(name), false, false},
        {photo("selected.jpg"), true, false},
    };
    const QColor colours[] = {QColor(196, 150, 120), QColor(120, 150, 190), QColor(160, 180, 120)};
    int i = 0;
    for (const auto& s : shown) {
        const std::string file = s.item.url.filename().string();
        // The index also advances for the two files skipped here, so a colour depends on the row
        // alone: queued.jpg at index 5 gets colour 5 % 3 = 2. The missing file is given none at
        // all, which is what makes it missing.
        if (file != "missing.jpg" && file != "loading.jpg") decoder->setColour(file, colours[i % 3]);
        ++i;
    }
    decoder->setColour("loading.jpg", Qt::gray);
    auto* grid = new QGridLayout(stage.get());
    grid->setSpacing(0);
    std::vector<ThumbnailCell*> cells;
    for (std::size_t k = 0; k < std::size(shown); ++k) {
        cells.push_back(new ThumbnailCell(shown[k].item, shown[k].selected, ThumbnailCell::gridSize, 0, cache));
        // Adding a cell to the layout makes it a child of the stage, which then owns it. Index 8,
        // the loading cell, lands in row 2, column 0, and index 10, the hovered one, in row 2,
        // column 2.
        grid->addWidget(cells.back(), int(k / 4), int(k % 4));
    }
    // The loading cell comes on screen only once the decoder waits.
    QSizePolicy keepPlace = cells[8]->sizePolicy();
    // A layout normally gives no room to a hidden widget. This keeps the cell's place, so showing
    // it later does not shift the others.
    keepPlace.setRetainSizeWhenHidden(true);
    cells[8]->setSizePolicy(keepPlace);
    cells[8]->hide();
    // Everything but the loading cell arrives; that one waits.
    showStage();
    // The hidden cell has not started a load and so does not hold this up; the missing file counts
    // as finished once it is known to yield nothing.
    ASSERT_TRUE(zr::test::processEventsUntil([&] {
        for (auto* cell : cells)
            if (cell->loader().isLoading()) return false;
        return true;
    }));
    // Only now, because a hold stops decodes for all files and the other cells would never have
    // finished.
    decoder->hold();
    cells[8]->show();
    ASSERT_TRUE(cells[8]->loader().isLoading());
    // Sent, not played through the cursor: at scale 2 the grid reaches beyond the offscreen screen.
    const QPointF inside = cells[10]->cellRect().center();
    QMouseEvent move(QEvent::MouseMove, inside, cells[10]->mapToGlobal(inside), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // Delivered before the call returns, so the hover state can be checked on the next line and
    // the event can live on the stack.
    QApplication::sendEvent(cells[10], &move);
    EXPECT_TRUE(cells[10]->isHovering());

    const QImage image = zr::test::grabbed(*stage);
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const QRectF badge = ThumbnailCellPainter::badgeRect(cells[k]->cellRect()).translated(cells[k]->pos());
        // The badge's dark disc lies over the picture where a badge is shown.
        const double disc = zr::test::meanLuminance(image, QRectF(badge.center() - QPointF(7, 2), QSizeF(3, 3)));
        // Compared with a patch of the same cell 33 further left, since the pictures differ in
        // brightness. If that patch reads 150, the badge patch must be below 90 to count as dark.
        const double beside = zr::test::meanLuminance(image, QRectF(badge.center() - QPointF(40, 2), QSizeF(3, 3)));
        const bool dark = disc < 0.6 * beside;
        EXPECT_EQ(dark, shown[k].badge) << k;
    }
    // Part of the file name, so that the runs for the two languages do not overwrite each other's
    // screenshot.
    const QString language = GetParam() == design::InterfaceLanguage::english ? "en" : "ru";
    zr::test::saveScreenshot(image, QStringLiteral("thumbnail-cells-%1").arg(language));
}

// The last argument gives the runs readable names in place of index numbers; googletest needs
// these to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Languages, ThumbnailCellPictures,
                         testing::Values(design::InterfaceLanguage::russian, design::InterfaceLanguage::english),
                         [](const auto& info) {
                             return info.param == design::InterfaceLanguage::english ? "English" : "Russian";
                         });

}  // namespace
}  // namespace zr::ui::photo::test
