// The whole column over a workspace model: the welcome card and the tools, groups opened and
// closed as stored, the cards' notes and highlights, the Auto button, status and history, the
// footer, announcements, the views handed in by the column's maker, and the window's sheets.
#include <QAccessible>
#include <QLabel>
#include <QLayout>
#include <QPaintEvent>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "ColumnFixture.h"
#include "FakeSessionBackend.h"
#include "support/EventLoop.h"
#include "support/PaintedRegion.h"
#include "support/SteppedMotion.h"
#include "support/WidgetProbe.h"
#include "ui/design/Accessibility.h"
#include "ui/design/Motion.h"
#include "ui/design/ZRAnnouncer.h"
#include "ui/design/ZRIconButton.h"
#include "ui/design/ZRKeyHint.h"
#include "ui/toolcolumn/ToolColumnGroupHeader.h"
#include "ui/toolcolumn/ToolColumnStatusRow.h"
#include "ui/toolcolumn/ToolColumnWelcome.h"
#include "ui/toolcolumn/PowderCardView.h"
#include "ui/toolcolumn/QuickControlsView.h"
#include "ui/toolcolumn/ToolCardChrome.h"
#include "ui/toolcolumn/ToolCardView.h"
#include "ui/presets/NewPhotoPresetChooser.h"
#include "ui/presets/PresetBar.h"
#include "ui/presets/PresetPickerCard.h"
#include "ui/presets/PresetSaveSheet.h"
#include "ui/presets/PresetSheetsHost.h"
#include "ui/design/ZRSymbolButton.h"
#include "support/WidgetProbe.h"

