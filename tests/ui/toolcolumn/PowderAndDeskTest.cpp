// The powder card and the quick controls desk over the editor.
#include <QAbstractButton>
#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../design/SliderFixture.h"
#include "ToolColumnFixture.h"
#include "ui/design/ZRIconButton.h"
#include "ui/design/ZRSlider.h"
#include "ui/design/ZRSurfaceView.h"
#include "ui/toolcolumn/PowderCardView.h"
#include "ui/toolcolumn/QuickControlsView.h"
#include "ui/toolcolumn/ToolCardChrome.h"
#include "support/WidgetProbe.h"

namespace zr::ui::toolcolumn {
namespace {

using settings::DavurodSettings;
using settings::DavurodTool;
using settings::PowderSettings;
using settings::ToolGroup;

using Powder = test::ToolColumnFixture;

// A click switches on whatever counts as off, and the enabled flag alone does not decide that:
// {true, 0.004} has its flag set yet goes to {true, 0.75}, because its amount is too small. A
// stored 0.4 is kept, a stored 0.05 gives way to the default 0.75, and {true, 0.5} goes off
// without losing its 0.5.
TEST_F(Powder, TitleClickSwitchesOnAtTheStoredOrTheDefaultAmount) {
    const struct {
        PowderSettings stored;
        PowderSettings after;
    } cases[] = {{{false, 0.4}, {true, 0.4}},
                 {{false, 0.05}, {true, 0.75}},
                 {{true, 0.004}, {true, 0.75}},
                 {{true, 0.5}, {false, 0.5}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored.amount));
        given([&](DavurodSettings& s) { s.powder = c.stored; });
        auto* card = place(new PowderCardView(editor()));
        showColumn();
        ASSERT_TRUE(zr::test::clicked(card->chrome()->titleButton()));
        EXPECT_EQ(now().powder, c.after);
        // Every row builds its own card over the same editor, so the old one goes before the next
        // row writes its settings.
        delete card;
    }
}

// The switch state and the slider follow different rules: isOn needs the flag and a large enough
// amount, while the slider shows the stored amount as long as the flag is on and 0 once it is off.
// So {true, 0.004} is off with 0.004 on the slider, and {false, 0.4} shows 0.
TEST_F(Powder, AnEnabledPowderBelowTheThresholdCountsAsOffWhileItsSliderReadsIt) {
    given([](DavurodSettings& s) { s.powder = {true, 0.004}; });
    auto* card = place(new PowderCardView(editor()));
    showColumn();
    EXPECT_FALSE(card->chrome()->inputs().isOn);
    EXPECT_DOUBLE_EQ(card->chrome()->strengthSlider()->value(), 0.004);
    given([](DavurodSettings& s) { s.powder = {false, 0.4}; });
    EXPECT_DOUBLE_EQ(card->chrome()->strengthSlider()->value(), 0);
}

// The rows run as a chain, each starting from the record the row before left, so their order
// matters. Writing 0 after 0.3 clears the flag but keeps 0.3 for the next switch-on, 1.5 is held
// to 1, and the not-a-number that follows must leave that {true, 1} as it is.
TEST_F(Powder, StrengthWrites) {
    auto* card = place(new PowderCardView(editor()));
    showColumn();
    const auto& strength = card->chrome()->inputs().strength;
    const struct {
        double value;
        PowderSettings after;
    } cases[] = {{0.3, {true, 0.3}},
                 {0, {false, 0.3}},
                 {0.5, {true, 0.5}},
                 {1.5, {true, 1}},
                 {std::numeric_limits<double>::quiet_NaN(), {true, 1}}};
    for (const auto& c : cases) {
        strength.set(c.value);
        EXPECT_EQ(now().powder, c.after) << c.value;
    }
}

// Only the amount decides whether the card is modified: {false, 0.75} has nothing to reset even
// though the powder is off, and {true, 0.3} has.
TEST_F(Powder, ResetOnlyOffTheDefaultAmountAndKeepsTheSwitch) {
    given([](DavurodSettings& s) { s.powder = {false, 0.75}; });
    auto* card = place(new PowderCardView(editor()));
    showColumn();
    EXPECT_FALSE(card->chrome()->inputs().modified);
    // Called on the view itself, not through the button, so reset() has to notice on its own that
    // nothing differs and stay silent.
    card->reset();
    EXPECT_TRUE(announcements.empty());

    given([](DavurodSettings& s) { s.powder = {true, 0.3}; });
    EXPECT_TRUE(card->chrome()->inputs().modified);
    ASSERT_TRUE(zr::test::clicked(card->chrome()->resetButton()));
    EXPECT_EQ(now().powder, (PowderSettings{true, 0.75}));
    ASSERT_EQ(announcements.size(), 1u);
    EXPECT_EQ(announcements[0], "«Профессиональная пудра»: настройки по умолчанию · Ctrl+Z — вернуть");
}

// Holds the desk for the tests below. The pointer is null until open() runs, so a test that reads
// knobs must call it first; settings may be given before or after, as the desk follows later
// edits.
class Desk : public test::ToolColumnFixture {
protected:
    QuickControlsView* desk = nullptr;
    void open() {
        desk = place(new QuickControlsView(editor()));
        showColumn();
    }
    // A knob without an opacity effect counts as fully opaque, so the result 1.0 means "not
    // dimmed" however the knob gets there.
    static double dimOf(design::ZRSlider* knob) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(knob->graphicsEffect());
        return effect != nullptr ? effect->opacity() : 1.0;
    }
};

