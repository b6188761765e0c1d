// The empty workspace: the plug-in offer on fake installers, the resume card over a thumbnail
// cache with a decoder the test controls, and the drop zone.
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>

#include "EditorFixture.h"
#include "session/cache/ThumbnailCache.h"
#include "support/SteppedMotion.h"
#include "support/WidgetProbe.h"
#include "ui/design/InterfaceLanguage.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZRIconButton.h"
#include "ui/editor/DropZone.h"
#include "ui/editor/EmptyWorkspaceView.h"
#include "ui/editor/PluginOfferCard.h"
#include "ui/editor/ResumeCard.h"
#include "ui/design/ZRSymbolButton.h"

namespace zr::ui::editor {
namespace {

using host::plugins::PluginHost;
using host::plugins::PluginStatus;

// Statuses the test sets, read through a counter; installs held until the test answers them.
struct FakeInstaller {
    // Handed out as a copy on every read, so changing it mid-test has no effect on the card until
    // the card reads the statuses again.
    std::vector<PluginStatus> statuses;
    int reads = 0;
    std::vector<PluginHost> installs;
    // Completion callbacks in the order the installations were requested. This list shrinks with
    // each answer, while installs keeps the whole history for the order checks.
    std::vector<std::function<void(std::optional<QString>)>> pending;

