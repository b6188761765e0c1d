// The tool card over the editor: switching by the title, the strength, reset, the highlight
// button, the disclosure and its reveal, accessibility and what redraws.
#include <QAbstractButton>
#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "../design/SliderFixture.h"
#include "ToolColumnFixture.h"
#include "support/SteppedMotion.h"
#include "support/WidgetProbe.h"
#include "ui/design/Accessibility.h"
#include "ui/design/Motion.h"
#include "ui/design/ZRFade.h"
#include "ui/design/ZRIconButton.h"
#include "ui/design/ZRSlider.h"
#include "ui/design/ZRSurfaceView.h"
#include "ui/design/ZRValuePill.h"
#include "ui/toolcolumn/FineControlsPanel.h"
#include "ui/toolcolumn/PowderCardView.h"
#include "ui/toolcolumn/QuickControlsView.h"
#include "ui/toolcolumn/ToolCardChrome.h"
#include "ui/toolcolumn/ToolCardView.h"
#include "ui/toolcolumn/detail/DisclosureButton.h"

namespace zr::ui::toolcolumn {
namespace {

using settings::DavurodSettings;
using settings::DavurodTool;

// Keeps each tool's open or closed state outside the cards, which reach it only through the two
// callbacks given to them in card(). A test can therefore open a card by writing to the map, and
// can read from it what a click has stored.
class ToolCard : public test::ToolColumnFixture {
protected:
    std::map<DavurodTool, bool> expanded;

