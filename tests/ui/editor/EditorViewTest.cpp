// The whole editor area over the workspace on fakes and the real canvas: which layers show for
// which state, opening and failing, splitting, brushing, keys and drops.
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "engine/ImageIOError.h"
#include "platform/imaging/Image.h"
#include "support/ManualLane.h"
#include "support/WidgetProbe.h"
#include "ui/canvas/CanvasKey.h"
#include "ui/canvas/CanvasView.h"
#include "ui/canvas/PhotoKeys.h"
#include "ui/design/Accessibility.h"
#include "ui/toolcolumn/Catalogue.h"
#include "ui/design/ZRButton.h"
#include "ui/editor/BackdropTitle.h"
#include "ui/editor/BrushCanvasHUD.h"
#include "ui/editor/CanvasHUD.h"
#include "ui/editor/CanvasStatusRow.h"
#include "ui/editor/EditorView.h"
#include "ui/editor/SplitKnob.h"
#include "ui/editor/detail/ProgressCard.h"

namespace zr::ui::editor {
namespace {

using canvas::CanvasKey;

// Checks the assembled editor view in both directions: tests change the model and read what the
// view shows, or send clicks, keys, drags and strokes to the view and read what reached the model.
// Opening work waits on a lane until settle() runs it, so a test can look at the state before a
// photo has opened. place() may come before or after openPhotos(): before, the view lives through
// the opening; after, it has to start from the result. Canvas tiles are queued on a lane that no
// test here runs, so the checks concern state, geometry, focus and text rather than rendered
// pixels.
class Editor : public test::EditorFixture {
protected:
    zr::test::ManualLane tiles;
    zr::test::FakeFileManager files;
    std::unique_ptr<EditorView> view;