    // Both functions capture this, so the fake has to outlive the card using them. The tests
    // declare it before the widget that owns the card, and locals are destroyed in reverse order.
    PluginOfferCard::Installer installer() {
        return {[this] {
                    ++reads;
                    return statuses;
                },
                [this](PluginHost host, std::function<void(std::optional<QString>)> done) {
                    installs.push_back(host);
                    pending.push_back(std::move(done));
                }};
    }
    // Answers the oldest held installation.
    void answer(std::optional<QString> message) {
        // The callback is moved out and erased before it is called, because it can request the
        // next installation at once. That pushes onto pending, and a push may reallocate the
        // vector under a function still stored in it. An installation must be held already:
        // front() on an empty vector is undefined.
        auto done = std::move(pending.front());
        pending.erase(pending.begin());
        done(std::move(message));
    }
};

PluginStatus status(PluginHost host, bool hostInstalled, bool pluginInstalled) {
    return {host, hostInstalled, pluginInstalled, {}};
}

// A host is named when it is installed and its plug-in is not. In the third case Photoshop has its
// plug-in and Capture One alone lacks one, so the title is empty and the card stays hidden, as it
// does with no statuses.
TEST(PluginOffer, NamesTheInstalledHostsWithoutTheirPlugInNeverCaptureOne) {
    const struct {
        std::vector<PluginStatus> statuses;
        const char* title;  // empty: nothing drawn
    } cases[] = {
        {{status(PluginHost::photoshop, true, false), status(PluginHost::lightroom, true, false),
          status(PluginHost::captureOne, true, false)},
         "Подключить к Adobe Photoshop и Lightroom Classic"},
        {{status(PluginHost::photoshop, false, false), status(PluginHost::lightroom, true, false)},
         "Подключить к Lightroom Classic"},
        {{status(PluginHost::photoshop, true, true), status(PluginHost::captureOne, true, false)}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        FakeInstaller fake;
        fake.statuses = c.statuses;
        QWidget column;
        // The column owns the card through Qt parenting, so nothing deletes it explicitly.
        auto* card = new PluginOfferCard(fake.installer(), &column);
        column.show();
        // isHidden() tells the card's own hidden state. isVisible() would depend on the column
        // being on screen too.
        EXPECT_TRUE(card->isHidden()) << "nothing before the statuses are read";
        card->place();
        EXPECT_EQ(fake.reads, 1);
        EXPECT_EQ(card->title(), c.title);
        EXPECT_EQ(card->isHidden(), QString(c.title).isEmpty()) << c.title;
    }
}

// The installations run one after another: the answer to Photoshop's is what starts Lightroom's,
// and the answer to the last one ends the run and triggers the second reading of the statuses.
TEST(PluginOffer, OnePressInstallsEachMissingHostInOrderAndShowsTheMessagesJoined) {
    FakeInstaller fake;
    fake.statuses = {status(PluginHost::photoshop, true, false), status(PluginHost::lightroom, true, false),
                     status(PluginHost::captureOne, true, false)};
    QWidget column;
    auto* card = new PluginOfferCard(fake.installer(), &column);
    column.show();
    card->place();
    ASSERT_TRUE(zr::test::clicked(card->connectButton(), card->connectButton()->rect().center()));
    EXPECT_TRUE(card->isWorking());
    EXPECT_FALSE(card->connectButton()->isEnabled());
    EXPECT_TRUE(card->connectButton()->text().isEmpty()) << "the spinner stands in for the label";
    // No second run while one runs, even when the disabled button is clicked.
    QTest::mouseClick(card->connectButton(), Qt::LeftButton);
    // Still a single entry after two clicks. Lightroom waits for Photoshop's answer, and a second
    // run would have added Photoshop again.
    EXPECT_EQ(fake.installs, std::vector<PluginHost>{PluginHost::photoshop});
    fake.answer(QString("Photoshop: панель установлена"));
    EXPECT_EQ(fake.installs, (std::vector<PluginHost>{PluginHost::photoshop, PluginHost::lightroom}));
    // Set before the last answer, because the card reads the statuses inside the callback that
    // ends the run. Afterwards would be too late.
    fake.statuses = {status(PluginHost::photoshop, true, true), status(PluginHost::lightroom, true, true)};
    fake.answer(QString("Lightroom: не удалось скопировать"));
    EXPECT_FALSE(card->isWorking());
    EXPECT_EQ(card->title(), "Photoshop: панель установлена · Lightroom: не удалось скопировать");
    EXPECT_TRUE(card->connectButton()->isHidden());
    // With both plug-ins in place the refreshed statuses alone would hide the card. The messages
    // keep it on screen, without a button since nothing is left to connect.
    EXPECT_FALSE(card->isHidden());
    EXPECT_EQ(fake.reads, 2) << "statuses read again after the run";
}

// An answer of nullopt carries no message, so after the run the card falls back to the title,
// button and visibility that the new statuses call for.
TEST(PluginOffer, ARunWithoutMessagesShowsTheRefreshedStatuses) {
    FakeInstaller fake;
    fake.statuses = {status(PluginHost::photoshop, true, false), status(PluginHost::lightroom, true, false)};
    QWidget column;
    auto* card = new PluginOfferCard(fake.installer(), &column);
    column.show();
    card->place();
    ASSERT_TRUE(zr::test::clicked(card->connectButton(), card->connectButton()->rect().center()));
    // Only Lightroom's plug-in turns up as installed, so the title must narrow from both hosts to
    // Photoshop, which stays on offer with a working button.
    fake.statuses = {status(PluginHost::photoshop, true, false), status(PluginHost::lightroom, true, true)};
    fake.answer(std::nullopt);
    fake.answer(std::nullopt);
    EXPECT_FALSE(card->message());
    EXPECT_EQ(card->title(), "Подключить к Adobe Photoshop");
    EXPECT_FALSE(card->connectButton()->isHidden());
    EXPECT_TRUE(card->connectButton()->isEnabled());
    // The press works from the card's last reading, in which Photoshop is still missing, so one
    // installation starts and one answer ends it. The reading that follows finds nothing to offer
    // and hides the card.
    fake.statuses = {status(PluginHost::photoshop, true, true)};
    ASSERT_TRUE(zr::test::clicked(card->connectButton(), card->connectButton()->rect().center()));
    fake.answer(std::nullopt);
    EXPECT_TRUE(card->isHidden());
}

// Thumbnails by file name; a name without a colour yields none. Names asked are recorded.
class Thumbnails {
public:
    // The decoder captures this. The mutex member makes the class neither copyable nor movable, so
    // the captured pointer cannot end up referring to a different object than the one the cache
    // sits in.
    session::ThumbnailCache cache{
        session::ThumbnailCache::Limits{},
        [this](const std::filesystem::path& url, int maxPixel) { return decode(url, maxPixel); }};
    // decode reads this without taking the mutex, so a test fills it before the first card can
    // start loading.
    std::set<std::string> known;
    // Returns a copy made under the lock, so a test can compare the list while the decoder may
    // still be adding to it from another thread.
    std::vector<std::string> asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    std::optional<engine::RenderedImage> decode(const std::filesystem::path& url, int maxPixel) {
        {
            std::lock_guard lock(mutex_);
            // Recorded before the name is looked up, so requests that yield nothing are listed
            // too. An entry joins the name and the size limit, as in "p0.jpg@160".
            asked_.push_back(url.filename().string() + "@" + std::to_string(maxPixel));
        }
        // This is how a missing file is played. The disk is never touched, so the archived paths
        // need not exist for a thumbnail to appear.
        if (known.count(url.filename().string()) == 0) return std::nullopt;
        engine::RenderedImage image;
        image.width = 48;
        image.height = 32;
        // Four bytes a pixel without padding: 48 * 4 = 192 bytes a row, and 32 rows make a buffer
        // of 6144 bytes.
        image.rowBytes = 48 * 4;
        auto buffer = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[image.rowBytes * 32]);
        std::memset(buffer.get(), 200, image.rowBytes * 32);
        // The aliasing constructor shares ownership with the array pointer, so the buffer is still
        // released as an array while the image sees a pointer to const bytes.
        image.pixels = std::shared_ptr<const std::uint8_t>(buffer, buffer.get());
        return image;
    }
    std::mutex mutex_;
    std::vector<std::string> asked_;
};

// Cards and views get pointers to the fixture's thumbnail cache and read its clock. They are
// locals of the test body, so they are gone before the fixture's members are.
class Resume : public test::EditorFixture {
protected:
    Thumbnails thumbnails;
    // Taken once per test and used both for the archive's save time and as the card's clock, so
    // the age comes out exact however long the test takes.
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();