    // Reading a tool that is not in the map yet inserts false, so a card starts closed unless the
    // test has set its entry.
    ToolCardView* card(DavurodTool tool) {
        return place(new ToolCardView(
            tool, editor(),
            {[this, tool] { return expanded[tool]; }, [this, tool](bool value) { expanded[tool] = value; }}));
    }
    // The cards stand in the order of allCases, and tests rely on it: back() is the fabric card,
    // the lowest in the column, and index 3 is mattify.
    std::vector<ToolCardView*> allCards() {
        std::vector<ToolCardView*> cards;
        for (auto tool : settings::allCases<DavurodTool>()) cards.push_back(card(tool));
        return cards;
    }
    // Each tool has its record in a different member of the settings. withToolRecord picks the
    // member pointer for the tool, and the generic lambda reads the field that the records have in
    // common.
    static double amount(const DavurodSettings& s, DavurodTool tool) {
        return DavurodSettings::withToolRecord(tool, [&](auto member) { return (s.*member).amount; });
    }
    static bool enabled(const DavurodSettings& s, DavurodTool tool) {
        return DavurodSettings::withToolRecord(tool, [&](auto member) { return (s.*member).enabled; });
    }
    // Writes the flag and the amount inside one given(), so the cards never see a half-changed
    // record between the two.
    void setRecord(DavurodTool tool, bool on, double value) {
        given([&](DavurodSettings& s) {
            DavurodSettings::withToolRecord(tool, [&](auto member) {
                (s.*member).enabled = on;
                (s.*member).amount = value;
            });
        });
    }
};

// A stored amount that is too small gives way to the tool's own default: 0.03 becomes 0.9 for heal
// and 0.6 for volume. From 0.1 up, as the backdrop row shows, the stored amount is kept.
TEST_F(ToolCard, TitleClickOnAnOffToolSwitchesItOnAtTheRightStrength) {
    const struct {
        DavurodTool tool;
        double stored;
        double expected;
    } cases[] = {{DavurodTool::heal, 0.03, 0.9},
                 {DavurodTool::heal, 0.4, 0.4},
                 {DavurodTool::volume, 0.03, 0.6},
                 {DavurodTool::backdrop, 0.1, 0.1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(settings::rawValue(c.tool)) + " " + std::to_string(c.stored));
        setRecord(c.tool, false, c.stored);
        ToolCardView* view = card(c.tool);
        showColumn();
        EXPECT_FALSE(view->chrome()->inputs().isOn);
        // While the tool is off the slider shows the word for "off" and not the stored amount,
        // which is still there for the next switch-on.
        EXPECT_EQ(view->chrome()->strengthSlider()->displayText(), "выкл");
        ASSERT_TRUE(zr::test::clicked(view->chrome()->titleButton()));
        EXPECT_TRUE(now().isToolActive(c.tool));
        EXPECT_DOUBLE_EQ(amount(now(), c.tool), c.expected);
        EXPECT_TRUE(view->chrome()->inputs().isOn);
        // Off again keeps the amount.
        ASSERT_TRUE(zr::test::clicked(view->chrome()->titleButton()));
        EXPECT_FALSE(enabled(now(), c.tool));
        EXPECT_DOUBLE_EQ(amount(now(), c.tool), c.expected);
        // The next row may use the same tool, so this card goes before another one is placed.
        delete view;
    }
}

// Each row starts from what the row before left. 0.004 switches off but keeps 0.3, so the amount
// to return to survives a drag to the bottom; 0.2 switches on again; 1.5 is held to 1.0, and
// not-a-number and infinity must then leave 1.0 standing.
TEST_F(ToolCard, StrengthWritesFollowTheSwitchRule) {
    ToolCardView* view = card(DavurodTool::mattify);
    showColumn();
    auto& strength = view->chrome()->inputs().strength;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double value;
        bool enabled;
        double amount;
    } cases[] = {{0.3, true, 0.3}, {0.004, false, 0.3}, {0.2, true, 0.2},
                 {1.5, true, 1.0}, {nan, true, 1.0},    {std::numeric_limits<double>::infinity(), true, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        strength.set(c.value);
        EXPECT_EQ(now().mattify.enabled, c.enabled);
        EXPECT_DOUBLE_EQ(now().mattify.amount, c.amount);
        // Nothing refreshes the card by hand: writing through its strength input has to come back
        // to it as changed settings.
        EXPECT_EQ(view->chrome()->inputs().isOn, c.enabled);
    }
}

TEST_F(ToolCard, TypedAndDraggedStrength) {
    ToolCardView* view = card(DavurodTool::teeth);
    showColumn();
    design::ZRSlider* slider = view->chrome()->strengthSlider();
    // Typed text is percent: "45" is stored as 0.45, and "140" goes past the top and is held to
    // 1.0.
    slider->commitText("45");
    EXPECT_DOUBLE_EQ(now().teeth.amount, 0.45);
    slider->commitText("140");
    EXPECT_DOUBLE_EQ(now().teeth.amount, 1.0);
    // Down to 0 switches off at once and keeps the amount.
    slider->propose(0);
    EXPECT_FALSE(now().teeth.enabled);
    EXPECT_DOUBLE_EQ(now().teeth.amount, 1.0);
    EXPECT_FALSE(view->chrome()->inputs().isOn);
    EXPECT_TRUE(slider->isOff());
    // A double-click brings the default strength back and switches on.
    QTest::mouseDClick(slider, Qt::LeftButton, {}, slider->titleFrame().center().toPoint());
    EXPECT_TRUE(now().teeth.enabled);
    // The default 0.5 is expected here and not the 1.0 kept while the tool was off, which is what
    // sets a double-click apart from a click on the card's title.
    EXPECT_DOUBLE_EQ(now().teeth.amount, 0.5);
}

TEST_F(ToolCard, ResetKeepsTheSwitchAndTheBrushMarksAndAnnouncesOnce) {
    // Heal gets a brush mark and nothing else, while skin tone gets two changed fields, so one
    // card has something to reset and the other has not.
    given([](DavurodSettings& s) {
        s.heal.spots.push_back({0.5, 0.5, 0.02, false, std::nullopt});
        s.skinTone.warmth = 0.4;
        s.skinTone.amount = 0.2;
    });
    ToolCardView* heal = card(DavurodTool::heal);
    ToolCardView* tone = card(DavurodTool::skinTone);
    showColumn();
    // Only brush marks differ: nothing to reset.
    EXPECT_FALSE(heal->chrome()->inputs().modified);
    EXPECT_FALSE(heal->chrome()->resetButton()->isVisible());
    // The hidden button cannot be clicked, so reset() is called directly to show that it does
    // nothing by itself when only marks differ.
    heal->reset();
    EXPECT_TRUE(announcements.empty());

    ASSERT_TRUE(tone->chrome()->resetButton()->isVisible());
    // Snapshot for the undo below, which has to bring back both the warmth and the amount in one
    // step.
    const DavurodSettings before = now();
    ASSERT_TRUE(zr::test::clicked(tone->chrome()->resetButton()));
    EXPECT_EQ(now().skinTone, DavurodSettings::defaults().skinTone);
    EXPECT_EQ(now().heal.spots.size(), 1u);
    ASSERT_EQ(announcements.size(), 1u);
    EXPECT_EQ(announcements[0], "«Тон кожи»: настройки по умолчанию · Ctrl+Z — вернуть");
    EXPECT_FALSE(tone->chrome()->resetButton()->isVisible());
    tone->reset();
    EXPECT_EQ(announcements.size(), 1u) << "a reset with nothing to reset announces nothing";

    pause();
    editor().undo();
    EXPECT_EQ(now(), before);
    EXPECT_TRUE(tone->chrome()->resetButton()->isVisible());

    // A reset of a switched-off tool keeps it off.
    setRecord(DavurodTool::volume, false, 0.2);
    ToolCardView* volume = card(DavurodTool::volume);
    // An off card shows no reset button, so the view is called directly. The amount goes from 0.2
    // to the default 0.6 while the flag stays off.
    volume->reset();
    EXPECT_FALSE(now().volume.enabled);
    EXPECT_DOUBLE_EQ(now().volume.amount, 0.6);
}

// Volume is off and heal is on by default. Both are told to offer the mask, so a missing mask
// button on volume can only come from its switch.
TEST_F(ToolCard, OffCardShowsNoButtonsFooterOrDetails) {
    auto* footer = new QWidget;
    footer->setMinimumHeight(20);
    ToolCardView* volume = card(DavurodTool::volume);
    ToolCardView* heal = card(DavurodTool::heal);
    heal->setFooter(footer);
    volume->setOffersMask(true);
    heal->setOffersMask(true);
    showColumn();
    ToolCardChrome* off = volume->chrome();
    EXPECT_FALSE(off->resetButton()->isVisible());
    EXPECT_FALSE(off->maskButton()->isVisible());
    EXPECT_FALSE(off->disclosureButton()->isVisible());
    ToolCardChrome* on = heal->chrome();
    EXPECT_TRUE(on->maskButton()->isVisible());
    EXPECT_TRUE(on->disclosureButton()->isVisible());
    EXPECT_TRUE(footer->isVisible());
    // The same card is now switched off by its title, which must take away the footer and buttons
    // that were just visible.
    ASSERT_TRUE(zr::test::clicked(on->titleButton()));
    EXPECT_FALSE(footer->isVisible());
    EXPECT_FALSE(on->disclosureButton()->isVisible());
}

// The button only asks: a click emits maskToggleRequested, and the symbol, active state and help
// text follow setMaskActive, which the test calls here in the place of whoever listens to the
// signal.
TEST_F(ToolCard, HighlightButtonFollowsTheMask) {
    int toggles = 0;
    ToolCardView* view = card(DavurodTool::eyeWhites);
    view->setOffersMask(true);
    QObject::connect(view, &ToolCardView::maskToggleRequested, [&] { ++toggles; });
    showColumn();
    design::ZRIconButton* mask = view->chrome()->maskButton();
    EXPECT_EQ(mask->symbol(), "eye");
    EXPECT_EQ(mask->help(), "Подсветить на фото, где работает инструмент");
    ASSERT_TRUE(zr::test::clicked(mask));
    EXPECT_EQ(toggles, 1);
    view->setMaskActive(true);
    EXPECT_EQ(mask->symbol(), "eye.fill");
    EXPECT_TRUE(mask->isActive());
    EXPECT_EQ(mask->help(), "Скрыть подсветку");
}

// Both cards get the same note, but only heal is on. The off card's slider must have no effect at
// all, and clearing the note must remove heal's effect rather than leave it at full opacity.
TEST_F(ToolCard, NoteDimsTheSliderOnlyWhileOn) {
    ToolCardView* on = card(DavurodTool::heal);
    ToolCardView* off = card(DavurodTool::fabric);
    on->setNote(QString("лиц не найдено"));
    off->setNote(QString("лиц не найдено"));
    showColumn();
    auto* dim = qobject_cast<QGraphicsOpacityEffect*>(on->chrome()->strengthSlider()->graphicsEffect());
    ASSERT_NE(dim, nullptr);
    EXPECT_DOUBLE_EQ(dim->opacity(), 0.6);
    EXPECT_EQ(off->chrome()->strengthSlider()->graphicsEffect(), nullptr);
    on->setNote(std::nullopt);
    EXPECT_EQ(on->chrome()->strengthSlider()->graphicsEffect(), nullptr);
}

// Opening starts a delay and then a scroll of 220 ms; closing must start neither. The lowest card
// is used because it is the one that needs scrolling to be seen.
TEST_F(ToolCard, DisclosureOpensTheFineControlsAndOnlyOpeningScrolls) {
    const auto cards = allCards();
    showColumn();
    // Fabric has to be on first, as an off card hides its disclosure button.
    given([](DavurodSettings& s) { s.fabric.enabled = true; });
    ToolCardView* fabric = cards.back();
    QScrollBar* bar = area.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the column must scroll for this test";
    ASSERT_EQ(bar->value(), 0);
    ASSERT_TRUE(zr::test::clicked(fabric->chrome()->disclosureButton()));
    EXPECT_TRUE(expanded[DavurodTool::fabric]);
    ASSERT_NE(fabric->fineControls(), nullptr);
    EXPECT_TRUE(fabric->fineControls()->isVisible());
    EXPECT_EQ(bar->value(), 0) << "nothing scrolls before the delay";
    // At 230 ms the delay is still running. The 20 ms added below bring it to 250 ms, which is
    // past the delay, and the scroll begins.
    clock.advance(std::chrono::milliseconds(230));
    EXPECT_EQ(bar->value(), 0);
    {
        // Animations run in steps only while this object lives; without it they jump straight to
        // their end. It is made just before the delay runs out so that the scroll can be caught on
        // its way.
        zr::test::SteppedMotion motion(clock);
        clock.advance(std::chrono::milliseconds(20));
        // A quarter into the 0.22 s scroll.
        motion.advance(std::chrono::milliseconds(55));
        ASSERT_GT(bar->value(), 0);
        // 55 + 165 = 220 ms, the whole length of the scroll, so the bar now rests at its final
        // place.
        motion.advance(std::chrono::milliseconds(165));
    }
    const QRect shown = QRect(fabric->mapTo(column, QPoint(0, 0)), fabric->size());
    // The card's position is measured from the top of the column, as the bar's value is, so the
    // two compare directly: the card's top must not be scrolled out above the view.
    EXPECT_GE(shown.top(), bar->value());

    // Back at the top, the card is out of place again, so a scroll wrongly started by closing
    // would show. The 500 ms waited below are about twice the opening delay.
    bar->setValue(0);
    ASSERT_TRUE(zr::test::clicked(fabric->chrome()->disclosureButton()));
    EXPECT_FALSE(expanded[DavurodTool::fabric]);
    EXPECT_FALSE(fabric->fineControls()->isVisible());
    clock.advance(std::chrono::milliseconds(500));
    zr::test::processPendingEvents();
    EXPECT_EQ(bar->value(), 0) << "closing does not scroll";
}

// The next control Tab reaches after `from`.
QWidget* nextStop(QWidget* from) {
    // The focus chain is a ring, so coming back to the start means that there is no other stop.
    // The bit test also accepts the wider policies that include Tab, and a widget with a focus
    // proxy is skipped because it passes its focus on to another widget.
    for (QWidget* at = from->nextInFocusChain(); at != nullptr && at != from; at = at->nextInFocusChain())
        if ((at->focusPolicy() & Qt::TabFocus) && at->isVisible() && at->isEnabled() && at->focusProxy() == nullptr)
            return at;
    return nullptr;
}

// Fine controls made when first opened take their place in the Tab order, right after the
// disclosure that opened them, and Tab leaves them for the next card; the opening is spoken.
TEST_F(ToolCard, TheFineControlsFollowTheirDisclosureInTabOrder) {
    const auto cards = allCards();
    showColumn();
    // Heal is the card under test; fabric is switched on as well, so a card further down also has
    // its controls showing.
    given([](DavurodSettings& s) { s.heal.enabled = s.fabric.enabled = true; });
    const auto tools = settings::allCases<DavurodTool>();
    // The cards follow the order of allCases, so the tool's position there is also the index of
    // its card.
    ToolCardView* heal = cards[std::size_t(std::find(tools.begin(), tools.end(), DavurodTool::heal) - tools.begin())];
    QAbstractButton* disclosure = heal->chrome()->disclosureButton();
    // Opened from the keyboard, as someone moving with Tab would do it, and with the focus already
    // on the button that the controls must follow.
    disclosure->setFocus(Qt::TabFocusReason);
    QTest::keyClick(disclosure, Qt::Key_Space);
    QWidget* details = heal->fineControls();
    ASSERT_NE(details, nullptr);
    QWidget* stop = nextStop(heal->chrome()->disclosureButton());
    ASSERT_NE(stop, nullptr);
    EXPECT_TRUE(details->isAncestorOf(stop)) << stop->metaObject()->className();
    int inside = 0;
    // Walks on while Tab stays inside the fine controls. The limit of 100 ends the loop if the
    // focus order never leaves them.
    while (stop != nullptr && details->isAncestorOf(stop) && inside < 100) {
        ++inside;
        stop = nextStop(stop);
    }
    EXPECT_GE(inside, 2);
    ASSERT_NE(stop, nullptr);
    EXPECT_FALSE(heal->isAncestorOf(stop)) << "Tab goes on to the next card";
    // Being lower in the column rules out a focus order that leaves the details by jumping back up
    // to an earlier card.
    EXPECT_GT(stop->mapTo(column, QPoint(0, 0)).y(), details->mapTo(column, QPoint(0, 0)).y());

    QWidget* notice = design::spokenNotice(column->window());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->accessibleName(), "Подробнее: Дефекты кожи: раскрыто");
}

TEST_F(ToolCard, SwitchingOnALowCardScrollsItIntoView) {
    const auto cards = allCards();
    showColumn();
    QScrollBar* bar = area.verticalScrollBar();
    ASSERT_TRUE(zr::test::clicked(cards.back()->chrome()->titleButton()));
    EXPECT_TRUE(now().fabric.enabled);
    // There is no stepped motion here, so once the delay has run out the scroll lands at its end
    // and the bar can be read straight away.
    clock.advance(std::chrono::milliseconds(240));
    EXPECT_GT(bar->value(), 0);
}

TEST_F(ToolCard, SpokenAsAGroupWithACheckBoxAndADisclosure) {
    ToolCardView* view = card(DavurodTool::heal);
    showColumn();
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(view->chrome());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), "Дефекты кожи");
    QAccessibleInterface* title = QAccessible::queryAccessibleInterface(view->chrome()->titleButton());
    EXPECT_EQ(title->role(), QAccessible::CheckBox);
    EXPECT_EQ(title->text(QAccessible::Name), "Дефекты кожи");
    EXPECT_EQ(title->text(QAccessible::Value), "включено");
    EXPECT_TRUE(title->state().checked);
    QAccessibleInterface* disclosure = QAccessible::queryAccessibleInterface(view->chrome()->disclosureButton());
    EXPECT_EQ(disclosure->text(QAccessible::Name), "Подробнее: Дефекты кожи");
    EXPECT_EQ(disclosure->text(QAccessible::Value), "свёрнуто");
    EXPECT_TRUE(disclosure->state().expandable);
    EXPECT_FALSE(disclosure->state().expanded);
    // Pressed through the accessibility interface, as a screen reader would do it. The same
    // interface object is then asked again, so its answers must come from the live button and not
    // from the time it was fetched.
    disclosure->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(disclosure->text(QAccessible::Value), "раскрыто");
    EXPECT_TRUE(disclosure->state().expanded);
    EXPECT_TRUE(disclosure->text(QAccessible::Description).startsWith("раскрыто. "));
    // Toggling the check box has to edit the settings like a click does, after which the title and
    // the slider both speak of the tool as off.
    title->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(now().heal.enabled);
    EXPECT_EQ(title->text(QAccessible::Value), "выключено");
    EXPECT_TRUE(title->text(QAccessible::Description).startsWith("выключено"));
    auto* slider = QAccessible::queryAccessibleInterface(view->chrome()->strengthSlider());
    EXPECT_EQ(slider->text(QAccessible::Name), "Дефекты кожи, сила");
    EXPECT_EQ(slider->text(QAccessible::Value), "выкл");
}