    // Repeats the base set-up instead of calling it, because the fake file manager has to be in
    // the services before make() builds the model from them.
    void SetUp() override {
        auto s = services();
        s.interactiveLane = &marking;
        s.fileManager = &files;
        make(std::move(s));
        model->useSessionBackend(backend);
    }
    // The view holds on to the model, so it has to be gone before the base class resets it.
    void TearDown() override {
        view.reset();
        EditorFixture::TearDown();
    }
    void place() {
        EditorView::Setup setup;
        setup.defaults = &defaults;
        setup.canvasLane = &tiles;
        setup.clock = &clock;
        view = std::make_unique<EditorView>(*model, std::move(setup));
        view->resize(1280, 800);
        view->show();
        zr::test::processPendingEvents();
    }
    // The overlays may be absent altogether as well as hidden, so null counts as not shown.
    bool shown(QWidget* widget) const { return widget != nullptr && widget->isVisible(); }
};

TEST_F(Editor, AnEmptyListShowsOnlyTheEmptyWorkspaceUntilTheFirstPhotoAndAfterTheLast) {
    place();
    ASSERT_NE(view->emptyWorkspace(), nullptr);
    EXPECT_TRUE(view->emptyWorkspace()->isVisible());
    EXPECT_FALSE(view->canvasView()->isVisible());
    // The hidden canvas takes no focus, through the stage or else: Tab would stop on nothing.
    EXPECT_EQ(view->stage()->focusProxy(), nullptr);
    EXPECT_EQ(view->stage()->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(shown(view->canvasHud()));
    EXPECT_TRUE(view->originalLabel().isEmpty());
    EXPECT_EQ(view->inspector()->width(), toolcolumn::ToolColumnView::columnWidth);

    openPhotos({"a.png"});
    EXPECT_EQ(view->emptyWorkspace(), nullptr);
    EXPECT_TRUE(view->canvasView()->isVisible());
    // With a photo on show the stage hands its focus to the canvas, the reverse of the empty state
    // above.
    EXPECT_EQ(view->stage()->focusProxy(), view->canvasView());
    EXPECT_TRUE(shown(view->canvasHud()));

    model->removePhotos({model->photos()[0].id});
    zr::test::processPendingEvents();
    ASSERT_NE(view->emptyWorkspace(), nullptr);
    EXPECT_TRUE(view->emptyWorkspace()->isVisible());
    EXPECT_FALSE(view->canvasView()->isVisible());
}

TEST_F(Editor, TheLabelsFollowSplitOriginalAndMasks) {
    openPhotos({"a.png"});
    place();
    // The original wins over the split: with both on, the third row expects the one label
    // \"Оригинал\", no \"После\" and no knob. Mask labels appear when neither is on, and a tool's
    // mask wins over the powder's, as the sixth row shows with both set.
    const struct {
        bool split, original, tool, powder;
        const char* leading;
        const char* after;
        const char* mask;
        bool knob;
    } cases[] = {
        {false, false, false, false, "", "", "", false},
        {true, false, false, false, "До", "После", "", true},
        {true, true, false, false, "Оригинал", "", "", false},
        {true, true, true, true, "Оригинал", "", "", false},
        {true, false, true, false, "До", "После", "", true},
        {false, false, true, true, "", "", "tool", false},
        {false, false, false, true, "", "", "Маска: Профессиональная пудра", false},
        {false, true, false, false, "Оригинал", "", "", false},
    };
    // The rows share one model, so each writes all four switches and inherits nothing from the row
    // before. No events are processed between the setters and the checks: the view has to follow
    // at once.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.leading) + "|" + c.after + "|" + c.mask);
        model->setCompareSplit(c.split);
        model->setShowOriginal(c.original);
        model->setMaskTool(c.tool ? std::optional(settings::DavurodTool::heal) : std::nullopt);
        model->setMaskPowder(c.powder);
        EXPECT_EQ(view->originalLabel(), c.leading);
        EXPECT_EQ(view->afterLabel(), c.after);
        // The word \"tool\" in the table stands for the catalogue's own title, so renaming the
        // tool there doesn't break this test.
        const QString mask =
            QString(c.mask) == "tool" ? "Маска: " + toolcolumn::title(settings::DavurodTool::heal) : c.mask;
        EXPECT_EQ(view->maskLabel(), mask);
        EXPECT_EQ(shown(view->splitKnob()), c.knob);
        // The canvas gets both switches as they are; it is the labels and the knob that settle
        // which of the two is shown.
        EXPECT_EQ(view->canvasView()->splitEnabled(), c.split);
        EXPECT_EQ(view->canvasView()->showOriginal(), c.original);
    }
}

TEST_F(Editor, WithoutASessionTheBrushKeyDoesNothingAndTheCanvasBrushIsOff) {
    // Set before the photo is opened, since the fake backend looks up the failure by file name
    // when it loads.
    backend->loadFailures["a.png"] = std::make_exception_ptr(engine::ImageIOError::unreadable("a.png"));
    openPhotos({"a.png"});
    place();
    ASSERT_FALSE(model->session());
    view->handleCanvasKey(CanvasKey::of(CanvasKey::Kind::toggleBrush));
    EXPECT_FALSE(model->brushActive());
    // Goes round the key handling and sets the model directly; the canvas still has to keep its
    // brush off while there is no session.
    model->setBrushActive(true);
    EXPECT_FALSE(view->canvasView()->brushActive());
    model->setCompareSplit(true);
    EXPECT_FALSE(shown(view->canvasHud()));
    EXPECT_FALSE(shown(view->splitKnob()));
    EXPECT_FALSE(shown(view->brushHud()));
}

TEST_F(Editor, TheProgressCardTellsWhatIsRunning) {
    openPhotos({"a.png"});
    place();
    EXPECT_TRUE(view->progressText().isEmpty());
    // The two flags overlap here on purpose. Opening alone gives the first text, both together
    // give the automatic run's text, and that text stays when opening ends first; with neither,
    // the card has nothing to say.
    model->setIsOpening(true);
    EXPECT_EQ(view->progressText(), "Находим лица и кожу…");
    model->setIsAutoRunning(true);
    EXPECT_EQ(view->progressText(), "Подбираем настройки…");
    model->setIsOpening(false);
    EXPECT_EQ(view->progressText(), "Подбираем настройки…");
    model->setIsAutoRunning(false);
    EXPECT_TRUE(view->progressText().isEmpty());
}

TEST_F(Editor, TheProgressCardMovesOffTheFirstLooksMiddle) {
    photoFile("a.png");
    // Unlike openPhotos(), this doesn't go on to settle(), so the interactive lane isn't run and
    // the opening flag can be set by hand.
    addAndSettle({folder.path() / "a.png"});
    place();
    model->setIsOpening(true);
    auto* card = view->findChild<detail::ProgressCard*>();
    ASSERT_NE(card, nullptr);
    const QPoint middle = view->stage()->rect().center();
    EXPECT_TRUE(card->isVisible());
    EXPECT_TRUE(card->geometry().contains(middle)) << "centred over the placeholder";
    // The preview is 400 × 300 for a photo of 600 × 450, the same 4:3 shape. Its arrival alone has
    // to move the card, without any events being processed.
    model->setFirstLook(imaging::Image::constant(0.5f, 0.4f, 0.3f, 1).cropped(imaging::Rect(0, 0, 400, 300)),
                        {600, 450});
    EXPECT_TRUE(card->isVisible());
    // The forbidden band is the stage less 200 pixels at the top and at the bottom; on a stage 800
    // high it would run from 200 to 600.
    EXPECT_FALSE(card->geometry().intersects(view->stage()->rect().adjusted(0, 200, 0, -200)))
        << "clear of the first look's middle";
    EXPECT_EQ(card->geometry().top(), EditorView::edgePadding);
    EXPECT_NEAR(card->geometry().center().x(), middle.x(), 1);
}

TEST_F(Editor, AShownPhotographTakesTheKeyboardUnlessTextIsTyped) {
    place();
    view->activateWindow();
    // Keyboard focus needs an active window. The result of the wait isn't checked here, but the
    // hasFocus() assertion below stops the test if activation never came.
    zr::test::processEventsUntil([&] { return view->isActiveWindow(); }, std::chrono::seconds(2));
    // Both controls are children of the view, so they compete with the canvas for focus in the
    // same window. As locals they are destroyed before the fixture's view, and Qt takes them off
    // its list of children.
    QPushButton button(QStringLiteral("Добавить"), view.get());
    button.setGeometry(0, 0, 24, 24);
    button.show();
    QLineEdit field(view.get());
    field.setGeometry(30, 0, 80, 24);
    field.show();
    struct Case {
        const char* name;
        QWidget* focused;
        bool canvasTakesIt;
    };
    const Case cases[] = {{"a button", &button, true}, {"a text field", &field, false}};
    int photo = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.focused->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(c.focused->hasFocus());
        // The counter gives each case a new file, photo0.png and then photo1.png, so that a
        // different photograph comes up each time.
        openPhotos({"photo" + std::to_string(photo++) + ".png"});
        model->selectPhoto(model->photos().back().id);
        settle();
        EXPECT_EQ(QApplication::focusWidget(), c.canvasTakesIt ? view->canvasView() : c.focused);
        // The text field keeps the keyboard, so a Y sent now would be typed into it rather than
        // switch the split.
        if (!c.canvasTakesIt) continue;
        // The canvas's letters act at once.
        const bool split = model->compareSplit();
        // Sent to whichever widget has the focus, not to the canvas by name, so the key proves
        // where the keyboard really went.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Y);
        EXPECT_NE(model->compareSplit(), split);
    }
}

TEST_F(Editor, OpeningShowsTheHudsAndASessionFromTheCacheShowsThemAtOnce) {
    place();
    openPhotos({"a.png", "b.png"});
    EXPECT_TRUE(shown(view->canvasHud()));
    EXPECT_TRUE(view->statusRow()->isVisible());
    // Opens the second photo as well, so that stepping back finds a session already made for the
    // first.
    model->stepSelection(1);
    settle();
    model->setBrushActive(true);
    // No settle() follows: Qt's events are processed but the interactive lane stays untouched, so
    // a session that needed opening again would still be missing at the check. The brush was
    // switched on at the other photo and has to survive the step.
    model->stepSelection(-1);
    zr::test::processPendingEvents();
    // Adopted from the cache: no lane work ran, and the bars are there.
    ASSERT_TRUE(model->session());
    EXPECT_TRUE(shown(view->canvasHud()));
    EXPECT_TRUE(shown(view->brushHud()));
}

TEST_F(Editor, AFailedOpenShowsTheCardWhoseActionsReachTheWorkspace) {
    backend->loadFailures["a.png"] = std::make_exception_ptr(engine::ImageIOError::unreadable("a.png"));
    openPhotos({"a.png", "b.png"});
    place();
    OpenFailureCard* card = view->failureCard();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    EXPECT_TRUE(card->failure().fileExists);
    // Centred on the stage.
    const QRect stage = view->stage()->rect();
    // QRect::center() rounds to whole pixels, so the centres of the card and the stage may differ
    // by one.
    EXPECT_NEAR(card->geometry().center().x(), stage.center().x(), 1);
    EXPECT_NEAR(card->geometry().center().y(), stage.center().y(), 1);

    ASSERT_TRUE(zr::test::clicked(card->revealButton(), card->revealButton()->rect().center()));
    ASSERT_EQ(files.revealed.size(), 1u);
    EXPECT_EQ(files.revealed[0].at(0).filename(), "a.png");

    // The failure is lifted before the retry; left in place, the same file would fail again and
    // the card would stay.
    backend->loadFailures.clear();
    ASSERT_TRUE(zr::test::clicked(card->retryButton(), card->retryButton()->rect().center()));
    settle();
    EXPECT_TRUE(model->session());
    EXPECT_EQ(view->failureCard(), nullptr);

    backend->loadFailures["b.png"] = std::make_exception_ptr(engine::ImageIOError::unreadable("b.png"));
    model->stepSelection(1);
    settle();
    // Fetched again because the earlier card went away with the successful retry, and the old
    // pointer must not be used.
    card = view->failureCard();
    ASSERT_NE(card, nullptr);
    // Not heard as retouched: the session on hand is the photo before it.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view->canvasView())->text(QAccessible::Name), "b.png");
    // Copied before the click, since removing the photo takes the card and its failure away.
    const QUuid failed = card->failure().photo;
    ASSERT_TRUE(zr::test::clicked(card->removeButton(), card->removeButton()->rect().center()));
    zr::test::processPendingEvents();
    EXPECT_EQ(model->photos().size(), 1u);
    EXPECT_NE(model->photos()[0].id, failed);
}

TEST_F(Editor, RevealWithoutASelectionDoesNothing) {
    backend->loadFailures["a.png"] = std::make_exception_ptr(engine::ImageIOError::unreadable("a.png"));
    openPhotos({"a.png"});
    place();
    // A QPointer turns null when the card is deleted, so the checks below hold whether the card is
    // merely hidden or already gone.
    QPointer<OpenFailureCard> card = view->failureCard();
    ASSERT_TRUE(card);
    model->clearSelection();
    // The card goes at once with the selection, so no one can click it; a stray click that still
    // reached its button before it is deleted reveals nothing.
    EXPECT_TRUE(!card || !card->isVisible());
    if (card) QTest::mouseClick(card->revealButton(), Qt::LeftButton);
    EXPECT_TRUE(files.revealed.empty());
}

TEST_F(Editor, CanvasKeysActOnTheWorkspace) {
    openPhotos({"a.png", "b.png", "c.png"});
    place();
    view->handleCanvasKey(CanvasKey::holdOriginal(true));
    EXPECT_TRUE(model->showOriginal());
    view->handleCanvasKey(CanvasKey::holdOriginal(false));
    EXPECT_FALSE(model->showOriginal());
    // A size beyond the range is clamped rather than refused: 900 becomes 400.
    view->handleCanvasKey(CanvasKey::brushSize(900));
    EXPECT_EQ(model->brushSize(), 400);
    view->handleCanvasKey(CanvasKey::of(CanvasKey::Kind::next));
    EXPECT_EQ(model->selectedIndex(), 1u);
    view->handleCanvasKey(CanvasKey::of(CanvasKey::Kind::previous));
    EXPECT_EQ(model->selectedIndex(), 0u);
    // Stepping to the second photo and back queued opening work. It has to finish first, because
    // the brush key further down does nothing without a session.
    settle();
    view->handleCanvasKey(CanvasKey::of(CanvasKey::Kind::toggleOriginal));
    EXPECT_TRUE(model->showOriginal());
    // Switches the original off again, so the split and brush checks start from the plain picture.
    view->handleCanvasKey(CanvasKey::of(CanvasKey::Kind::toggleOriginal));
    view->handleCanvasKey(CanvasKey::of(CanvasKey::Kind::toggleSplit));
    EXPECT_TRUE(model->compareSplit());
    view->handleCanvasKey(CanvasKey::of(CanvasKey::Kind::toggleBrush));
    EXPECT_TRUE(model->brushActive());
    EXPECT_FALSE(model->compareSplit()) << "the brush ends the split";
    EXPECT_TRUE(shown(view->brushHud()));
    view->handleCanvasKey(CanvasKey::of(CanvasKey::Kind::exitBrush));
    EXPECT_FALSE(model->brushActive());
    // The real keys reach the same handling: "B" on the canvas.
    QTest::keyClick(view->canvasView(), Qt::Key_B);
    EXPECT_TRUE(model->brushActive());
    QTest::keyClick(view->canvasView(), Qt::Key_Escape);
    EXPECT_FALSE(model->brushActive());
}

TEST_F(Editor, AClickOnTheCanvasOrItsMarginGivesItTheKeysBackFromAFocusedButton) {
    openPhotos({"a.png"});
    place();
    settle();
    // A header button that had the keyboard, as after a hand-over.
    QPushButton header(QStringLiteral("Добавить"), view.get());
    header.setGeometry(0, 0, 24, 24);
    header.show();
    // Space presses a focused QPushButton. This count has to stay at zero, which shows that the
    // space bar below went to the canvas and not to the header.
    int pressed = 0;
    QObject::connect(&header, &QPushButton::clicked, [&] { ++pressed; });
    view->activateWindow();
    zr::test::processEventsUntil([&] { return view->isActiveWindow(); }, std::chrono::seconds(2));
    canvas::CanvasView* canvas = view->canvasView();
    CanvasHUD* bar = view->canvasHud();
    ASSERT_NE(bar, nullptr);
    struct Case {
        const char* name;
        QWidget* target;
        QPoint at;
        Qt::MouseButton button;
    };
    // The first point lies three pixels in from the canvas's left edge, halfway down. The last
    // lies in the corner of the bar's widget, outside the capsule it draws, where a click would
    // otherwise be swallowed by the bar.
    const Case cases[] = {
        {"the canvas's margin", canvas, {3, canvas->height() / 2}, Qt::LeftButton},
        {"the picture, right button", canvas, canvas->rect().center(), Qt::RightButton},
        {"the zoom bar's shadow", bar, {1, 1}, Qt::LeftButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        header.setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(header.hasFocus());
        QTest::mouseClick(c.target, c.button, {}, c.at);
        EXPECT_EQ(QApplication::focusWidget(), canvas);
        // Falls back to the view when nothing has the focus, so a failed expectation above doesn't
        // turn into a key event sent to null.
        QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : view.get();
        // Press and release are sent apart because the original shows just as long as the key is
        // held.
        QTest::keyPress(keys, Qt::Key_Space, {}, -1);
        EXPECT_TRUE(model->showOriginal());
        QTest::keyRelease(keys, Qt::Key_Space);
        EXPECT_FALSE(model->showOriginal());
        // Compared with its own earlier value because the cases share the model: each one flips
        // the split that the last left behind.
        const bool split = model->compareSplit();
        QTest::keyClick(keys, Qt::Key_Y);
        EXPECT_NE(model->compareSplit(), split);
        EXPECT_EQ(pressed, 0);
    }
}

TEST_F(Editor, TheBrushHudSitsAtTheBottomCentreAndTheZoomBarInTheCorner) {
    openPhotos({"a.png"});
    place();
    model->setBrushActive(true);
    const QRect stage = view->stage()->rect();
    BrushCanvasHUD* brush = view->brushHud();
    ASSERT_NE(brush, nullptr);
    // The capsule is given in the HUD's own coordinates and is smaller than the widget, so it is
    // moved by the widget's position before it is measured against the stage.
    const QRectF capsule = brush->capsule().translated(brush->pos());
    // For integers QRect::center() gives (width − 1) / 2 rounded down, half a pixel or more short
    // of the true middle: a width of 801 gives 400 where the middle is 400.5.
    EXPECT_NEAR(capsule.center().x(), stage.center().x() + 0.5, 1);
    // Measured from height() because QRect::bottom() is one less than the real edge.
    EXPECT_NEAR(capsule.bottom(), stage.height() - EditorView::edgePadding, 1);
    CanvasHUD* bar = view->canvasHud();
    const QRectF corner = bar->capsule().translated(bar->pos());
    EXPECT_NEAR(corner.right(), stage.width() - EditorView::edgePadding, 1);
    EXPECT_NEAR(corner.bottom(), stage.height() - EditorView::edgePadding, 1);
}

TEST_F(Editor, TheKnobRidesTheSplitLine) {
    openPhotos({"a.png"});
    place();
    model->setCompareSplit(true);
    SplitKnob* knob = view->splitKnob();
    ASSERT_NE(knob, nullptr);
    model->canvas().setSplitFraction(0.3);
    // The knob's widget covers the whole stage and stays put; what moves is the centre inside it.
    // At a fraction of 0.3 on a stage 1000 wide, that centre would be at x = 300.
    EXPECT_EQ(knob->geometry(), view->stage()->rect());
    EXPECT_NEAR(knob->centre().x(), view->stage()->width() * 0.3, 0.01);
    EXPECT_NEAR(knob->centre().y(), view->stage()->height() * 0.5, 0.01);
}

TEST_F(Editor, BrushingOnTheCanvasLeavesMarks) {
    openPhotos({"a.png"});
    place();
    model->setBrushActive(true);
    ASSERT_TRUE(view->canvasView()->brushActive());
    const QPoint middle = view->canvasView()->rect().center();
    // A press and a release at the same point, with no move between them, must leave exactly one
    // mark. The middle of the canvas is used because the photo lies there.
    QTest::mousePress(view->canvasView(), Qt::LeftButton, {}, middle);
    QTest::mouseRelease(view->canvasView(), Qt::LeftButton, {}, middle);
    EXPECT_EQ(model->editor().settings().heal.spots.size(), 1u);
    EXPECT_EQ(model->brushMarksInImage().size(), 1u);
}

TEST_F(Editor, TheSameDropStateIsWrittenOnce) {
    openPhotos({"a.png"});
    place();
    int writes = 0;
    QObject::connect(model.get(), &workspace::WorkspaceModel::dropTargetedChanged, [&] { ++writes; });
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(photoFile("d.png").string()))});
    auto* canvas = view->canvasView();
    // A second enter with no leave between must not write the state again. The count therefore
    // goes to 1 after two enters and to 2 after two leaves.
    for (int i = 0; i < 2; ++i) {
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, {});
        // sendEvent delivers at once and doesn't take ownership, so the event can live on the
        // stack and the state can be read straight afterwards.
        QApplication::sendEvent(canvas, &enter);
    }
    EXPECT_TRUE(model->dropTargeted());
    EXPECT_EQ(writes, 1);
    for (int i = 0; i < 2; ++i) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(canvas, &leave);
    }
    EXPECT_FALSE(model->dropTargeted());
    EXPECT_EQ(writes, 2);
    // The leaves above cleared the state, so a new enter sets it again; otherwise the check after
    // the drop would pass without the drop clearing anything.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(canvas, &enter);
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(canvas, &drop);
    EXPECT_FALSE(model->dropTargeted());
    // The dropped file is first examined on the probe lane. Until that has run, the photo isn't in
    // the list and settle() has nothing of it to open.
    probes.runAll();
    settle();
    EXPECT_EQ(model->photos().size(), 2u) << "the drop reached the workspace";
}

