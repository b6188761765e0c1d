// The notice toast and the drop overlay over the real main view and workspace model on fakes:
// where the toast sits, how a new notice replaces it, how its text is cut; which drags the window
// takes, the overlay's wording and life, and that a drop reaches the workspace in every mode.
#include <QAccessible>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "app/DropOverlay.h"
#include "app/MainView.h"
#include "app/NoticeLayer.h"
#include "app/NoticeToast.h"
#include "app/WindowDropTarget.h"
#include "support/ManualLane.h"
#include "support/SteppedMotion.h"
#include "support/WidgetProbe.h"
#include "support/WorkspaceModelFixture.h"
#include "ui/design/Motion.h"
#include "ui/design/ZRPalette.h"

namespace zr::app::test {
namespace {

using namespace std::chrono_literals;
using workspace::Notice;
using workspace::WorkspaceMode;

// Runs the notice layer and the drop target on a real main view, with the workspace model as the
// state they share. A test acts either on the model (a mode, a notice, the drop flag) or on the
// view, by sending it made-up drag events, and then reads the toast or the overlay that results.
// Notices age by the fixture's clock and the overlay's animation by stepped motion, so no test
// waits in real time. Photographs appear in the model only after the queued probes have run and
// the pending events are drained. Tests of drawing alone build a toast or an overlay by itself.
class ChromeTest : public workspace::test::WorkspaceModelFixture {
protected:
    // As a member of the derived fixture the view is destroyed before the base's model, to which
    // it was given a reference.
    std::unique_ptr<MainView> view;
    // Set in SetUp and never deleted by the fixture; use them only while the view stands.
    NoticeLayer* notices = nullptr;
    WindowDropTarget* target = nullptr;

    void SetUp() override {
        // Has to come first: it fills the model that the constructors below dereference.
        make();
        view = std::make_unique<MainView>(*model);
        notices = new NoticeLayer(*model);
        view->addOverlay(notices, {});
        // The target gets a function instead of a finished overlay, because overlays come and go
        // with the drags; each new one enters the view's overlay layer through it.
        target = new WindowDropTarget(
            *model, [this](QWidget* overlay) { view->addOverlay(overlay, {}); }, view.get());
        view->installDropTarget(target);
        // At this size the drag position used below, (600, 400), is the centre of the view.
        view->resize(1200, 800);
        view->show();
        zr::test::processPendingEvents();
    }