namespace zr::ui::toolcolumn::test {
namespace {

using settings::DavurodSettings;
using settings::DavurodTool;
using toolcolumn::ToolColumnSection;

// Shares the two steps that the tests below repeat: changing settings the way the editor receives
// them, and reading what a screen reader is given as a widget's value.
class ToolColumnViewTest : public ColumnFixture {
protected:
    // Works on a copy: the whole settings value is read, changed and handed back, so the column
    // hears of one change however many fields the callback touches.
    void edit(const std::function<void(DavurodSettings&)>& change) {
        auto s = model->editor().settings();
        change(s);
        model->editor().setSettings(s);
        // Moves the clock two group pauses on, so that the next edit starts a history step of its
        // own instead of joining this one; the undo test relies on that.
        clock.advance(workspace::EditorState::groupPause * 2);
    }
    // Needs an existing widget: the interface is dereferenced without a check, so callers pass a
    // header they already know is there.
    QString accessibleValue(QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Value);
    }
};

// Runs both ways over one column: empty list, a photo added, list cleared. The welcome has to come
// back on the same view, not just on a newly made one.
TEST_F(ToolColumnViewTest, TheWelcomeCardStandsWhileTheListIsEmpty) {
    column();
    EXPECT_EQ(view->width(), ToolColumnView::columnWidth);
    ASSERT_TRUE(view->isWelcomeShown());
    EXPECT_TRUE(view->welcome()->isVisible());
    EXPECT_EQ(view->welcome()->chooser()->style(), presets::NewPhotoPresetChooser::Style::card);
    EXPECT_EQ(view->welcome()->chooser()->card()->content().title, "Авто");
    // The hints are gathered in the order the welcome card gives them and compared as one list, so
    // a missing, extra or misplaced hint fails here; there are ten in all.
    std::vector<QString> keys;
    for (auto* hint : view->welcome()->keyHints()) keys.push_back(hint->keys());
    EXPECT_EQ(keys,
              (std::vector<QString>{"Ctrl+O", "Y", "Пробел", "B", "O", "Z", "Ctrl+Z", "Ctrl+Alt+S", "Alt+1–9", "← →"}));
    photos(1);
    EXPECT_FALSE(view->isWelcomeShown());
    EXPECT_TRUE(view->presetBar()->isVisible());
    model->clearList();
    EXPECT_TRUE(view->isWelcomeShown());
}

TEST_F(ToolColumnViewTest, GroupsOpenAsStoredAndTogglingRewritesTheirEntries) {
    // Only two of the four groups have an entry, 0 for closed and 1 for open. Face and
    // surroundings have none and fall back to whether their tools are on. The string is stored
    // before the column is made, so the column starts from it.
    defaults.setString("inspectorSections", "skin:0,shape:1");
    photos(1);
    column();
    EXPECT_FALSE(view->isSectionOpen(ToolColumnSection::skin));
    EXPECT_TRUE(view->isSectionOpen(ToolColumnSection::face));
    EXPECT_TRUE(view->isSectionOpen(ToolColumnSection::shape));
    EXPECT_FALSE(view->isSectionOpen(ToolColumnSection::surroundings));
    // Closed groups show their header alone; their cards are not even made.
    EXPECT_EQ(view->card(DavurodTool::heal), nullptr);
    EXPECT_EQ(view->powderCard(), nullptr);
    ASSERT_NE(view->card(DavurodTool::teeth), nullptr);
    EXPECT_TRUE(view->card(DavurodTool::teeth)->isVisible());
    // The volume tool is off by default, so shape would be closed without an entry, as the next
    // test shows. The stored 1 is what opens it.
    EXPECT_TRUE(view->card(DavurodTool::volume)->isVisible());

    ToolColumnGroupHeader* face = view->header(ToolColumnSection::face);
    EXPECT_EQ(face->toolTip(), "Свернуть группу");
    ASSERT_TRUE(zr::test::clicked(face));
    // The click adds face:0 and keeps the two older entries. They come back sorted by name, so
    // "skin:0,shape:1" turns into "face:0,shape:1,skin:0".
    EXPECT_EQ(defaults.string("inspectorSections"), "face:0,shape:1,skin:0");
    // A group that was open once keeps its cards and only hides them, so the pointer is still
    // valid here; the heal card above was null because its group had never been opened.
    EXPECT_FALSE(view->card(DavurodTool::teeth)->isVisible());
    EXPECT_EQ(face->toolTip(), "Развернуть группу");

    QAccessibleInterface* skin = QAccessible::queryAccessibleInterface(view->header(ToolColumnSection::skin));
    EXPECT_EQ(skin->role(), QAccessible::Button);
    EXPECT_EQ(skin->text(QAccessible::Name), "Кожа");
    // Heal, dodge and burn, skin tone and mattify are on by default and the powder is off, which
    // gives four of five. The count is spoken for a closed group too, though none of its cards
    // exist yet.
    EXPECT_EQ(skin->text(QAccessible::Value), "свёрнуто, включено 4 из 5");
    EXPECT_EQ(ui::design::spokenNotice(view->window()), nullptr) << "a click without the keyboard says nothing";
    // The header has to hold the keyboard focus before the key is sent: the spoken notice belongs
    // to keyboard use, and the mouse click above left none.
    view->header(ToolColumnSection::skin)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view->header(ToolColumnSection::skin), Qt::Key_Space);
    // The interface was fetched before the group opened, so its value must be worked out on each
    // query and not kept from the first one.
    EXPECT_EQ(skin->text(QAccessible::Value), "раскрыто, включено 4 из 5");
    // Linux's bridge carries no expanded change: the change is spoken as a notice of the window.
    QWidget* notice = ui::design::spokenNotice(view->window());
    ASSERT_NE(notice, nullptr);
    QAccessibleInterface* spokenNotice = QAccessible::queryAccessibleInterface(notice);
    EXPECT_EQ(spokenNotice->role(), QAccessible::Notification);
    // The notice joins the header's name and its new value with a colon: "Кожа" and "раскрыто,
    // включено 4 из 5".
    EXPECT_EQ(spokenNotice->text(QAccessible::Name), "Кожа: раскрыто, включено 4 из 5");
    EXPECT_TRUE(notice->isVisible());
    // A notice that took the focus would pull keyboard users off the header they have just
    // pressed.
    EXPECT_EQ(notice->focusPolicy(), Qt::NoFocus);
    // Opening the group made its cards: the same call returned null while it was closed.
    ASSERT_NE(view->powderCard(), nullptr);
    EXPECT_TRUE(view->card(DavurodTool::heal)->isVisible());
}

// No entries are stored here, so the shape group opens and closes with its single tool, without a
// click on its header.
TEST_F(ToolColumnViewTest, GroupsWithoutAnEntryFollowThePhotosTools) {
    photos(1);
    column();
    EXPECT_FALSE(view->isSectionOpen(ToolColumnSection::shape));
    EXPECT_EQ(view->header(ToolColumnSection::shape)->chipText(), "выкл");
    // Volume is the only tool of the shape group, so switching it on takes the chip from "выкл"
    // straight to "вкл 1 из 1" and unfolds the group.
    edit([](DavurodSettings& s) { s.volume.enabled = true; });
    EXPECT_TRUE(view->isSectionOpen(ToolColumnSection::shape));
    EXPECT_EQ(view->header(ToolColumnSection::shape)->chipText(), "вкл 1 из 1");
    ASSERT_NE(view->card(DavurodTool::volume), nullptr);
    EXPECT_TRUE(view->card(DavurodTool::volume)->isVisible());
    edit([](DavurodSettings& s) { s.volume.enabled = false; });
    // The group has folded again by itself. Its card stays alive but hidden, so the pointer may
    // still be used.
    EXPECT_FALSE(view->card(DavurodTool::volume)->isVisible());
    // The skin chip counts the powder as its fifth tool.
    edit([](DavurodSettings& s) {
        // The four tools that are on by default go off in the same edit, so the count of one can
        // only come from the powder.
        s.heal.enabled = s.dodgeBurn.enabled = s.skinTone.enabled = s.mattify.enabled = false;
        s.powder.enabled = true;
    });
    EXPECT_EQ(view->header(ToolColumnSection::skin)->chipText(), "вкл 1 из 5");
    edit([](DavurodSettings& s) { s.powder.enabled = false; });
    EXPECT_EQ(view->header(ToolColumnSection::skin)->chipText(), "выкл");
    // Unlike shape, the skin group stays open with none of its tools on. The chip shortens zero to
    // "выкл", while the spoken value keeps the count of 0 of 5.
    EXPECT_EQ(accessibleValue(view->header(ToolColumnSection::skin)), "раскрыто, включено 0 из 5");
}