TEST_F(Editor, ThePhotoKeysStepAndFindTheCanvas) {
    openPhotos({"a.png", "b.png"});
    place();
    EXPECT_TRUE(view->photoKeys()->watching());
    // With the keyboard on no control, the canvas's letters go to the canvas.
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    EXPECT_EQ(view->photoKeys()->stepFor(right), 1);
    // The event carries its text as well as its key code, as a real key press would.
    QKeyEvent b(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
    EXPECT_EQ(view->photoKeys()->canvasFor(b), view->canvasView());
}

// A screen reader names the canvas by its photo and what it shows; a photo reached by the arrows
// is spoken at once, one chosen otherwise is not.
TEST_F(Editor, TheCanvasIsNamedByItsPhotoAndAPhotoSteppedToIsSpoken) {
    place();
    // Fetched once and asked again in each case below: the same accessible object has to report
    // the new name as the state changes.
    QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(view->canvasView());
    ASSERT_NE(canvas, nullptr);
    // With no photo there is no file name to give, so a general word stands in.
    EXPECT_EQ(canvas->text(QAccessible::Name), QStringLiteral("Фото"));
    openPhotos({"a.png", "b.png"});
    settle();
    ASSERT_TRUE(model->session());
    // The state after the file name is either the original or the retouched picture, and the brush
    // is added as a further part.
    const struct {
        bool original;
        bool brush;
        const char* name;
    } cases[] = {{false, false, "a.png, обработано"},
                 {true, false, "a.png, оригинал"},
                 {false, true, "a.png, обработано, кисть включена"}};
    for (const auto& c : cases) {
        model->setShowOriginal(c.original);
        model->setBrushActive(c.brush);
        zr::test::processPendingEvents();
        EXPECT_EQ(canvas->text(QAccessible::Name), QString::fromUtf8(c.name));
        // The stage carries the same name, so a reader that lands on it rather than on the canvas
        // hears no less.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(view->stage())->text(QAccessible::Name),
                  QString::fromUtf8(c.name));
    }
    model->setShowOriginal(false);
    model->setBrushActive(false);
    // Opening the photos and switching modes has changed the name several times by now, yet none
    // of that may be announced.
    EXPECT_EQ(design::spokenNotice(view->window()), nullptr);

    view->canvasView()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view->canvasView(), Qt::Key_Right);
    // Processes Qt's events without running the interactive lane, so the announcement can't depend
    // on that lane having opened the photo.
    zr::test::processPendingEvents();
    ASSERT_EQ(model->selectedPhoto()->url.filename(), "b.png");
    QWidget* notice = design::spokenNotice(view->window());
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->accessibleName().startsWith(QStringLiteral("b.png"))) << notice->accessibleName().toStdString();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(notice)->role(), QAccessible::Notification);

    // A direct choice moves the selection back to a.png. The notice still starts with b.png, which
    // shows that nothing new was spoken.
    model->selectPhoto(model->photos()[0].id);
    zr::test::processPendingEvents();
    EXPECT_TRUE(notice->accessibleName().startsWith(QStringLiteral("b.png")));
}

TEST(BackdropTitleTest, EachBackdropHasItsName) {
    EXPECT_EQ(backdropTitle(workspace::CanvasBackdrop::black), QStringLiteral("Чёрный"));
    EXPECT_EQ(backdropTitle(workspace::CanvasBackdrop::dark), QStringLiteral("Тёмно-серый"));
    EXPECT_EQ(backdropTitle(workspace::CanvasBackdrop::medium), QStringLiteral("Серый"));
    EXPECT_EQ(backdropTitle(workspace::CanvasBackdrop::light), QStringLiteral("Светло-серый"));
}

}  // namespace
}  // namespace zr::ui::editor