TEST_F(ToolCard, OneToolsStrengthRepaintsOnlyItsCardAndFineParametersLeaveTheDesk) {
    auto* desk = place(new QuickControlsView(editor()));
    const auto cards = allCards();
    // Every card is opened because the fine controls of the mattify card are needed further down,
    // and they are made only when a card is first opened.
    for (auto* view : cards) expanded[view->tool()] = true;
    // These three are off by default; with them on, no card escapes the repaint check merely by
    // being switched off.
    given([](DavurodSettings& s) { s.volume.enabled = s.backdrop.enabled = s.fabric.enabled = true; });
    showColumn();
    test::PaintCounter paints;
    paints.watch(desk);
    for (auto* view : cards) paints.watch(view->chrome());
    zr::test::processPendingEvents();
    // Counting starts from a settled column, so the paints caused by building and showing it do
    // not hide or imitate those of the edit.
    paints.clear();

    cards.front()->chrome()->strengthSlider()->propose(0.5);
    zr::test::processPendingEvents();
    EXPECT_GT(paints.counts[cards.front()->chrome()], 0);
    for (std::size_t i = 1; i < cards.size(); ++i) {
        EXPECT_EQ(paints.counts[cards[i]->chrome()], 0) << settings::rawValue(cards[i]->tool());
    }
    // A strength is not part of what the desk shows, and the tool was on before and after, so its
    // group stays as it was.
    EXPECT_EQ(paints.counts[desk], 0);

    paints.clear();
    // The slider is found by its place among the panel's children, so reordering the mattify
    // controls would break this. The check on keepGlow below tells whether the right one was
    // moved.
    auto* keepGlow = cards[3]->fineControls()->findChildren<design::ZRSlider*>()[1];
    keepGlow->propose(0.7);
    zr::test::processPendingEvents();
    EXPECT_DOUBLE_EQ(now().mattify.keepGlow, 0.7);
    EXPECT_EQ(paints.counts[desk], 0) << "a fine parameter redrew the desk";
    EXPECT_EQ(paints.counts[cards[0]->chrome()], 0);
}