TEST_F(ToolColumnViewTest, AGroupFoldsAwayOverItsAnimation) {
    photos(1);
    column();
    ToolCardView* teeth = view->card(DavurodTool::teeth);
    ASSERT_NE(teeth, nullptr);
    // The cards of a group share one parent, and that parent is what folds. Its full height is
    // kept to compare with after the group has been opened again.
    QWidget* body = teeth->parentWidget();
    const int full = body->height();
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(view->header(ToolColumnSection::face));
    EXPECT_TRUE(spoken->state().expandable);
    EXPECT_TRUE(spoken->state().expanded);
    {
        // Within this scope the animation moves only when motion.advance is called, which lets the
        // test stop half way through. The scope ends before settle(), so the final height is read
        // with ordinary motion.
        zr::test::SteppedMotion motion(clock);
        ASSERT_TRUE(zr::test::clicked(view->header(ToolColumnSection::face)));
        // A screen reader hears it folded: the state, and the value leading the description (the
        // Linux bridge drops value texts).
        EXPECT_FALSE(spoken->state().expanded);
        EXPECT_TRUE(spoken->text(QAccessible::Description).startsWith(spoken->text(QAccessible::Value) + ". "));
        EXPECT_TRUE(spoken->text(QAccessible::Value).startsWith("свёрнуто"));
        // Still there, shrinking half way through the 0.18 s fold; gone at the end, and back at
        // full height when opened again.
        motion.advance(std::chrono::milliseconds(90));
        EXPECT_TRUE(body->isVisible());
        // The fold works by lowering the body's maximum height. Half way through it is only
        // required to lie between 0 and the full height, so the easing curve may change without
        // breaking the test.
        EXPECT_LT(body->maximumHeight(), full);
        EXPECT_GT(body->maximumHeight(), 0);
        motion.advance(std::chrono::milliseconds(90));
        // 90 + 90 ms make up the whole 180 ms. At the end the body is really hidden, not just
        // squeezed to nothing, so its cards cannot be reached with the keyboard.
        EXPECT_TRUE(body->isHidden());
        ASSERT_TRUE(zr::test::clicked(view->header(ToolColumnSection::face)));
        EXPECT_TRUE(body->isVisible());
        motion.advance(std::chrono::milliseconds(180));
        // QWIDGETSIZE_MAX is Qt's value for no limit. The cap has to be lifted after unfolding, or
        // a card that grows later would be cut off at the old height.
        EXPECT_EQ(body->maximumHeight(), QWIDGETSIZE_MAX);
    }
    settle();
    EXPECT_EQ(body->height(), full);
}

TEST_F(ToolColumnViewTest, ExpandedCardsAreStoredAcrossPhotos) {
    // The stored list has an empty item, an unknown name and a repeat. Only heal counts, and none
    // of the rest may upset the reading.
    defaults.setString("expandedTools", "heal,,foo,heal");
    photos(1);
    column();
    ASSERT_NE(view->card(DavurodTool::heal), nullptr);
    EXPECT_TRUE(view->card(DavurodTool::heal)->chrome()->inputs().expanded->get());
    EXPECT_FALSE(view->card(DavurodTool::teeth)->chrome()->inputs().expanded->get());
    ASSERT_TRUE(zr::test::clicked(view->card(DavurodTool::teeth)->chrome()->disclosureButton()));
    // Storing writes the list out afresh: the empty item, "foo" and the second "heal" are dropped,
    // and teeth is added.
    EXPECT_EQ(defaults.string("expandedTools"), "heal,teeth");
    EXPECT_TRUE(view->card(DavurodTool::teeth)->chrome()->inputs().expanded->get());
}