    void SetUp() override {
        // The age is written in the interface language.
        design::installTranslations(design::InterfaceLanguage::russian);
        // The override hides the base version, so it has to be called here for the editor's own
        // preparation to happen.
        EditorFixture::SetUp();
    }

    // Photos are named p0.jpg, p1.jpg and so on, and the first `unsaved` of them are marked
    // edited: archive(5, 2) marks p0 and p1. Only paths are made here; a test that needs the files
    // creates them.
    workspace::WorkspaceArchive archive(int count, int unsaved, std::chrono::seconds age = std::chrono::hours(2)) {
        workspace::WorkspaceArchive a;
        a.savedAt = workspace::WorkspaceArchive::secondsSinceReferenceDate(now - age);
        for (int i = 0; i < count; ++i) {
            workspace::WorkspaceArchive::Photo photo;
            photo.path = (folder.path() / ("p" + std::to_string(i) + ".jpg")).string();
            photo.isEdited = i < unsaved;
            a.photos.push_back(photo);
        }
        return a;
    }
    ResumeCard::Setup setup() {
        ResumeCard::Setup s;
        s.thumbnails = &thumbnails.cache;
        s.now = [this] { return now; };
        return s;
    }
    // The same cache and clock as setup(), for tests that reach the card through the whole
    // workspace. No installer is set.
    EmptyWorkspaceView::Setup viewSetup() {
        EmptyWorkspaceView::Setup s;
        s.thumbnails = &thumbnails.cache;
        s.now = [this] { return now; };
        return s;
    }
};

// The part about unsaved edits appears when their count is not zero. The first archive uses the
// default age of two hours, the second gives five minutes, so both units of the age text are
// covered.
TEST_F(Resume, TheSummaryIsShortWithoutUnsavedEditsAndLongWithThem) {
    ResumeCard clean(archive(3, 0), setup());
    EXPECT_EQ(clean.summary(), "Фото: 3 · 2 часа назад");
    ResumeCard edited(archive(5, 2, std::chrono::minutes(5)), setup());
    EXPECT_EQ(edited.summary(), "Фото: 5 · с несохранёнными правками: 2 · 5 минут назад");
}

// The values follow steps of 7 degrees and 8 units. Offsets are centred exactly: two thumbnails
// stand at -4 and 4, three at -8, 0 and 8. Angles count from the middle index rounded down, so
// with two the first is upright and the second turned by 7.
TEST_F(Resume, ThumbnailsFanOutAboutTheMiddleOne) {
    const struct {
        int index, count;
        double degrees, offset;
    } cases[] = {{0, 1, 0, 0}, {0, 2, 0, -4}, {1, 2, 7, 4}, {0, 3, -7, -8}, {1, 3, 0, 0}, {2, 3, 7, 8}};
    for (const auto& c : cases) {
        const auto place = ResumeCard::placement(c.index, c.count);
        // Exact comparison of doubles works here because the expected values are small whole
        // numbers.
        EXPECT_EQ(place.degrees, c.degrees) << c.index << " of " << c.count;
        EXPECT_EQ(place.offset, c.offset) << c.index << " of " << c.count;
    }
}

TEST_F(Resume, OnlyTheFirstThreeLoadAllAtOnceAndMissingFilesKeepThePlaceholder) {
    // All five names can be decoded, so the absence of p3 and p4 from the requests shows the
    // card's own limit and not a failed lookup.
    thumbnails.known = {"p0.jpg", "p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg"};
    QWidget column;
    auto* card = new ResumeCard(archive(5, 0), setup(), &column);
    EXPECT_TRUE(thumbnails.asked().empty()) << "nothing loads before the card is on screen";
    column.show();
    // Loading ends through the event loop, so events are pumped until the card reports that
    // nothing is outstanding.
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return !card->loading(); }));
    EXPECT_EQ(thumbnails.asked(), (std::vector<std::string>{"p0.jpg@160", "p1.jpg@160", "p2.jpg@160"}));
    EXPECT_EQ(card->thumbnails().size(), 3u);

    auto gone = archive(2, 0);
    // A name such as "p0.jpg.gone" is not in the known set, so the decoder returns nothing for it.
    for (auto& photo : gone.photos) photo.path += ".gone";
    auto* missing = new ResumeCard(gone, setup(), &column);
    // Qt does not show a child added to a parent that is already visible, so this card needs its
    // own show() before it starts loading.
    missing->show();
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return !missing->loading(); }));
    EXPECT_TRUE(missing->thumbnails().empty());
    EXPECT_TRUE(missing->continueButton()->isEnabled());
    // The placeholder's accent plate is drawn at the stack's centre.
    const QImage image = zr::test::grabbed(*missing->thumbnailStack());
    // The sample lies at (35, 7), 17 above the height of 24. An alpha above zero is enough to tell
    // the plate from an undrawn, transparent stack.
    const QColor plate = zr::test::colorAt(image, QPointF(35, 24 - 17));
    EXPECT_GT(plate.alpha(), 0);
}