// The active groups are worked out from the settings alone, so no desk is opened. Amounts play no
// part: fabric enabled at 0.001 still makes the shape group active, unlike the powder card, which
// treats a tiny amount as off.
TEST_F(Desk, GroupsAreActiveByEnabledFlagsOnly) {
    const struct {
        const char* name;
        std::function<void(DavurodSettings&)> change;
        std::set<ToolGroup> active;
    } cases[] = {
        {"defaults", [](DavurodSettings&) {}, {ToolGroup::skin, ToolGroup::face}},
        {"eyes off",
         [](DavurodSettings& s) { s.eyeWhites.enabled = s.eyeBrilliance.enabled = s.teeth.enabled = false; },
         {ToolGroup::skin}},
        {"only powder for skin",
         [](DavurodSettings& s) {
             // Everything is cleared first so that the powder's flag is the only one left that
             // could make the skin group active.
             s = DavurodSettings::makeAllOff();
             s.powder.enabled = true;
         },
         {ToolGroup::skin}},
        {"enabled below the threshold",
         [](DavurodSettings& s) {
             s = DavurodSettings::makeAllOff();
             s.fabric.enabled = true;
             s.fabric.amount = 0.001;
         },
         {ToolGroup::shape}},
        {"all off", [](DavurodSettings& s) { s = DavurodSettings::makeAllOff(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row changes a fresh copy of the defaults, because some rows clear only a few flags
        // and rely on the rest being as they were.
        DavurodSettings s = DavurodSettings::defaults();
        c.change(s);
        EXPECT_EQ(QuickControlsPanel::of(s).active, c.active);
    }
}

TEST_F(Desk, DimmedKnobsStillWriteAndSayTheirGroupIsOff) {
    // The three face tools go off together, while the skin group loses four tools and keeps the
    // powder, so the two knobs must come out different.
    given([](DavurodSettings& s) {
        s.eyeWhites.enabled = s.eyeBrilliance.enabled = s.teeth.enabled = false;
        s.powder.enabled = true;
        s.heal.enabled = s.dodgeBurn.enabled = s.skinTone.enabled = s.mattify.enabled = false;
    });
    open();
    EXPECT_DOUBLE_EQ(dimOf(desk->knob(QuickControlsView::face)), 0.55);
    EXPECT_DOUBLE_EQ(dimOf(desk->knob(QuickControlsView::skin)), 1.0) << "the powder keeps skin active";
    EXPECT_DOUBLE_EQ(dimOf(desk->knob(QuickControlsView::master)), 1.0);
    const QString help = desk->knob(QuickControlsView::face)->setup().help;
    EXPECT_TRUE(help.contains("\nСейчас все инструменты этой группы выключены\nДвойной щелчок — 100%"));
    // Dimming is only a look: the knob still takes typed text, read as percent, so "120" is stored
    // as 120 / 100 = 1.2.
    desk->knob(QuickControlsView::face)->commitText("120");
    EXPECT_DOUBLE_EQ(now().mix.face, 1.2);

    given([](DavurodSettings& s) { s = DavurodSettings::makeAllOff(); });
    // With no active group left, the master knob dims along with the other three; before this it
    // stayed bright because skin was active.
    for (auto knob :
         {QuickControlsView::master, QuickControlsView::skin, QuickControlsView::face, QuickControlsView::shape}) {
        EXPECT_DOUBLE_EQ(dimOf(desk->knob(knob)), 0.55) << knob;
    }
    // The pointer is kept across the next edit to prove that the desk updates this knob in place
    // and does not build another.
    design::ZRSlider* face = desk->knob(QuickControlsView::face);
    given([](DavurodSettings& s) { s.teeth.enabled = true; });
    EXPECT_DOUBLE_EQ(dimOf(desk->knob(QuickControlsView::face)), 1.0);
    // The same knob takes its new help: tooltip and what a screen reader describes.
    EXPECT_EQ(desk->knob(QuickControlsView::face), face);
    EXPECT_FALSE(face->help().contains("выключены"));
    EXPECT_EQ(face->toolTip(), face->help());
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(face);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(QAccessible::Description), face->displayText() + ". " + face->help());
}

TEST_F(Desk, MasterDragsFromNoneToOneAndAHalf) {
    open();
    design::ZRSlider* master = desk->knob(QuickControlsView::master);
    design::ZRSurfaceView& surface = *master->surfaceView();
    const double inset = 8;
    // The pointer ends 40 pixels past the right edge, so the value has to stop at the end of the
    // range, 1.5. The second drag leaves by the left edge in the same way and must stop at 0.
    zr::test::dragAcross(surface, zr::test::surfacePoint(surface, 0.6, inset),
                         QPointF(surface.width() + 40, surface.height() / 2.0), 6);
    EXPECT_DOUBLE_EQ(now().master, 1.5);
    EXPECT_EQ(master->displayText(), "150%");
    zr::test::dragAcross(surface, zr::test::surfacePoint(surface, 0.5, inset), QPointF(-40, surface.height() / 2.0), 6);
    EXPECT_DOUBLE_EQ(now().master, 0);
    EXPECT_EQ(master->displayText(), "0%");
}

// Any of the four ratios being off 1 brings the button up, and a not-a-number counts as off too,
// so a broken value can be cleared from the desk.
TEST_F(Desk, ResetAppearsOffHundredAndBringsAllFourBack) {
    open();
    EXPECT_FALSE(desk->resetButton()->isVisible());
    const struct {
        const char* name;
        std::function<void(DavurodSettings&)> change;
    } cases[] = {{"master", [](DavurodSettings& s) { s.master = 0.8; }},
                 {"shape", [](DavurodSettings& s) { s.mix.shape = 1.3; }},
                 {"not a number", [](DavurodSettings& s) { s.mix.skin = std::nan(""); }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        announcements.clear();
        given(c.change);
        EXPECT_TRUE(desk->resetButton()->isVisible());
        // Taken after the row's change, so comparing heal with it shows that the reset leaves the
        // tools' own settings alone.
        const DavurodSettings before = now();
        ASSERT_TRUE(zr::test::clicked(desk->resetButton()));
        EXPECT_EQ(now().master, 1);
        EXPECT_EQ(now().mix, settings::TasteMix{});
        EXPECT_EQ(now().heal, before.heal);
        EXPECT_EQ(announcements, std::vector<QString>{"Пульт: все ручки на 100% · Ctrl+Z — вернуть"});
        EXPECT_FALSE(desk->resetButton()->isVisible());
    }
    announcements.clear();
    // All four are at 100% again here, so this direct call must find nothing to do and announce
    // nothing.
    desk->reset();
    EXPECT_TRUE(announcements.empty());
}

TEST_F(Desk, KnobsAreSpokenAsDeskKnobs) {
    open();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(desk->knob(QuickControlsView::face));
    EXPECT_EQ(face->text(QAccessible::Name), "Пульт: Глаза и улыбка");
    EXPECT_EQ(face->text(QAccessible::Value), "100%");
}

// The desk depends on the ratios and on which groups are active. A new sensitivity or amount
// alters neither, so it must cause no paint; clearing the last face flag alters the active set and
// must.
TEST_F(Desk, RedrawsOnlyWhenItsPanelChanges) {
    open();
    test::PaintCounter paints;
    paints.watch(desk);
    // Paints still due from opening are let through and then dropped; otherwise they would be
    // counted against the first edit.
    zr::test::processPendingEvents();
    paints.clear();
    given([](DavurodSettings& s) {
        s.heal.sensitivity = 0.2;
        s.skinTone.amount = 0.3;
    });
    zr::test::processPendingEvents();
    EXPECT_EQ(paints.counts[desk], 0);
    given([](DavurodSettings& s) { s.eyeWhites.enabled = s.eyeBrilliance.enabled = s.teeth.enabled = false; });
    zr::test::processPendingEvents();
    EXPECT_GT(paints.counts[desk], 0) << "switching the last tool of a group off redraws the desk";
}

}  // namespace
}  // namespace zr::ui::toolcolumn