// The model keeps the highlight in two places, maskTool for the tools and maskPowder for the
// powder. Turning one on must clear the other, whichever button or call it came from.
TEST_F(ToolColumnViewTest, OneHighlightAtATime) {
    photos(1);
    column();
    PowderCardView* powder = view->powderCard();
    ToolCardView* teeth = view->card(DavurodTool::teeth);
    ASSERT_TRUE(powder && teeth);
    // An off card offers no highlight: the powder is switched on first.
    edit([](DavurodSettings& s) { s.powder.enabled = true; });
    ASSERT_TRUE(zr::test::clicked(powder->chrome()->maskButton()));
    EXPECT_TRUE(model->maskPowder());
    EXPECT_TRUE(powder->chrome()->inputs().maskActive);
    // The count is taken after the powder's highlight is on, so the later comparison proves that
    // the move to teeth redrew the canvas as well.
    const int redraws = canvas.redraws;
    ASSERT_TRUE(zr::test::clicked(teeth->chrome()->maskButton()));
    EXPECT_FALSE(model->maskPowder());
    EXPECT_EQ(model->maskTool(), DavurodTool::teeth);
    EXPECT_TRUE(teeth->chrome()->inputs().maskActive);
    EXPECT_FALSE(powder->chrome()->inputs().maskActive);
    EXPECT_GT(canvas.redraws, redraws);
    // A second click on the same button turns the highlight off and leaves neither place set.
    ASSERT_TRUE(zr::test::clicked(teeth->chrome()->maskButton()));
    EXPECT_EQ(model->maskTool(), std::nullopt);
    EXPECT_FALSE(model->maskPowder());
    // The view's own toggles keep the same rule without going through a card's button: the
    // powder's call drops the heal highlight just set.
    view->toggleToolMask(DavurodTool::heal);
    view->togglePowderMask();
    EXPECT_EQ(model->maskTool(), std::nullopt);
    EXPECT_TRUE(model->maskPowder());
}

TEST_F(ToolColumnViewTest, CardsCarryTheNotesOfTheOpenPhotosAnalysis) {
    // Two faces, no person and no frame of skin. It is set before photos(1), which opens the photo
    // with this analysis. Fabric then has a note, while heal and powder have none.
    analysis = {nullptr, 600, 400, 2, false, false};
    photos(1);
    column();
    EXPECT_EQ(view->toolNote(DavurodTool::fabric), std::optional<QString>("человек не найден"));
    EXPECT_EQ(view->card(DavurodTool::heal)->chrome()->inputs().note, std::nullopt);
    EXPECT_EQ(view->powderCard()->chrome()->inputs().note, std::nullopt);
    // A photograph with nothing found.
    model->installOpenSession({nullptr, 600, 400, 0, false, false});
    EXPECT_EQ(view->card(DavurodTool::heal)->chrome()->inputs().note, std::optional<QString>("кожа не найдена"));
    EXPECT_EQ(view->card(DavurodTool::teeth)->chrome()->inputs().note, std::optional<QString>("лиц не найдено"));
    EXPECT_EQ(view->powderCard()->chrome()->inputs().note, std::optional<QString>("лиц не найдено"));
    // A spot placed by hand takes the heal card's note away; the note never switches a tool off.
    edit([](DavurodSettings& s) { s.heal.spots = {{0.5, 0.5, 0.01, false, std::nullopt}}; });
    EXPECT_EQ(view->card(DavurodTool::heal)->chrome()->inputs().note, std::nullopt);
    EXPECT_TRUE(model->editor().settings().isToolActive(DavurodTool::teeth));
    // Without a session there is no analysis to speak of, so the note goes instead of lingering
    // from the closed photo.
    model->closeSession();
    EXPECT_EQ(view->card(DavurodTool::teeth)->chrome()->inputs().note, std::nullopt);
}

// Covers the way the other note tests skip: the facts come from a backend through a real opening,
// not from installOpenSession.
TEST_F(ToolColumnViewTest, TheOpenedSessionCarriesTheAnalysisTheNotesRead) {
    // The backend's heavy calls must run on a lane.
    workspace::test::MarkingLane marking{interactive};
    auto services = this->services();
    services.interactiveLane = &marking;
    make(std::move(services));
    auto backend = std::make_shared<workspace::test::FakeSessionBackend>();
    // The facts are looked up by file name: 600 by 400, no faces, no person, a frame of skin. The
    // checks further down read the last three back from the session.
    backend->factsOf["frame.png"] = {600, 400, 0, false, true};
    model->useSessionBackend(backend);
    addAndSettle({photoFile("frame.png")});
    column();
    model->selectPhoto(ids()[0]);
    // Opening passes between the lane and the event loop, so both are run in turn until a session
    // appears. The limit of 20 rounds makes a stuck opening fail at the assertion below instead of
    // hanging.
    for (int i = 0; i < 20 && !model->session(); ++i) {
        interactive.runAll();
        settle();
    }
    ASSERT_TRUE(model->session());
    EXPECT_EQ(model->session()->faces, 0);
    EXPECT_FALSE(model->session()->hasPerson);
    EXPECT_TRUE(model->session()->skinFrame);
    // A frame of skin without a face: the powder has no note, the heal card has.
    EXPECT_EQ(view->powderNote(), std::nullopt);
    EXPECT_EQ(view->toolNote(DavurodTool::heal), std::optional<QString>("кожа не найдена"));
    // The window goes first because its views use the model. Both go before the local lane is
    // destroyed, which would otherwise leave the services pointing at nothing.
    window.reset();
    model.reset();
}