// Forgetting has three effects to check: the view drops the card, the model drops its archive, and
// the file on disk is deleted.
TEST_F(Resume, ForgettingRemovesTheCardAndTheArchive) {
    const auto archived = archive(2, 1);
    const auto file = home.root() / "app" / workspace::WorkspaceArchive::fileName;
    // Saved for real as well as given to the model. Without the file, the last check would pass
    // even if forgetting deleted nothing.
    ASSERT_TRUE(workspace::WorkspaceArchive::save(archived, file));
    model->setResumable(archived);
    EmptyWorkspaceView view(*model, viewSetup());
    view.resize(1100, 800);
    view.show();
    zr::test::processPendingEvents();
    ASSERT_NE(view.resumeCard(), nullptr);
    ASSERT_TRUE(zr::test::clicked(view.resumeCard()->forgetButton()));
    zr::test::processPendingEvents();
    EXPECT_EQ(view.resumeCard(), nullptr);
    EXPECT_FALSE(model->resumable());
    EXPECT_FALSE(std::filesystem::exists(file));
}

// The card's opacity while it fades; 1 at rest.
double opacityOf(const QWidget& place) {
    // qobject_cast gives null both for no effect and for an effect of another type, so either
    // counts as fully opaque.
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(place.graphicsEffect());
    return effect != nullptr ? effect->opacity() : 1.0;
}