// The switch's look fades over 0.16 s, parts that come and go over 0.18 s, and a glide's spring
// settles in 0.41 s; each an ease-out.
constexpr std::chrono::milliseconds switchTime{160};
constexpr std::chrono::milliseconds partFadeTime{180};
constexpr std::chrono::milliseconds springTime{410};

// The middle of the state dot on the icon tile's corner: white at 32 % off, green on.
double stateDotGreen(ToolCardChrome& chrome) {
    QWidget* title = chrome.titleButton();
    // The tile is 28 high and centred in the title, and the dot sits 27.25 from the tile's top and
    // left. With a title 40 high, y is (40 - 28) / 2 + 27.25 = 33.25. Mapping uses the rounded
    // point (27, 33), and the quarter added afterwards puts the probe back at (27.25, 33.25).
    const QPointF dot(27.25, (title->height() - 28) / 2.0 + 27.25);
    return zr::test::colorAt(zr::test::grabbed(chrome), title->mapTo(&chrome, dot.toPoint()) + QPointF(0.25, 0.25))
        .greenF();
}

TEST_F(ToolCard, SwitchFadesTheCardBetweenItsLooksAndEndsInTheNewOne) {
    ToolCardView* view = card(DavurodTool::heal);
    showColumn();
    ToolCardChrome* chrome = view->chrome();
    // Both end looks are measured before motion is stepped, when a click shows its result at once.
    // They are the limits that the half-way colour is compared with.
    const double onGreen = stateDotGreen(*chrome);
    chrome->titleButton()->click();
    const double offGreen = stateDotGreen(*chrome);
    // The two looks must differ clearly, or the margins of 0.05 used below would prove nothing.
    ASSERT_GT(onGreen, offGreen + 0.3);

    zr::test::SteppedMotion motion(clock);
    chrome->titleButton()->click();
    // The edit is made at once; only the look takes time.
    EXPECT_TRUE(now().heal.enabled);
    EXPECT_TRUE(chrome->inputs().isOn);
    // Three eighths of 160 ms is 60 ms. An ease-out is fast at first, so the look is already well
    // on its way by then, and the next checks make sure it is neither near its start nor near its
    // end.
    motion.advance(switchTime * 3 / 8);
    const double progress = chrome->switchProgress();
    ASSERT_GT(progress, 0.2);
    ASSERT_LT(progress, 0.8);
    const double midGreen = stateDotGreen(*chrome);
    EXPECT_GT(midGreen, offGreen + 0.05) << progress;
    EXPECT_LT(midGreen, onGreen - 0.05) << progress;
    zr::test::saveScreenshot(zr::test::grabbed(*chrome), QStringLiteral("tool-card-switching-on"));
    // Another full 160 ms goes beyond the end of the fade, which must stop at exactly 1.
    motion.advance(switchTime);
    ASSERT_EQ(chrome->switchProgress(), 1);
    EXPECT_NEAR(stateDotGreen(*chrome), onGreen, 0.01);
}