    // Qt's drag events keep only a pointer to the data, so the caller must hold the result until
    // the event has been delivered.
    static std::unique_ptr<QMimeData> filesData(const std::vector<std::filesystem::path>& files) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const auto& file : files) urls << QUrl::fromLocalFile(QString::fromStdString(file.string()));
        data->setUrls(urls);
        return data;
    }
    // Plays a drag entering the view; true when the view took it.
    bool enter(const QMimeData& data) {
        // sendEvent delivers before it returns, so the accepted flag is already the view's answer
        // when it is read.
        QDragEnterEvent event(QPoint(600, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
        return event.isAccepted();
    }
    void leave() {
        QDragLeaveEvent event;
        QApplication::sendEvent(view.get(), &event);
        // Draining the queue lets the overlay finish going away, so a caller can check straight
        // after leave() that it was deleted.
        zr::test::processPendingEvents();
    }
    bool drop(const QMimeData& data) {
        // The answer is about taking the drop only: the dropped files are still to be probed when
        // this returns.
        QDropEvent event(QPointF(600, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
        zr::test::processPendingEvents();
        return event.isAccepted();
    }
    // Deletions asked for outside any event delivery wait for a loop of their own.
    static void flushDeletions() {
        zr::test::processPendingEvents();
        // Processing events passes over a deferred deletion that was posted with no event loop
        // running; naming the event type delivers it, and nullptr stands for every receiver.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // No overlay at all counts as not shown, so this also holds before the first drag and after a
    // deletion.
    bool overlayShown() const { return target->overlay() != nullptr && target->overlay()->isVisible(); }
};

TEST_F(ChromeTest, ToastSitsHigherOnlyInAnEditorWithPhotographs) {
    // The row without photographs must stay first, since a photograph added for a later row is
    // never taken out again. Distances run from the capsule's bottom to the layer's: in a layer
    // 800 high, 24 puts the bottom at 776 and 124 puts it at 676.
    const struct {
        WorkspaceMode mode;
        bool photos;
        int distance;
    } cases[] = {{WorkspaceMode::editor, false, 24},
                 {WorkspaceMode::editor, true, 124},
                 {WorkspaceMode::batch, true, 24},
                 {WorkspaceMode::review, true, 24}};
    for (const auto& c : cases) {
        if (c.photos && model->photos().empty()) addAndSettle({photoFile("a.png")});
        model->setMode(c.mode);
        model->postNotice("Готово", Notice::Tone::success);
        zr::test::processPendingEvents();
        NoticeToast* toast = notices->toast();
        ASSERT_NE(toast, nullptr);
        // capsuleRect() is in the toast's own coordinates; adding the toast's position brings it
        // into the layer's, where the height and width below are measured.
        const QRectF capsule = toast->capsuleRect().translated(toast->pos());
        EXPECT_NEAR(notices->height() - capsule.bottom(), c.distance, 1) << int(c.mode) << c.photos;
        EXPECT_NEAR(capsule.center().x(), notices->width() / 2.0, 1);
        EXPECT_TRUE(toast->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
}

TEST_F(ChromeTest, NewNoticeIsANewToastEvenWithTheSameTextAndTheLayerEmptiesWhenCleared) {
    model->postNotice("Сохранено", Notice::Tone::info);
    // A QPointer turns null when its widget is deleted, which proves the old toast gone even if a
    // new one were to get the same address.
    QPointer<NoticeToast> first = notices->toast();
    ASSERT_FALSE(first.isNull());
    clock.advance(2s);
    model->postNotice("Сохранено", Notice::Tone::warning);
    flushDeletions();
    ASSERT_NE(notices->toast(), nullptr);
    EXPECT_NE(notices->toast(), first.data());
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(notices->toast()->notice().tone, Notice::Tone::warning);
    // The newer notice lasts its own 3.6 s.
    clock.advance(2s);
    // 4 s have passed since the first notice, more than its 3.6 s, yet the second was posted at 2
    // s and runs until 5.6 s. A timer left over from the first would have emptied the layer here.
    EXPECT_NE(notices->toast(), nullptr);
    // This brings the time to 5.7 s, just past the second notice's end.
    clock.advance(1700ms);
    flushDeletions();
    EXPECT_EQ(notices->toast(), nullptr);
    // Looks for toasts left as children of the layer, which toast() returning null would not
    // reveal.
    EXPECT_TRUE(notices->findChildren<NoticeToast*>().isEmpty());
}

TEST_F(ChromeTest, ToastTextIsCutAtTheEndOfTheSecondLine) {
    const std::string words = "Фото не удалось сохранить, потому что папка назначения недоступна для записи";
    const struct {
        std::string text;
        int lines;
        bool cut;
    } cases[] = {{"Готово", 1, false}, {words, 2, false}, {words + words + words + words, 2, true}};
    // The middle row fills two lines without loss, so it shows that the ellipsis comes from cut
    // text and not from reaching the second line.
    for (const auto& c : cases) {
        NoticeToast toast(Notice{QUuid::createUuid(), c.text, Notice::Tone::info}, 320);
        EXPECT_EQ(toast.lines().size(), c.lines) << c.text;
        EXPECT_EQ(toast.lines().last().endsWith(QStringLiteral("…")), c.cut) << c.text;
        // The limit is 371: 320 for the text, 14 at each side, 14 for the symbol, 8 more and 1 for
        // rounding.
        EXPECT_LE(toast.capsuleRect().width(), 320 + 14 * 2 + 14 + 8 + 1) << c.text;
    }
}

// A notice is a notification to screen readers, named by its whole text: Orca reads a
// notification as it appears (an alert inside the window it does not).
TEST_F(ChromeTest, ANoticeIsANotificationNamedByItsText) {
    NoticeToast toast(Notice{QUuid::createUuid(), "Сохранено: a.jpg", Notice::Tone::info}, 320);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(&toast);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->role(), QAccessible::Notification);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Сохранено: a.jpg"));
}

TEST_F(ChromeTest, EachToneHasItsSymbolAndColour) {
    const struct {
        Notice::Tone tone;
        const char* symbol;
        QColor colour;
    } cases[] = {{Notice::Tone::info, "info.circle.fill", ui::design::ZRPalette::accent()},
                 {Notice::Tone::success, "checkmark.circle.fill", ui::design::ZRPalette::success()},
                 {Notice::Tone::warning, "exclamationmark.triangle.fill", ui::design::ZRPalette::warning()}};
    for (const auto& c : cases) {
        EXPECT_EQ(NoticeToast::symbolName(c.tone), QString::fromLatin1(c.symbol));
        NoticeToast toast(Notice{QUuid::createUuid(), "Текст", c.tone}, 400);
        const QImage image = zr::test::grabbed(toast);
        const QRectF capsule = toast.capsuleRect();
        // Somewhere in the symbol's square the tone's own colour is painted.
        bool found = false;
        // The symbol is a square of 14, set in by 14 from the capsule's left edge and centred on
        // its height.
        const QRectF symbol(capsule.left() + 14, capsule.center().y() - 7, 14, 14);
        // Half-point steps reach every pixel at a device ratio of 2 as well; both loops end at the
        // first match.
        for (double y = symbol.top(); y < symbol.bottom() && !found; y += 0.5)
            for (double x = symbol.left(); x < symbol.right() && !found; x += 0.5) {
                const QColor seen = zr::test::colorAt(image, {x, y});
                // Each channel may be off by up to 11, so blending at the symbol's edges or slight
                // rounding does not hide the colour.
                found = std::abs(seen.red() - c.colour.red()) < 12 && std::abs(seen.green() - c.colour.green()) < 12 &&
                        std::abs(seen.blue() - c.colour.blue()) < 12;
            }
        EXPECT_TRUE(found) << c.symbol;
    }
}

TEST_F(ChromeTest, FileDragShowsTheOverlayInTheModesWordingUntilItLeaves) {
    const auto data = filesData({photoFile("a.png")});
    const struct {
        WorkspaceMode mode;
        const char* title;
    } cases[] = {{WorkspaceMode::editor, "Отпустите, чтобы открыть"},
                 {WorkspaceMode::review, "Отпустите, чтобы открыть"},
                 {WorkspaceMode::batch, "Отпустите, чтобы добавить в пакет"}};
    for (const auto& c : cases) {
        // The mode is set before the drag enters, as the overlay's wording follows the mode.
        model->setMode(c.mode);
        ASSERT_TRUE(enter(*data));
        ASSERT_TRUE(overlayShown());
        EXPECT_EQ(target->overlay()->title(), QString::fromUtf8(c.title));
        EXPECT_EQ(DropOverlay::subtitle(), QStringLiteral("Фото, папки и RAW — всё сразу"));
        EXPECT_TRUE(target->overlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
        // It covers the working area.
        EXPECT_EQ(target->overlay()->size(), view->overlayLayer()->size());
        // Taken before the drag leaves, while the target still has the overlay; afterwards it
        // tells a deleted overlay from a merely hidden one.
        QPointer<DropOverlay> shown = target->overlay();
        leave();
        EXPECT_FALSE(overlayShown());
        EXPECT_TRUE(shown.isNull());
    }
}

TEST_F(ChromeTest, FolderDroppedInBatchModeReachesTheWorkspace) {
    photoFile("shoot/one.png");
    photoFile("shoot/two.png");
    model->setMode(WorkspaceMode::batch);
    const auto data = filesData({folder.path() / "shoot"});
    ASSERT_TRUE(enter(*data));
    EXPECT_EQ(target->overlay()->title(), QStringLiteral("Отпустите, чтобы добавить в пакет"));
    EXPECT_TRUE(drop(*data));
    EXPECT_FALSE(overlayShown());
    // The drop only queues the look into the folder. The probes run when told to, and their
    // findings reach the model through the event queue, so both calls must precede the count.
    probes.runAll();
    zr::test::processPendingEvents();
    ASSERT_EQ(model->photos().size(), 2u);
    EXPECT_EQ(model->mode(), WorkspaceMode::batch);
}

TEST_F(ChromeTest, TextAndWebLinksAreRefusedAndShowNothing) {
    QMimeData text;
    // A path given as plain text is not a URL, and the link below is a URL but not a local file:
    // each fails for its own reason.
    text.setText(QStringLiteral("/tmp/a.png"));
    QMimeData link;
    link.setUrls({QUrl(QStringLiteral("https://example.com/a.png"))});
    for (const QMimeData* data : {&text, &link}) {
        EXPECT_FALSE(enter(*data));
        EXPECT_FALSE(overlayShown());
        // The drop is sent although the enter was refused, so the drop has to be turned down on
        // its own account.
        EXPECT_FALSE(drop(*data));
    }
    EXPECT_TRUE(model->photos().empty());
}

TEST_F(ChromeTest, WorkspaceFlagShowsTheSameOverlay) {
    model->setDropTargeted(true);
    // Checked without draining events: setting the flag shows the overlay at once.
    ASSERT_TRUE(overlayShown());
    EXPECT_EQ(target->overlay()->title(), QStringLiteral("Отпустите, чтобы открыть"));
    // A drag over the rest of the window meanwhile keeps the one overlay.
    const auto data = filesData({photoFile("a.png")});
    DropOverlay* shown = target->overlay();
    ASSERT_TRUE(enter(*data));
    EXPECT_EQ(target->overlay(), shown);
    // The drag's end withdraws only the drag's reason for the overlay. The workspace flag is still
    // set, so the overlay stays until that is cleared too.
    leave();
    EXPECT_TRUE(overlayShown());
    model->setDropTargeted(false);
    zr::test::processPendingEvents();
    EXPECT_FALSE(overlayShown());
}

TEST_F(ChromeTest, PulseMovesTheDashesAndBreathesTheBadgeInItsOwnRegion) {
    DropOverlay overlay(false);
    overlay.resize(1000, 700);
    const QRectF badge = overlay.badgeRect();
    const QPointF rim(badge.center().x() + 47 * 1.0, badge.center().y());  // inside at 1.08, outside at 0.94
    overlay.setPulse(0);
    const QImage small = zr::test::grabbed(overlay);
    overlay.setPulse(1);
    // 36 is two whole dash periods of 18, so the dashes look the same at both ends of the pulse
    // and only the badge differs between these two pictures.
    EXPECT_DOUBLE_EQ(overlay.dashPhase(), 36);
    EXPECT_DOUBLE_EQ(overlay.badgeScale(), 1.08);
    const QImage large = zr::test::grabbed(overlay);
    EXPECT_GT(zr::test::colorAt(large, rim).green(), zr::test::colorAt(small, rim).green() + 4);
    // A quarter of the way the dashes stand half a period (9 of 18 points) along: along the top
    // edge, dashes stand where gaps were.
    overlay.setPulse(0.25);
    const QImage moved = zr::test::grabbed(overlay);
    int changed = 0;
    // One sample per point over about eleven periods, well away from the corners; more than half
    // must differ from the picture at pulse 0.
    for (double x = 200; x < 400; x += 1)
        changed += zr::test::colorAt(moved, {x, 19.25}) != zr::test::colorAt(small, {x, 19.25});
    EXPECT_GT(changed, 100);

    // The region must take in what the pulse changes, the frame (here the middles of the top and
    // left edges) and the badge, and leave out what stays still.
    const QRegion region = overlay.pulseRegion();
    EXPECT_TRUE(region.contains(QPoint(500, 19)));
    EXPECT_TRUE(region.contains(QPoint(19, 350)));
    EXPECT_TRUE(region.contains(badge.center().toPoint()));
    EXPECT_FALSE(region.contains(QPoint(250, 200)));  // dimmed content between frame and card
    const QRectF card = overlay.cardRect();
    EXPECT_FALSE(region.contains(QPoint(int(card.center().x()), int(card.bottom() - 30))));  // the texts
}

TEST_F(ChromeTest, OverlayPulsesWhileShownAndFadesOutWhenDismissed) {
    // Stands before the overlay so that its animations are stepped from their start.
    zr::test::SteppedMotion motion;
    QPointer<DropOverlay> overlay = new DropOverlay(true, view->overlayLayer());
    overlay->resize(view->overlayLayer()->size());
    overlay->show();
    EXPECT_TRUE(overlay->isPulsing());
    // Faded in after 0.16 s; half way along the 1.1 s pulse at 0.55 s.
    motion.advance(std::chrono::milliseconds(160));
    EXPECT_EQ(overlay->opacity(), 1);
    // 160 + 390 = 550 ms, half of the 1100 ms pulse.
    motion.advance(std::chrono::milliseconds(390));
    EXPECT_NEAR(overlay->pulse(), 0.5, 0.01);
    // Dismissing stops the pulse at once, but the overlay lives on through a fade of 160 ms and
    // then asks for its own deletion, which is delivered by hand below.
    overlay->dismiss();
    EXPECT_FALSE(overlay->isPulsing());
    motion.advance(std::chrono::milliseconds(160));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(overlay.isNull());
}

}  // namespace
}  // namespace zr::app::test