TEST_F(Resume, TheCardComesInFromTheTopEdgeAndLeavesThroughItWhileFading) {
    using namespace std::chrono_literals;
    EmptyWorkspaceView view(*model, viewSetup());
    view.resize(1100, 800);
    view.show();
    zr::test::processPendingEvents();
    // The drop zone's resting position without a card. It is the baseline for both directions, and
    // the zone has to return to it exactly at the end.
    const int dropTopAlone = view.dropZone()->y();

    // Created after the first layout has settled, so the motion started by setResumable below is
    // stepped by advance() alone.
    zr::test::SteppedMotion animations;
    model->setResumable(archive(2, 1));
    ASSERT_NE(view.resumeCard(), nullptr);
    // The card sits in a place widget that clips it and outlives the view's hold on the card while
    // it leaves. QPointer turns null when that widget is deleted, which the end of the test
    // checks.
    QPointer<QWidget> place = view.resumeCard()->parentWidget();
    const int cardHeight = view.resumeCard()->sizeHint().height();
    animations.advance(100ms);
    // Half-way through the ease-out: partly in, the card's lower part showing, below it moved.
    EXPECT_GT(opacityOf(*place), 0.5);
    EXPECT_LT(opacityOf(*place), 0.95);
    EXPECT_GT(place->height(), cardHeight / 2);
    EXPECT_LT(place->height(), cardHeight);
    EXPECT_LT(view.resumeCard()->y(), 0) << "the card stands above its place's top edge";
    // QRect::bottom() is y + height - 1, so this pins the card's last row to the last row of its
    // place. A card 60 high in a place 40 high would stand at y = -20 with its bottom at 39.
    EXPECT_EQ(view.resumeCard()->geometry().bottom(), place->height() - 1);
    const int dropTopComing = view.dropZone()->y();
    zr::test::saveScreenshot(zr::test::grabbed(view), QStringLiteral("empty-workspace-resume-card-arriving"));
    // 250 ms in total, past the end of the motion, so the final state is checked without landing
    // on its exact last frame.
    animations.advance(150ms);
    EXPECT_EQ(place->graphicsEffect(), nullptr) << "at rest the card paints without an effect";
    EXPECT_EQ(place->height(), cardHeight);
    EXPECT_EQ(view.resumeCard()->y(), 0);
    const int dropTopWithCard = view.dropZone()->y();
    EXPECT_NE(dropTopWithCard, dropTopAlone);
    // Distances are compared without a sign: the test asks that the zone is strictly between its
    // two resting positions, not which way it moves.
    EXPECT_GT(std::abs(dropTopComing - dropTopAlone), 0);
    EXPECT_LT(std::abs(dropTopComing - dropTopAlone), std::abs(dropTopWithCard - dropTopAlone));

    QTest::mouseClick(view.resumeCard()->forgetButton(), Qt::LeftButton);
    EXPECT_EQ(view.resumeCard(), nullptr) << "gone from the workspace at once";
    // The view no longer reports the card, yet its place must live on for the leaving motion to
    // have something to draw.
    ASSERT_FALSE(place.isNull());
    animations.advance(100ms);
    // The same curve running out: past half-way less than half of the opacity and of the height is
    // left, but neither is at zero yet.
    EXPECT_GT(opacityOf(*place), 0.05);
    EXPECT_LT(opacityOf(*place), 0.5);
    EXPECT_GT(place->height(), 0);
    EXPECT_LT(place->height(), cardHeight / 2);
    const int dropTopLeaving = view.dropZone()->y();
    EXPECT_GT(std::abs(dropTopLeaving - dropTopAlone), 0);
    EXPECT_LT(std::abs(dropTopLeaving - dropTopAlone), std::abs(dropTopWithCard - dropTopAlone));
    animations.advance(150ms);
    // A widget given to deleteLater() is destroyed when its DeferredDelete event is delivered.
    // Sending those events here makes it happen before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(place.isNull());
    EXPECT_EQ(view.dropZone()->y(), dropTopAlone);
}

TEST_F(Resume, ContinuingRestoresThePhotographs) {
    const auto archived = archive(2, 0);
    // Unlike the cards on fake thumbnails, restoring opens the photographs, so files have to stand
    // at the archived paths.
    for (const auto& photo : archived.photos) std::filesystem::copy_file(photoFile("src.png"), photo.path);
    model->setResumable(archived);
    EmptyWorkspaceView view(*model, viewSetup());
    view.show();
    zr::test::processPendingEvents();
    ASSERT_NE(view.resumeCard(), nullptr);
    ASSERT_TRUE(
        zr::test::clicked(view.resumeCard()->continueButton(), view.resumeCard()->continueButton()->rect().center()));
    // The press only starts the restoring. The held probes are run and the editor settled before
    // the model's photographs are counted.
    probes.runAll();
    settle();
    EXPECT_FALSE(model->resumable());
    EXPECT_EQ(model->photos().size(), 2u);
}

using EmptyWorkspace = test::EditorFixture;

// The two views share one fake. The first finds no hosts, so hints and offer stay hidden; the
// second finds Lightroom without its plug-in and shows both.
TEST_F(EmptyWorkspace, WithoutAnArchiveTheColumnHasNoResumeCardAndHostHintsOnlyWithAHost) {
    FakeInstaller fake;
    EmptyWorkspaceView::Setup setup;
    setup.plugins = fake.installer();
    EmptyWorkspaceView view(*model, setup);
    view.resize(1100, 800);
    view.show();
    zr::test::processPendingEvents();
    EXPECT_EQ(view.resumeCard(), nullptr);
    EXPECT_FALSE(view.hostHintsShown());
    EXPECT_EQ(fake.reads, 1);
    EXPECT_TRUE(view.offerCard()->isHidden());

    fake.statuses = {status(PluginHost::lightroom, true, false)};
    // A new pair of functions over the same fake, so the counter carries on: the total of 2 also
    // shows that the first view did not read again.
    setup.plugins = fake.installer();
    EmptyWorkspaceView later(*model, setup);
    later.show();
    zr::test::processPendingEvents();
    EXPECT_EQ(fake.reads, 2) << "each new workspace reads the statuses when placed";
    EXPECT_TRUE(later.hostHintsShown());
    EXPECT_FALSE(later.offerCard()->isHidden());
}