TEST_F(ToolCard, PartsThatComeAndGoFadeAndRestWithoutAnEffect) {
    auto* footer = new QWidget;
    footer->setMinimumHeight(20);
    ToolCardView* heal = card(DavurodTool::heal);
    heal->setFooter(footer);
    heal->setOffersMask(true);
    // The map is changed behind the card's back, so refresh() is needed for the card to read it
    // and make its fine controls before the column is shown.
    expanded[DavurodTool::heal] = true;
    heal->refresh();
    showColumn();
    ToolCardChrome* chrome = heal->chrome();
    QWidget* details = chrome->detailsView();
    ASSERT_NE(details, nullptr);

    const auto part = [&](QWidget* widget) {
        const design::ZRFade* fade = chrome->fadeOf(widget);
        EXPECT_NE(fade, nullptr);
        return fade;
    };
    zr::test::SteppedMotion motion(clock);
    // Lets one fade time pass and then reports whether all the given parts have come to rest; a
    // part that takes longer makes it return false.
    const auto settle = [&](const std::vector<QWidget*>& parts) {
        motion.advance(partFadeTime);
        for (QWidget* widget : parts)
            if (part(widget)->isFading()) return false;
        return true;
    };
    // These are the parts that depend on the switch. The reset button is not among them, since
    // heal is at its defaults and has nothing to reset.
    const std::vector<QWidget*> switched = {footer, chrome->maskButton(), chrome->disclosureButton(), details};
    // The rows run in order on one card and each undoes the one before: off, on, closed, open. The
    // card thus ends as it began, switched on and open, which the chevron check after the loop
    // needs.
    const struct {
        const char* what;
        std::function<void()> act;
        std::vector<QWidget*> parts;
        bool shownAfter;
    } cases[] = {
        {"switch off", [&] { chrome->titleButton()->click(); }, switched, false},
        {"switch on", [&] { chrome->titleButton()->click(); }, switched, true},
        {"close the fine controls", [&] { chrome->disclosureButton()->click(); }, {details}, false},
        {"open the fine controls", [&] { chrome->disclosureButton()->click(); }, {details}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        for (QWidget* widget : c.parts) {
            // Still on screen while it fades, whichever way.
            EXPECT_TRUE(widget->isVisible());
            EXPECT_TRUE(part(widget)->isFading());
            EXPECT_NE(qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect()), nullptr);
        }
        ASSERT_TRUE(settle(c.parts));
        for (QWidget* widget : c.parts) {
            EXPECT_EQ(widget->isVisible(), c.shownAfter);
            EXPECT_EQ(widget->graphicsEffect(), nullptr) << "a part at rest paints without an effect";
            // Opacity must end at exactly 0 or 1 in the fade itself, even though the effect that
            // drew it has been removed from the widget.
            EXPECT_DOUBLE_EQ(part(widget)->opacity(), c.shownAfter ? 1.0 : 0.0);
        }
    }
    // The chevron turns along with the fine controls' fade.
    auto* disclosure = qobject_cast<detail::DisclosureButton*>(chrome->disclosureButton());
    ASSERT_NE(disclosure, nullptr);
    // This click closes the controls, so the chevron goes from 1, open, to 0, closed.
    chrome->disclosureButton()->click();
    EXPECT_EQ(disclosure->turn(), 1.0) << "still pointing down as the click lands";
    motion.advance(partFadeTime);
    ASSERT_EQ(disclosure->turn(), 0);
    // Opened again and left to settle, so that nothing is still fading when the slider is tried.
    chrome->disclosureButton()->click();
    ASSERT_TRUE(settle({details}));

    // A slider change shows at once: only a switch, a reset or the disclosure fades.
    chrome->strengthSlider()->propose(0);
    EXPECT_FALSE(footer->isVisible());
    EXPECT_FALSE(part(footer)->isFading());
}