TEST_F(ToolColumnViewTest, TheAutoButtonWaitsForAPhotoAndForItsRun) {
    // The false leaves the photo listed but not opened. A photo in the list is not enough for the
    // button; it waits for the session installed below.
    photos(1, false);
    column();
    design::ZRSymbolButton* button = view->autoButton();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->label(), "Авто");
    EXPECT_EQ(button->trailing(), "— всё как надо");
    EXPECT_EQ(button->toolTip(), "Анализирует фото и подбирает каждый инструмент (Ctrl+Shift+A)");
    model->installOpenSession(analysis);
    EXPECT_TRUE(button->isEnabled());
    // The session stays open during the run, so it is the run itself that disables the button and
    // shows it as busy.
    model->setIsAutoRunning(true);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(button->isBusy());
    model->setIsAutoRunning(false);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(button->isBusy());
}

// How much of the status mark is grey (the check mark) and how much accent (the spinner), as
// summed coverage over the mark's 14 points.
struct MarkInk {
    // Each pixel adds its opacity, from 0 to 1, so a soft edge counts in part and a fading mark
    // loses ink steadily.
    double grey = 0;
    double accent = 0;
};
// Sorts pixels by how far green exceeds red. A grey of 100, 100, 100 differs by 0 and counts as
// grey; a pixel with red 40 and green 200 differs by 160 and counts as accent. Anything from 12 to
// 60 is left out of both sums. A fully transparent pixel may land in the grey branch but adds its
// opacity of 0.
MarkInk inkOf(QWidget& mark) {
    const QImage image = zr::test::grabbed(mark);
    MarkInk ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.green() - colour.red() > 60)
                ink.accent += colour.alphaF();
            else if (std::abs(colour.green() - colour.red()) < 12)
                ink.grey += colour.alphaF();
        }
    return ink;
}

// The amounts of ink are compared with those of the idle and the busy mark, not with fixed
// numbers, so the test holds on screens of different pixel density.
TEST_F(ToolColumnViewTest, TheStatusMarkCrossFadesBetweenCheckAndSpinner) {
    using namespace std::chrono_literals;
    column();
    photos(1, false);
    QWidget* mark = view->statusRow()->busyMark();
    const MarkInk idle = inkOf(*mark);
    ASSERT_GT(idle.grey, 3);
    EXPECT_LT(idle.accent, 0.5);

    zr::test::SteppedMotion animations;
    model->editor().beginBusy();
    // Busy work shows only after busyDelay, so the clock must pass it before the row turns busy.
    // The fade itself runs on the separate stepped animations.
    clock.advance(workspace::EditorState::busyDelay * 2);
    ASSERT_TRUE(view->statusRow()->isBusy());
    // The first 100 ms land inside the fade, and the next 200 ms carry it past its end.
    animations.advance(100ms);
    const MarkInk between = inkOf(*mark);
    animations.advance(200ms);
    const MarkInk busy = inkOf(*mark);
    EXPECT_LT(busy.grey, 0.5) << "the check mark is gone once busy";
    ASSERT_GT(busy.accent, 3);
    // With an idle mark of 40, the grey must lie between 2 and 24 here: already fading, not yet
    // gone. The accent is bounded in the same way by the busy mark.
    EXPECT_GT(between.grey, 0.05 * idle.grey) << "both show mid-way";
    EXPECT_LT(between.grey, 0.6 * idle.grey);
    EXPECT_GT(between.accent, 0.3 * busy.accent);
    EXPECT_LT(between.accent, 0.95 * busy.accent);

    model->editor().endBusy();
    // Only the start is delayed: the end of the work is shown at once, without moving the clock.
    ASSERT_FALSE(view->statusRow()->isBusy());
    animations.advance(100ms);
    const MarkInk returning = inkOf(*mark);
    // On the way back an idle mark of 40 must have regained between 12 and 38 of its grey, while
    // some accent is still there. A jump straight to the check mark would fail.
    EXPECT_GT(returning.grey, 0.3 * idle.grey);
    EXPECT_LT(returning.grey, 0.95 * idle.grey);
    EXPECT_GT(returning.accent, 0.05 * busy.accent);
    animations.advance(200ms);
    const MarkInk after = inkOf(*mark);
    EXPECT_NEAR(after.grey, idle.grey, 0.01 * idle.grey);
    EXPECT_LT(after.accent, 0.5);
}