TEST_F(EmptyWorkspace, TheAddButtonAsksForTheAddPanel) {
    int asked = 0;
    EmptyWorkspaceView view(*model, {});
    // The lambda refers to the local counter. The view is declared after it and destroyed first,
    // which ends the connection before the counter goes.
    QObject::connect(&view, &EmptyWorkspaceView::addPhotosRequested, [&asked] { ++asked; });
    view.show();
    zr::test::processPendingEvents();
    ASSERT_TRUE(zr::test::clicked(view.dropZone()->addButton(), view.dropZone()->addButton()->rect().center()));
    EXPECT_EQ(asked, 1);
}

TEST_F(EmptyWorkspace, TheDropZoneBrightensUnderThePointerAndItsDashesRepaintOnlyTheBorder) {
    EmptyWorkspaceView view(*model, {});
    view.resize(1100, 800);
    view.show();
    zr::test::processPendingEvents();
    DropZone* zone = view.dropZone();
    const QImage idle = zr::test::grabbed(*zone);
    // The enter event is built by hand and sent synchronously, so the result does not depend on
    // where the real pointer is.
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
    QApplication::sendEvent(zone, &enter);
    EXPECT_TRUE(zone->isHovering());
    // Full at once with no time stepped: this test runs without animation, so the hover picture
    // can be grabbed straight away.
    EXPECT_EQ(zone->hoverProgress(), 1);
    const QImage hovered = zr::test::grabbed(*zone);
    // Inside the plate, away from the border and the contents.
    const QPointF fill(40, zone->height() / 2.0);
    // The plate is translucent, so brightening shows as a higher alpha in the grabbed picture.
    EXPECT_GT(zr::test::colorAt(hovered, fill).alpha(), zr::test::colorAt(idle, fill).alpha());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(zone, &leave);
    EXPECT_EQ(zone->hoverProgress(), 0);

    // The region limits what a moving dash repaints. It must leave out the middle of the zone yet
    // cover the whole line, or the dashes would leave stale pixels.
    const QRegion border = zone->borderRegion();
    EXPECT_FALSE(border.contains(QPoint(zone->width() / 2, zone->height() / 2)));
    EXPECT_TRUE(border.contains(QPoint(zone->width() / 2, 1)));
    // Two points on the diagonal are tried because a rounded corner may pass inside the outer one.
    EXPECT_TRUE(border.contains(QPoint(3, 3)) || border.contains(QPoint(10, 10)));
    zone->setPhase(0.5);
    EXPECT_EQ(zone->phase(), 0.5);
}

TEST_F(EmptyWorkspace, TheDropZonesDashesMoveWithTheClockOnlyWhileShown) {
    // Installed before the view exists, so the dashes run on the stepped clock from their first
    // frame.
    zr::test::SteppedMotion motion;
    EmptyWorkspaceView view(*model, {});
    view.resize(1100, 800);
    view.show();
    zr::test::processPendingEvents();
    DropZone* zone = view.dropZone();
    EXPECT_TRUE(zone->isAnimating());
    // A quarter of the period, to within a frame.
    motion.advance(DropZone::dashPeriod / 4);
    // The phase runs from 0 to 1 over a period, so a quarter of it gives 0.25. The tolerance is
    // one 16 ms frame out of 2400 ms, about 0.007.
    EXPECT_NEAR(zone->phase(), 0.25, 16.0 / 2400);
    view.hide();
    EXPECT_FALSE(zone->isAnimating());
    // Hiding freezes the phase where it was. Time then moves on by another quarter period, and the
    // phase must not follow, nor may a timer stay active and wake an idle window.
    const double stopped = zone->phase();
    motion.advance(DropZone::dashPeriod / 4);
    EXPECT_EQ(zone->phase(), stopped);
    EXPECT_EQ(motion.clock().activeTimerCount(), 0);
}

}  // namespace
}  // namespace zr::ui::editor