// What stands below a card moves while its fine controls fade, not in one jump at the end.
TEST_F(ToolCard, HeightFollowsTheFineControlsWhileTheyFade) {
    using namespace std::chrono_literals;
    ToolCardView* heal = card(DavurodTool::heal);
    expanded[DavurodTool::heal] = true;
    heal->refresh();
    showColumn();
    ToolCardChrome* chrome = heal->chrome();
    // The open and closed heights are taken without stepped motion, when the click takes full
    // effect at once. They bound the heights expected during the fade.
    const int openHeight = chrome->height();
    chrome->disclosureButton()->click();
    // The new height comes from the layout, which needs the pending events to be handled before it
    // can be read.
    zr::test::processPendingEvents();
    const int closedHeight = chrome->height();
    ASSERT_GT(openHeight, closedHeight + 40);

    zr::test::SteppedMotion animations;
    chrome->disclosureButton()->click();
    // 90 ms is half of the 180 ms fade, so the height must lie clearly between its two ends. The
    // 200 ms that follow bring the total to 290 ms, well past the end.
    animations.advance(90ms);
    EXPECT_GT(chrome->height(), closedHeight + 10) << "opening grows the card as the controls fade in";
    EXPECT_LT(chrome->height(), openHeight - 10);
    animations.advance(200ms);
    EXPECT_EQ(chrome->height(), openHeight);

    chrome->disclosureButton()->click();
    animations.advance(90ms);
    // The controls have to stay visible until the fade is over; hiding them first would make the
    // card drop to its closed height in one jump.
    EXPECT_TRUE(chrome->detailsView()->isVisible()) << "still fading";
    EXPECT_GT(chrome->height(), closedHeight + 10);
    EXPECT_LT(chrome->height(), openHeight - 10) << "the card shrinks during the fade, not at its end";
    zr::test::saveScreenshot(zr::test::grabbed(*chrome), QStringLiteral("tool-card-fine-controls-closing"));
    animations.advance(200ms);
    EXPECT_FALSE(chrome->detailsView()->isVisible());
    EXPECT_EQ(chrome->height(), closedHeight);
}

