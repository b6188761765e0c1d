// What floats over the canvas: the status row with its analysis chip, the zoom bar, the split
// knob and the open-failure card.
#include <QAccessible>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

#include "../canvas/CanvasFixture.h"
#include "EditorFixture.h"
#include "support/EventLoop.h"
#include "support/WidgetProbe.h"
#include "ui/design/Accessibility.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZRIconButton.h"
#include "ui/editor/CanvasHUD.h"
#include "ui/editor/CanvasStatusRow.h"
#include "ui/editor/GuardChipSlot.h"
#include "ui/editor/OpenFailureCard.h"
#include "ui/editor/SplitKnob.h"
#include "ui/editor/detail/MiddleElidedText.h"
#include "workspace/CanvasController.h"

namespace zr::ui::editor {
namespace {

using StatusRow = test::EditorFixture;

// The canvas under the row: a plain widget that takes the pointer.
struct Stage {
    // Owns the canvas and the row as Qt children, so both raw pointers below are good for as long
    // as the Stage lives.
    QWidget window;
    QWidget* canvas;
    CanvasStatusRow* row;
    Stage(workspace::WorkspaceModel& model, int width) {
        window.resize(width, 300);
        canvas = new QWidget(&window);
        canvas->setGeometry(window.rect());
        // Created after the canvas, so it is stacked above it. In the other order the canvas would
        // cover the row and the pointer checks would prove nothing.
        row = new CanvasStatusRow(model, &window);
        // The row spans the whole window, not just a strip, so it must let the pointer through
        // everywhere.
        row->setGeometry(window.rect());
        window.show();
        zr::test::processPendingEvents();
    }
};

TEST_F(StatusRow, TheChipShowsTheSummaryOnlyWhileThereIsOneAndClicksPassThrough) {
    // Facts for b.png with no faces, set before the file is opened; a.png keeps what the fixture's
    // backend gives by default.
    backend->factsOf["b.png"] = {1024, 768, 0};
    Stage stage(*model, 800);
    // isHidden() asks about the chip's own state, whereas isVisible() would also be false for a
    // chip in an unshown window.
    EXPECT_TRUE(stage.row->chip()->isHidden());
    // childAt() passes over widgets that are transparent for the mouse; otherwise it would return
    // the row, which covers this point.
    EXPECT_EQ(stage.window.childAt(400, 280), stage.canvas);

    openPhotos({"a.png", "b.png"});
    EXPECT_EQ(stage.row->chip()->text(), "600×400 · лиц: 2");
    EXPECT_FALSE(stage.row->chip()->isHidden());
    const QRect chip = stage.row->chip()->geometry();
    EXPECT_EQ(chip.left(), CanvasStatusRow::padding);
    // QRect::bottom() is the last row inside the rectangle, one less than its lower edge, hence
    // the + 1.
    EXPECT_EQ(chip.bottom() + 1, 300 - CanvasStatusRow::padding);
    // Over the chip the pointer still reaches the canvas.
    EXPECT_EQ(stage.window.childAt(chip.center()), stage.canvas);

    model->stepSelection(1);
    settle();
    // No faces is put into words, not shown as a count of 0.
    EXPECT_EQ(stage.row->chip()->text(), "1024×768 · лица не найдены");
    model->closeSession();
    EXPECT_TRUE(stage.row->chip()->isHidden());
}

TEST_F(StatusRow, TheChipStaysClearOfTheTrailingReserve) {
    openPhotos({"a.png"});
    for (int width : {260, 320, 800}) {
        // Each stage is built with the photo already open, so the row must take its summary at
        // construction and not only on a later change.
        Stage stage(*model, width);
        const QRect chip = stage.row->chip()->geometry();
        // As with bottom(), right() is one short of the edge. The space kept free is the same at
        // each width, so in the narrow windows it is the chip that must give way.
        EXPECT_LE(chip.right() + 1, width - CanvasStatusRow::padding - CanvasStatusRow::trailingReserve) << width;
    }
}

class ZoomBar : public canvas::test::CanvasFixture {
protected:
    // Declared before the HUD, which refers to it: members are destroyed in reverse order, so the
    // controller outlives the HUD.
    workspace::CanvasController controller;
    std::unique_ptr<CanvasHUD> hud;