TEST_F(ToolColumnViewTest, TheFacesSlotStandsBetweenTheDeskAndTheGroupsTakingNoRoom) {
    column();
    photos(1, false);
    model->installOpenSession(analysis);
    // The layout has to run before positions are read, or the geometry below would be out of date.
    zr::test::processPendingEvents();
    QWidget* slot = view->facesSlot();
    ASSERT_NE(slot, nullptr);
    auto* stack = slot->parentWidget()->layout();
    const int at = stack->indexOf(slot);
    // Indexes in the shared layout pin the order desk, slot, first group, with nothing between
    // them. The first group is asked of the rules, so a new order of sections does not break the
    // test.
    EXPECT_EQ(stack->indexOf(view->quickControls()), at - 1);
    QWidget* firstGroup = view->header(ToolColumnRules::sections().front())->parentWidget();
    EXPECT_EQ(stack->indexOf(firstGroup), at + 1);
    EXPECT_FALSE(slot->isVisible());
    // One gap of 18 points from the desk to the first group, as if the slot were not there.
    EXPECT_EQ(firstGroup->y(), view->quickControls()->geometry().bottom() + 1 + 18);
}

TEST_F(ToolColumnViewTest, TheStatusRowTellsWhatIsGoingOnAndStepsTheHistory) {
    column();
    ToolColumnStatusRow* status = view->statusRow();
    EXPECT_EQ(status->statusText(), "Выберите фото, чтобы начать");
    photos(1, false);
    model->setIsOpening(true);
    EXPECT_EQ(status->statusText(), "Находим лица и кожу…");
    model->editor().beginBusy();
    // The busy text is delayed like the busy mark, so the opening text would still be showing
    // without this step.
    clock.advance(workspace::EditorState::busyDelay * 2);
    EXPECT_EQ(status->statusText(), "Пересчитываем…") << "busy wins over opening";
    EXPECT_TRUE(status->isBusy());
    model->editor().endBusy();
    model->installOpenSession(analysis);
    // Opening was switched on by hand and never off again here: once the session is installed, the
    // row no longer speaks of it.
    EXPECT_EQ(status->statusText(), "Превью в реальном времени");
    EXPECT_FALSE(status->isBusy());

    EXPECT_EQ(status->undoButton()->help(), "Отменить (Ctrl+Z)");
    EXPECT_EQ(status->redoButton()->help(), "Повторить (Ctrl+Shift+Z)");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(status->undoButton())->text(QAccessible::Name),
              "Отменить (Ctrl+Z)");
    // A freshly opened photo has no history, so both the enabling and the step back below come
    // from the single edit that follows.
    EXPECT_FALSE(status->undoButton()->isEnabled());
    const auto before = model->editor().settings();
    edit([](DavurodSettings& s) { s.heal.amount = 0.2; });
    ASSERT_TRUE(status->undoButton()->isEnabled());
    ASSERT_TRUE(zr::test::clicked(status->undoButton()));
    // The whole settings are compared, not just the amount, so an undo that left some other field
    // changed would fail too.
    EXPECT_EQ(model->editor().settings(), before);
    ASSERT_TRUE(status->redoButton()->isEnabled());
    ASSERT_TRUE(zr::test::clicked(status->redoButton()));
    EXPECT_DOUBLE_EQ(model->editor().settings().heal.amount, 0.2);
}