TEST_F(ToolCard, ResetFadesItsButtonOutAndStaysOneUndoStep) {
    // The state before any edit, which the second undo at the end has to reach.
    const DavurodSettings original = now();
    given([](DavurodSettings& s) {
        s.skinTone.warmth = 0.4;
        s.skinTone.amount = 0.2;
    });
    // Separates this edit from the reset, so that undo can take them back one at a time.
    pause();
    const DavurodSettings changed = now();
    ToolCardView* tone = card(DavurodTool::skinTone);
    showColumn();
    design::ZRIconButton* reset = tone->chrome()->resetButton();
    // Measured while the reset button is shown, for comparison once it is gone: the title must not
    // widen into the freed place.
    const int titleWidth = tone->chrome()->titleButton()->width();
    {
        zr::test::SteppedMotion motion(clock);
        ASSERT_TRUE(zr::test::clicked(reset));
        EXPECT_EQ(now().skinTone, DavurodSettings::defaults().skinTone);
        EXPECT_EQ(announcements.size(), 1u);
        // On its way out: still drawn, no longer usable.
        EXPECT_TRUE(reset->isVisible());
        EXPECT_FALSE(reset->isEnabled());
        EXPECT_TRUE(tone->chrome()->fadeOf(reset)->isFading());
        // A reset's parts fade on the spring.
        motion.advance(std::chrono::milliseconds(90));
        EXPECT_LT(tone->chrome()->fadeOf(reset)->opacity(), 0.6);
        zr::test::saveScreenshot(zr::test::grabbed(*tone->chrome()), QStringLiteral("tool-card-resetting"));
        // A second click on the fading button must not run the reset again, or a second
        // announcement would appear.
        QTest::mouseClick(reset, Qt::LeftButton);
        EXPECT_EQ(announcements.size(), 1u);
        // 90 ms have passed already, so the remaining 320 ms complete the spring's 410 ms.
        motion.advance(springTime - std::chrono::milliseconds(90));
        ASSERT_FALSE(tone->chrome()->fadeOf(reset)->isFading());
    }
    EXPECT_FALSE(reset->isVisible());
    EXPECT_EQ(reset->graphicsEffect(), nullptr);
    EXPECT_EQ(tone->chrome()->titleButton()->width(), titleWidth) << "the hidden reset keeps its place";

    pause();
    // One undo must land on the edited settings and the next on the original ones. A fade that
    // wrote settings along the way would leave steps in between.
    editor().undo();
    EXPECT_EQ(now(), changed);
    EXPECT_TRUE(reset->isVisible());
    EXPECT_TRUE(reset->isEnabled());
    editor().undo();
    EXPECT_EQ(now(), original) << "the reset and its fade made more than one step";
}

// Whether the knob's light face is drawn at a track fraction: probed 4 points above the track's
// middle row (clear of the thinner bar), 3 points aside (clear of the default's tick).
bool knobDrawnAt(design::ZRSlider& slider, double fraction) {
    const QRectF track = slider.trackFrame();
    // The knob's centre travels from 8 inside the left end to 8 inside the right one. On a track
    // that starts at 0 and is 216 wide, fraction 0.5 gives 8 + 0.5 * 200 + 3 = 111.
    const QPointF probe(track.left() + 8 + fraction * (track.width() - 16) + 3, track.center().y() - 4);
    return qGray(zr::test::colorAt(zr::test::grabbed(slider), probe).rgb()) > 150;
}