    void SetUp() override {
        // Bound to the controller alone. The canvas comes only with attach(), which lets a test
        // use the bar without one.
        hud = std::make_unique<CanvasHUD>(controller);
        hud->show();
    }
    void attach() {
        make(600, 400);
        view->setController(&controller);
        // Starts each attached test from the fitted state; the events run next let the bar catch
        // up with it.
        controller.fit();
        zr::test::processPendingEvents();
    }
    void click(QAbstractButton* button) {
        ASSERT_TRUE(zr::test::clicked(button, button->rect().center()));
        zr::test::processPendingEvents();
    }
    // Triggers the menu's action by its exact text without opening the menu. A text that matches
    // nothing does nothing, so the mistake shows only in the checks that follow.
    void choose(const QString& item) {
        for (QAction* action : hud->zoomMenu()->actions())
            if (action->text() == item) action->trigger();
        zr::test::processPendingEvents();
    }
    // The percentage includes ratio(): a zoom of 0.5 at a ratio of 2 reads 100 %.
    int percent(double pointsPerPixel) const { return int(std::lround(pointsPerPixel * ratio() * 100)); }
};

TEST_F(ZoomBar, NothingHappensWithoutACanvas) {
    click(hud->zoomOutButton());
    click(hud->zoomInButton());
    click(hud->fitButton());
    choose("200%");
    // Requests made without a canvas are dropped: the controller still reports the fit, and a
    // percentage of 0.
    EXPECT_TRUE(controller.isFit());
    EXPECT_EQ(controller.zoomPercent(), 0);
    EXPECT_EQ(hud->zoomMenuButton()->text(), "Вписать");
}

TEST_F(ZoomBar, TheMenuReadsFitOrThePercentAndTheFitButtonOffersTheOther) {
    attach();
    EXPECT_EQ(hud->zoomMenuButton()->text(), "Вписать");
    // While the picture is fitted the button offers 100 %; at any of the fixed scales below it
    // offers the fit.
    EXPECT_EQ(hud->fitButton()->help(), "Масштаб 100% (Z)");
    EXPECT_EQ(hud->fitButton()->symbol(), "plus.magnifyingglass");
    const struct {
        const char* item;
        int percent;
    } cases[] = {{"50%", 50}, {"100%", 100}, {"200%", 200}, {"400%", 400}};
    for (const auto& c : cases) {
        choose(c.item);
        EXPECT_FALSE(controller.isFit()) << c.item;
        EXPECT_EQ(controller.zoomPercent(), c.percent) << c.item;
        EXPECT_EQ(hud->zoomMenuButton()->text(), QString("%1%").arg(c.percent));
        EXPECT_EQ(hud->fitButton()->help(), "Вписать в окно (Z)");
    }
    // The loop ends at 400 %. The first click fits, and the second goes to 100 %, not back to 400
    // %.
    click(hud->fitButton());
    EXPECT_TRUE(controller.isFit());
    click(hud->fitButton());
    EXPECT_EQ(controller.zoomPercent(), 100);
    choose("Вписать в окно");
    EXPECT_TRUE(controller.isFit());
}

TEST_F(ZoomBar, MinusAndPlusStepFromTheFittedScale) {
    attach();
    const double fitted = view->zoomModel().fitZoom();
    // A detour through 400 % and back, so that a step taken from a remembered scale would be
    // noticed.
    choose("400%");
    choose("Вписать в окно");
    click(hud->zoomInButton());
    EXPECT_EQ(controller.zoomPercent(), percent(fitted * 1.25)) << "from the fit, not from 400 %";
    EXPECT_EQ(hud->zoomMenuButton()->text(), QString("%1%").arg(percent(fitted * 1.25)));
    // In and out use the same factor and cancel: a fit of 0.4 goes to 0.5, then 0.625, and back to
    // 0.5.
    click(hud->zoomInButton());
    click(hud->zoomOutButton());
    EXPECT_EQ(controller.zoomPercent(), percent(fitted * 1.25));
    // The fit is the lower limit: zooming out of it stays there.
    choose("Вписать в окно");
    click(hud->zoomOutButton());
    EXPECT_EQ(controller.zoomPercent(), percent(fitted));
}

TEST_F(ZoomBar, TheButtonsAreNamedByTheirHelp) {
    QAccessibleInterface* minus = QAccessible::queryAccessibleInterface(hud->zoomOutButton());
    QAccessibleInterface* plus = QAccessible::queryAccessibleInterface(hud->zoomInButton());
    // The sign after Ctrl+ is the typographic minus, U+2212; a plain hyphen would not match.
    EXPECT_EQ(minus->text(QAccessible::Name), "Уменьшить (Ctrl+−)");
    EXPECT_EQ(plus->text(QAccessible::Name), "Увеличить (Ctrl++)");
}

TEST(SplitKnob, RidesTheSplitLineAtHalfHeightAndTakesNoPointer) {
    workspace::CanvasController controller;
    QWidget stage;
    stage.resize(800, 500);
    // The stage owns the knob, and the controller, declared before the stage, outlives both.
    auto* knob = new SplitKnob(controller, &stage);
    knob->setGeometry(stage.rect());
    stage.show();
    zr::test::processPendingEvents();
    // The split starts in the middle: half of 800 is 400, and half the height of 500 is 250.
    EXPECT_EQ(knob->centre(), QPointF(400, 250));
    controller.setSplitFraction(0.25);
    // 0.25 · 800 = 200. No events are run first, so centre() must follow the controller at once.
    EXPECT_EQ(knob->centre(), QPointF(200, 250));
    const QImage image = zr::test::grabbed(*knob);
    // The white disc, with the dark chevrons at its middle.
    const QColor disc = zr::test::colorAt(image, QPointF(200, 250 - 13));
    EXPECT_GT(disc.lightness(), 220);
    // Where the knob stood before the move nothing may be left; the widget is clear there.
    EXPECT_EQ(zr::test::colorAt(image, QPointF(400, 250)).alpha(), 0);
    // The knob is the stage's only child and covers all of it, so a null result means that it lets
    // the pointer through.
    EXPECT_EQ(stage.childAt(200, 250), nullptr);
}

class FailureCard : public testing::Test {
protected:
    // Keeps the order of the requests as well as their kinds, since the tests compare the whole
    // list.
    std::vector<std::string> calls;
    // Records the card's requests in `calls`.
    void listen(OpenFailureCard& card) {
        QObject::connect(&card, &OpenFailureCard::retryRequested, [this] { calls.push_back("retry"); });
        QObject::connect(&card, &OpenFailureCard::revealRequested, [this] { calls.push_back("reveal"); });
        QObject::connect(&card, &OpenFailureCard::removeRequested, [this] { calls.push_back("remove"); });
    }
    static workspace::OpenFailure failure(bool exists, std::string title = "IMG_0042.CR3") {
        // Each failure gets an id of its own; apart from that only the title and the file's
        // existence vary between tests.
        return {
            QUuid::createUuid(), std::move(title), "Файл повреждён", "Откройте его в другой программе", exists, false};
    }
};

TEST_F(FailureCard, TheIconAndTheRevealButtonFollowWhetherTheFileExists) {
    const struct {
        bool exists;
        const char* symbol;
        std::vector<std::string> clicks;
    } cases[] = {{true, "exclamationmark.triangle.fill", {"retry", "reveal", "remove"}},
                 {false, "questionmark.folder.fill", {"retry", "remove"}}};
    for (const auto& c : cases) {
        calls.clear();
        OpenFailureCard card(failure(c.exists));
        listen(card);
        card.resize(card.sizeHint());
        card.show();
        zr::test::processPendingEvents();
        EXPECT_EQ(card.iconSymbol(), c.symbol);
        // Without a file there is no reveal button at all, and revealButton() is null rather than
        // a disabled button, so callers must check it.
        EXPECT_EQ(card.revealButton() != nullptr, c.exists);
        // Starts one gap below zero because each button adds its width and 8. Widths of 100 and 80
        // give −8 + 108 + 88 = 188, which is the two buttons with one gap between them.
        int buttons = -8;
        for (auto* button : {card.retryButton(), card.revealButton(), card.removeButton()}) {
            if (button == nullptr) continue;
            // No label is cut: each button has at least its natural width.
            EXPECT_GE(button->width(), button->sizeHint().width());
            buttons += button->sizeHint().width() + 8;
            ASSERT_TRUE(zr::test::clicked(button, button->rect().center()));
        }
        EXPECT_EQ(calls, c.clicks);
        const int width = card.cardRect().width();
        EXPECT_GE(width, OpenFailureCard::minimumWidth);
        // The card may pass its maximum width only if the row of buttons needs it: the 188 from
        // above would call for 188 + 56 = 244 with its margins.
        EXPECT_LE(width, std::max(OpenFailureCard::maximumWidth, buttons + 2 * 28));
    }
}

TEST_F(FailureCard, ALongTitleIsCutInTheMiddleAfterTwoLines) {
    // Distinct words at both ends, so the checks can tell a cut in the middle from one at the end.
    const std::string title = "Начало_" + std::string(300, 'x') + "_конец.tif";
    OpenFailureCard card(failure(false, title));
    card.resize(card.sizeHint());
    card.show();
    zr::test::processPendingEvents();
    auto* text = card.titleText();
    const QString shown = text->shownText(text->width());
    EXPECT_TRUE(shown.startsWith("Начало_x")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("x_конец.tif")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    // Two lines of the title's own font, with 1 px against rounding.
    EXPECT_LE(text->height(), 2 * QFontMetrics(text->font()).lineSpacing() + 1);
    // Exact here, unlike the bound in the test before: the long title drives the card to its
    // maximum, and the two buttons must not push it further.
    EXPECT_EQ(card.cardRect().width(), OpenFailureCard::maximumWidth);
    // A short title stays whole.
    OpenFailureCard shortCard(failure(true));
    shortCard.resize(shortCard.sizeHint());
    EXPECT_EQ(shortCard.titleText()->shownText(shortCard.titleText()->width()), "IMG_0042.CR3");
}

TEST_F(FailureCard, IsOneAccessibleGroupNamedByItsTitleAndSpokenOnceShown) {
    QWidget window;
    window.resize(700, 500);
    auto* card = new OpenFailureCard(failure(false), &window);
    // Asked before the window is shown, so name, description and role cannot depend on the card
    // being visible.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(card);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), "IMG_0042.CR3");
    EXPECT_EQ(face->text(QAccessible::Description), "Файл повреждён Откройте его в другой программе");
    EXPECT_EQ(face->role(), QAccessible::Grouping);
    // Spoken, whatever has the keyboard, a moment after it shows: a screen reader drops what
    // appears amid the burst of changes that comes with it.
    window.show();
    zr::test::processPendingEvents();
    // Straight after showing there must be no notice yet; one already here would have skipped the
    // delay.
    EXPECT_EQ(design::spokenNotice(&window), nullptr);
    // Ten times the card's delay is only a limit for a slow machine; the wait ends as soon as the
    // notice exists.
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return design::spokenNotice(&window) != nullptr; },
                                             OpenFailureCard::spokenAfter * 10));
    QWidget* notice = design::spokenNotice(&window);
    EXPECT_EQ(notice->accessibleName(), "IMG_0042.CR3. Файл повреждён Откройте его в другой программе");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(notice)->role(), QAccessible::Notification);
}

}  // namespace
}  // namespace zr::ui::editor