TEST_F(ToolColumnViewTest, TheFooterSyncsAndResetsOnlyWhenThereIsSomethingTo) {
    const QString transfer = "Перенести выбранные инструменты этого фото на другие фото съёмки (Ctrl+Shift+S)";
    photos(1);
    column();
    // With a single photo there is no other one to transfer to. The tooltip still explains what
    // the button does.
    EXPECT_FALSE(view->syncButton()->isEnabled());
    EXPECT_EQ(view->syncButton()->toolTip(), transfer);
    // Two photographs, the selected one not open and without settings of its own.
    model->closeSession();
    addAndSettle({photoFile("second.png")});
    settle();
    // Now there is a second photo, but the selected one has no settings to give. The tooltip
    // changes to say what the button is waiting for.
    EXPECT_FALSE(view->syncButton()->isEnabled());
    EXPECT_EQ(view->syncButton()->toolTip(), "Станет доступно, когда фото откроется и получит свои настройки");
    model->installOpenSession(analysis);
    EXPECT_TRUE(view->syncButton()->isEnabled());
    EXPECT_EQ(view->syncButton()->toolTip(), transfer);
    ASSERT_TRUE(zr::test::clicked(view->syncButton()));
    ASSERT_TRUE(model->syncRequest());
    // Of the two photos one is the source, so one other remains.
    EXPECT_EQ(model->syncRequest()->others, 1);

    // Puts the editor on the default settings first, whatever the photo was opened with, because
    // the reset button is judged by the difference from them.
    model->editor().apply(DavurodSettings::defaults(), std::string("natural"));
    EXPECT_FALSE(view->resetAllButton()->isEnabled());
    EXPECT_EQ(view->resetAllButton()->toolTip(),
              "Вернуть все инструменты к стандартным значениям (Ctrl+Shift+Backspace)");
    edit([](DavurodSettings& s) { s.teeth.amount = 0.2; });
    ASSERT_TRUE(view->resetAllButton()->isEnabled());
    // The click only asks. The settings change once answer 0, the confirming one, is given.
    ASSERT_TRUE(zr::test::clicked(view->resetAllButton()));
    ASSERT_FALSE(questions.records.empty());
    EXPECT_EQ(questions.last().question.title, "Сбросить все настройки?");
    questions.answer(0);
    EXPECT_EQ(model->editor().settings(), DavurodSettings::defaults());
    EXPECT_FALSE(view->resetAllButton()->isEnabled());
}

TEST_F(ToolColumnViewTest, AnnouncementsBecomeNoticesWhileTheToolsAreShown) {
    column();
    // While the welcome is shown, an announcement must leave the model without a notice.
    design::ZRAnnouncer::shared().announce("на приветствии");
    EXPECT_FALSE(model->notice());
    photos(1);
    design::ZRAnnouncer::shared().announce("«Тон кожи»: настройки по умолчанию · Ctrl+Z — вернуть");
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(model->notice()->text, "«Тон кожи»: настройки по умолчанию · Ctrl+Z — вернуть");
    EXPECT_EQ(model->notice()->tone, workspace::Notice::Tone::info);
    // A card's reset announces through the same path.
    edit([](DavurodSettings& s) { s.teeth.amount = 0.2; });
    ASSERT_TRUE(zr::test::clicked(view->card(DavurodTool::teeth)->chrome()->resetButton()));
    EXPECT_NE(model->notice()->text.find("Ctrl+Z"), std::string::npos);
    model->clearList();
    // Taken after the list is cleared, so a change made by clearing itself is not mistaken for one
    // made by the announcement that follows.
    const auto shown = model->notice();
    design::ZRAnnouncer::shared().announce("снова на приветствии");
    EXPECT_EQ(model->notice(), shown);
}

// The makers run while the column is being built. Each receives the parent to build under, and the
// pointers kept here show where the finished views ended up.
TEST_F(ToolColumnViewTest, TheMakersViewsTakeTheirPlaces) {
    photos(1);
    QLabel* news = nullptr;
    QLabel* brush = nullptr;
    ToolColumnView::Setup setup;
    // The assignment both keeps the pointer for the checks and returns the view to the column. The
    // label is given the parent it is handed, so Qt deletes it with that parent.
    setup.whatsNew = [&](QWidget* parent) { return news = new QLabel("Что нового", parent); };
    setup.healFooter = [&](QWidget* parent) { return brush = new QLabel("Кисть", parent); };
    column(std::move(setup));
    ASSERT_TRUE(news && brush);
    EXPECT_EQ(view->whatsNewCard(), news);
    EXPECT_TRUE(news->isVisible());
    // The two widgets may have different parents, so both positions are carried over to the view
    // before they are compared.
    EXPECT_LT(news->mapTo(view, QPoint()).y(), view->presetBar()->mapTo(view, QPoint()).y());
    EXPECT_TRUE(view->card(DavurodTool::heal)->isAncestorOf(brush));
    EXPECT_EQ(view->lookPanel(), nullptr) << "no look catalogue given";
    // The Auto button's body lines up with the preset bar.
    const QRectF body = view->autoButton()->bodyRect().translated(view->autoButton()->mapTo(view, QPoint()));
    EXPECT_NEAR(body.left(), view->presetBar()->mapTo(view, QPoint()).x(), 1);
    EXPECT_NEAR(body.width(), view->presetBar()->width(), 1);
    EXPECT_GE(body.top(), view->presetBar()->mapTo(view, QPoint()).y() + view->presetBar()->height() + 9);
}

using zr::test::PaintedRegion;