// A reset changes the settings at once, as one undo step; the slider it moved glides there.
TEST_F(ToolCard, ResetsGlideTheirSlidersWhileTheSettingsChangeAtOnce) {
    // Lets one test body serve three views: change moves a setting off its default, make builds
    // the view and returns its slider with its reset button, and isReset tells whether the
    // settings are back.
    struct Case {
        const char* name;
        std::function<void(DavurodSettings&)> change;
        std::function<std::pair<design::ZRSlider*, QAbstractButton*>()> make;
        std::function<bool(const DavurodSettings&)> isReset;
    };
    // Every row starts at 0.1, well below its default, so the glide always runs upwards; the
    // mid-way checks below count on that.
    const std::vector<Case> cases{
        {"tool card", [](DavurodSettings& s) { s.skinTone.amount = 0.1; },
         [&] {
             ToolCardChrome* chrome = card(DavurodTool::skinTone)->chrome();
             return std::pair<design::ZRSlider*, QAbstractButton*>(chrome->strengthSlider(), chrome->resetButton());
         },
         [](const DavurodSettings& s) { return s.skinTone == DavurodSettings::defaults().skinTone; }},
        {"powder card",
         [](DavurodSettings& s) {
             s.powder = {true, 0.1};
         },
         [&] {
             ToolCardChrome* chrome = place(new PowderCardView(editor()))->chrome();
             return std::pair<design::ZRSlider*, QAbstractButton*>(chrome->strengthSlider(), chrome->resetButton());
         },
         [](const DavurodSettings& s) {
             return s.powder == settings::PowderSettings{true, 0.75};
         }},
        {"desk", [](DavurodSettings& s) { s.master = 0.1; },
         [&] {
             auto* desk = place(new QuickControlsView(editor()));
             return std::pair<design::ZRSlider*, QAbstractButton*>(desk->knob(QuickControlsView::master),
                                                                   desk->resetButton());
         },
         [](const DavurodSettings& s) { return s.master == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        given(c.change);
        pause();
        const DavurodSettings changed = now();
        // The view is built only now, after the change, so its slider starts at the changed value
        // and its reset button has something to do.
        const auto [slider, reset] = c.make();
        showColumn();
        const double from = slider->drawnPosition();

        // Motion off: the end at once, and one step back.
        ASSERT_TRUE(zr::test::clicked(reset));
        EXPECT_TRUE(c.isReset(now()));
        EXPECT_FALSE(slider->isGliding());
        // The resting place is worked out from the slider's value through its scale, so it can be
        // compared with what is drawn and reused for the stepped run.
        const double to = slider->scale().position(slider->value());
        EXPECT_DOUBLE_EQ(slider->drawnPosition(), to);
        EXPECT_TRUE(knobDrawnAt(*slider, to));
        pause();
        editor().undo();
        ASSERT_EQ(now(), changed);
        EXPECT_TRUE(knobDrawnAt(*slider, from));
        // Without motion the whole cycle is done and undone. The same reset is now repeated with
        // motion stepped, again as a step of its own.
        pause();

        zr::test::SteppedMotion motion(clock);
        ASSERT_TRUE(zr::test::clicked(reset));
        EXPECT_TRUE(c.isReset(now())) << "the settings wait for the glide";
        EXPECT_TRUE(slider->isGliding());
        // A margin on both sides of the glide. Between positions 0.1 and 0.75 it is 0.1625, so the
        // knob has to be drawn between 0.2625 and 0.5875, clear of both ends when they are probed.
        const double quarter = (to - from) / 4;
        // The spring has come half its way 80 ms in.
        motion.advance(std::chrono::milliseconds(80));
        const double drawn = slider->drawnPosition();
        ASSERT_GT(drawn, from + quarter);
        ASSERT_LT(drawn, to - quarter) << "too late for a probe mid-way";
        EXPECT_TRUE(knobDrawnAt(*slider, drawn));
        // The knob must be in one place only: neither left behind at the start nor already drawn
        // at the end.
        EXPECT_FALSE(knobDrawnAt(*slider, from));
        EXPECT_FALSE(knobDrawnAt(*slider, to));

        // A drag mid-glide wins: the value and the drawing are the pointer's at once.
        zr::test::dragAcross(*slider->surfaceView(), zr::test::surfacePoint(*slider->surfaceView(), 0.3, 8),
                             zr::test::surfacePoint(*slider->surfaceView(), 0.2, 8), 4);
        // The drag has to end the glide for good. If it kept running, the drawn knob would move on
        // to the default while the value stayed near 0.2, where the pointer let go.
        EXPECT_FALSE(slider->isGliding());
        EXPECT_NEAR(slider->scale().position(slider->value()), 0.2, 0.01);
        EXPECT_DOUBLE_EQ(slider->drawnPosition(), slider->scale().position(slider->value()));
        EXPECT_TRUE(knobDrawnAt(*slider, slider->drawnPosition()));
    }
}

}  // namespace
}  // namespace zr::ui::toolcolumn