TEST_F(ToolColumnViewTest, AGrowingFooterMovesTheBlocksBelowItWithoutPaintingThemAgain) {
    photos(1);
    QLabel* brush = nullptr;
    ToolColumnView::Setup setup;
    setup.healFooter = [&](QWidget* parent) { return brush = new QLabel("Кисть", parent); };
    column(std::move(setup));
    ASSERT_NE(brush, nullptr);
    ASSERT_TRUE(brush->isVisible());
    // The nearest card below the heal card, and the nearest below it in another group, both on screen.
    QWidget* heal = view->card(DavurodTool::heal);
    // Heights are measured in the view's coordinates, since cards of different groups do not share
    // a parent.
    const auto top = [&](QWidget* w) { return w->mapTo(view, QPoint()).y(); };
    QWidget* sameGroup = nullptr;
    QWidget* otherGroup = nullptr;
    for (const auto section : ToolColumnRules::sections())
        for (const auto tool : ToolColumnRules::tools(section)) {
            // Skips cards never made, hidden ones, those at or above the heal card, and those with
            // less than 20 points of their top inside the view. A card off the screen would not be
            // painted anyway and would prove nothing.
            QWidget* card = view->card(tool);
            if (card == nullptr || !card->isVisible() || top(card) <= top(heal) || top(card) + 20 > view->height()) continue;
            // A shared parent means the same group. The reference picks which of the two pointers
            // to fill, and the next line keeps the highest card found for it.
            QWidget*& slot = card->parentWidget() == heal->parentWidget() ? sameGroup : otherGroup;
            if (slot == nullptr || top(card) < top(slot)) slot = card;
        }
    ASSERT_NE(sameGroup, nullptr);
    // The filters go on only now, so the painting done while the column first appeared is not
    // counted.
    PaintedRegion healPaints, samePaints, otherPaints;
    heal->installEventFilter(&healPaints);
    sameGroup->installEventFilter(&samePaints);
    if (otherGroup) otherGroup->installEventFilter(&otherPaints);
    const int before = top(sameGroup);
    // Growing the footer by 40 points has to push the card below down by at least as much. The
    // wait gives the layout up to two seconds, and the assertion after it tells a timeout from a
    // real move.
    brush->setFixedHeight(brush->height() + 40);
    zr::test::processEventsUntil([&] { return top(sameGroup) >= before + 40; }, std::chrono::seconds(2));
    ASSERT_GE(top(sameGroup), before + 40);
    EXPECT_FALSE(healPaints.region.isEmpty()) << "the card that grew paints";
    // One point is looked at, in the middle of the card and 10 points down. Painting elsewhere in
    // the card does not fail the test.
    EXPECT_FALSE(samePaints.region.contains(QPoint(sameGroup->width() / 2, 10))) << "moved as pixels";
    if (otherGroup) {
        EXPECT_FALSE(otherPaints.region.contains(QPoint(otherGroup->width() / 2, 10)));
    }
    // Between two cards the column shows its own colour, as in its padding beside them.
    const QImage image = zr::test::grabbed(*view);
    // Four points above the lower card lies in the gap between two cards. The other sample is
    // taken at the same height, four points from the column's left edge.
    const QPoint gap = sameGroup->mapTo(view, QPoint(sameGroup->width() / 2, -4));
    const QPoint padding(4, gap.y());
    // The image is in device pixels while the points are not: at a ratio of 2 the point 4, 300 is
    // read at 8, 600.
    EXPECT_EQ(image.pixelColor(gap * image.devicePixelRatio()), image.pixelColor(padding * image.devicePixelRatio()));
}

TEST_F(ToolColumnViewTest, SheetsAndQuestionsAppearOverItsWindow) {
    photos(1);
    column();
    model->requestSavePreset(false);
    settle();
    auto& host = presets::PresetSheetsHost::of(window.get(), *model);
    ASSERT_NE(qobject_cast<presets::PresetSaveSheet*>(host.sheet()), nullptr);
    EXPECT_EQ(host.sheet()->parentWidget(), window.get());
    // Dismissing the sheet has to clear the request in the model as well, or the model would go on
    // holding a sheet that is no longer there.
    host.sheet()->reject();
    EXPECT_FALSE(model->presetSheet());
    // The photo is marked as edited first, so that removing it raises the question.
    model->markSelectedEdited();
    model->requestRemovePhotos({ids()[0]});
    ASSERT_FALSE(questions.records.empty());
    EXPECT_EQ(questions.last().question.title, "Убрать «p0.png» из списка?");
    // Answer 1 declines, so the photo stays in the list.
    questions.answer(1);
    EXPECT_EQ(model->photos().size(), 1u);
}

}  // namespace
}  // namespace zr::ui::toolcolumn::test
