// The brush panel and the brush HUD over the workspace.
#include <QAccessible>
#include <QSlider>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "support/WidgetProbe.h"
#include "ui/design/TextStyle.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSegmentedButton.h"
#include "ui/design/ZRSegmented.h"
#include "ui/editor/BrushCanvasHUD.h"
#include "ui/editor/BrushControls.h"
#include "ui/editor/BrushPresentation.h"
#include "ui/design/ZRPlainButton.h"
#include "ui/design/ZRSymbolButton.h"
#include "ui/editor/detail/SymbolLabel.h"

namespace zr::ui::editor {
namespace {

// Drives BrushControls and BrushCanvasHUD against a workspace model in both directions: clicks and
// slider actions must land in the model, and model changes must show in the widgets' texts,
// colours and enabled state. The fixture opens one photo before each test; a test then calls
// place() to build the panel, after preparing any model state the panel should start from. Panel
// and HUD share the model and the preference store `defaults`, which outlives a single panel, so a
// dismissed coach can be checked on a second one. The last test measures SymbolLabel by itself,
// without the fixture.
class BrushPanel : public test::EditorFixture {
protected:
    // Empty until place() runs and replaced by each further call, so a button or slider pointer
    // must not be kept across a second place().
    std::unique_ptr<BrushControls> panel;

    void SetUp() override {
        EditorFixture::SetUp();
        openPhotos({"a.png"});
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can count on
        // an open session.
        ASSERT_TRUE(model->session());
    }
    void TearDown() override {
        // The panel was handed the model and the preferences, so it goes before the base fixture
        // starts its own teardown.
        panel.reset();
        EditorFixture::TearDown();
    }
    void place() {
        // On a second call the new panel is complete before the assignment destroys the old one,
        // so for a moment both hang on the same model.
        panel = std::make_unique<BrushControls>(*model, ViewPreference(defaults, BrushControls::coachKey));
        // The width decides which labels fit, so the clipping check below speaks for 308 only.
        panel->resize(308, 400);
        panel->show();
        // Showing a widget leaves layout and paint work in the event queue; running it gives the
        // buttons the geometry that click() aims at.
        zr::test::processPendingEvents();
    }
    void click(QAbstractButton* button) {
        // A failed ASSERT returns from this helper only, and the calling test carries on with its
        // own checks.
        ASSERT_TRUE(zr::test::clicked(button, button->rect().center()));
        zr::test::processPendingEvents();
    }
};

TEST_F(BrushPanel, MapAndBrushExcludeEachOtherAfterAClick) {
    place();
    click(panel->brushButton());
    EXPECT_TRUE(model->brushActive());
    EXPECT_TRUE(panel->brushRowsShown());
    // No click on the brush button in between: switching the map on must itself switch the brush
    // off.
    click(panel->mapButton());
    EXPECT_TRUE(model->decisionMap());
    EXPECT_FALSE(model->brushActive());
    EXPECT_TRUE(panel->mapHintShown());
    EXPECT_EQ(panel->mapButton()->label(), "Готово — скрыть исправления");
    // Checked with the map on, while the hint and the changed button label both need room. Each
    // clipped label is its own failure.
    for (const std::string& cut : zr::test::clippedLabels(*panel)) ADD_FAILURE() << cut;
    click(panel->brushButton());
    EXPECT_TRUE(model->brushActive());
    EXPECT_FALSE(model->decisionMap());
    EXPECT_FALSE(panel->mapHintShown());
    click(panel->brushButton());
    EXPECT_FALSE(model->brushActive());
    EXPECT_FALSE(model->decisionMap()) << "turning the brush off leaves the map off";
}

TEST_F(BrushPanel, TheBrushOnEndsTheSplitAndHeals) {
    auto settings = model->editor().settings();
    // Healing starts off and the split starts on, so the checks at the end can pass only if the
    // click changed both.
    settings.heal.enabled = false;
    model->editor().setSettings(settings);
    model->setCompareSplit(true);
    place();
    click(panel->brushButton());
    EXPECT_FALSE(model->compareSplit());
    EXPECT_TRUE(model->editor().settings().heal.enabled);
}

TEST_F(BrushPanel, BothTogglesAreDisabledWithoutASessionWhileTheResetFollowsTheSpots) {
    // The spot is made while a session is open and outlives closeSession(), which is what keeps
    // the reset enabled below.
    dab();
    model->closeSession();
    place();
    EXPECT_FALSE(panel->mapButton()->isEnabled());
    EXPECT_FALSE(panel->brushButton()->isEnabled());
    EXPECT_TRUE(panel->resetButton()->isEnabled());
    // Clicked anyway: a disabled toggle must not switch the brush on.
    QTest::mouseClick(panel->brushButton(), Qt::LeftButton);
    EXPECT_FALSE(model->brushActive());
}

TEST_F(BrushPanel, TheSliderTravelsLogarithmicallyBetweenTwoAndFourHundredPixels) {
    // Sizes 1 and 900 lie outside the range and must land on its ends rather than at a negative
    // position or one beyond 1.
    const struct {
        double size;
        double position;
    } cases[] = {{2, 0}, {1, 0}, {28, 0.5}, {400, 1}, {900, 1}};
    for (const auto& c : cases) EXPECT_NEAR(brushSliderPosition(c.size), c.position, 0.002) << c.size;
    EXPECT_EQ(brushSizeAt(0), 2);
    // The inverse is 2 · 200^position, rounded to whole pixels: at 0.5 that is 2 · 14.14 = 28.28,
    // hence 28.
    EXPECT_EQ(brushSizeAt(0.5), 28);
    EXPECT_EQ(brushSizeAt(1), 400);
    EXPECT_EQ(brushSizeAt(-3), 2);
    EXPECT_EQ(brushSizeAt(7), 400);

    model->setBrushActive(true);
    model->setBrushSize(28);
    place();
    QSlider* slider = panel->sizeSlider();
    // 28 px is the whole-pixel size nearest the middle: ln 14 / ln 200 = 0.498.
    EXPECT_NEAR(slider->value(), BrushControls::sliderSteps / 2, 3);
    // Moves the slider the way a key press does, so this checks the way from slider to model;
    // setBrushSize() above checked the other way.
    slider->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(model->brushSize(), 400);
    EXPECT_EQ(panel->sizeText(), "400 px");
    slider->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(model->brushSize(), 2);
    EXPECT_EQ(panel->sizeText(), "2 px");
    // The size also reaches the preferences, where the later of the two slider moves has replaced
    // the first.
    EXPECT_EQ(defaults.value("brushSize"), nlohmann::ordered_json(2.0));
}

TEST_F(BrushPanel, TheSizeSliderSpeaksItsSize) {
    model->setBrushActive(true);
    // A half, so the spoken size shows its rounding: 36.5 must be read as 37, in the texts and in
    // the numeric value alike.
    model->setBrushSize(36.5);
    place();
    QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(panel->sizeSlider());
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->text(QAccessible::Name), "Размер");
    EXPECT_EQ(slider->text(QAccessible::Value), "37 px");
    EXPECT_EQ(slider->text(QAccessible::Description), "37 px");
    // The numbers are pixels as shown, not the slider's steps.
    QAccessibleValueInterface* value = slider->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 37);
    EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), 2);
    EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), 400);
    // A value set through accessibility is in pixels too. 120 lies at ln 60 / ln 200 = 0.773 of
    // the travel, yet must reach the model as exactly 120.
    value->setCurrentValue(120.0);
    EXPECT_EQ(model->brushSize(), 120);
    EXPECT_EQ(slider->text(QAccessible::Value), "120 px");
}

TEST_F(BrushPanel, TheModePickerWritesTheMode) {
    model->setBrushActive(true);
    place();
    auto buttons = panel->modePicker()->buttons();
    // Fatal, because the next line indexes the list.
    ASSERT_EQ(buttons.size(), 3);
    ASSERT_TRUE(zr::test::clicked(reinterpret_cast<QWidget*>(buttons[1])));
    EXPECT_EQ(model->brushMode(), settings::BrushMode::protect);
}

TEST_F(BrushPanel, EachModeShowsItsSymbolBeforeItsSpokenTitle) {
    model->setBrushActive(true);
    place();
    const QImage image = zr::test::grabbed(*panel);
    zr::test::saveScreenshot(image, QStringLiteral("brush-panel-modes"));
    const auto buttons = panel->modePicker()->buttons();
    // In the order of the picker's buttons, since one index walks both lists.
    const settings::BrushMode modes[] = {settings::BrushMode::remove, settings::BrushMode::protect,
                                         settings::BrushMode::erase};
    ASSERT_EQ(buttons.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto* button = reinterpret_cast<QWidget*>(buttons[i]);
        EXPECT_EQ(buttons[i]->symbol(), brushModeSymbol(modes[i]));
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(spoken, nullptr);
        EXPECT_EQ(spoken->text(QAccessible::Name), brushModeTitle(modes[i]));
        // The left of the symbol's square, where a title centred alone would not reach, holds ink
        // of the label's colour.
        const QFont font = design::ZRFont::system(12, buttons[i]->isChecked() ? QFont::DemiBold : QFont::Normal);
        // Symbol 12, gap 5, then the title, centred as one unit. With a title 40 wide the unit is
        // 57, so the symbol starts 28.5 left of the button's middle.
        const double label = 12 + 5 + QFontMetricsF(font).horizontalAdvance(brushModeTitle(modes[i]));
        // The picture is of the whole panel, so the button's corner is taken in panel coordinates.
        const QPointF origin = button->mapTo(panel.get(), QPoint(0, 0));
        const QRectF symbol(origin.x() + button->width() / 2.0 - label / 2, origin.y() + button->height() / 2.0 - 6, 12,
                            12);
        const QColor ink =
            buttons[i]->isChecked() ? design::ZRPalette::textPrimary() : design::ZRPalette::textSecondary();
        // The brightest sample is kept, not the mean: a symbol leaves much of its square empty,
        // and the ink is taken to be lighter than the ground.
        double brightest = 0;
        for (double y = symbol.top() + 1; y < symbol.bottom() - 1; y += 0.5)
            for (double x = symbol.left() + 1; x < symbol.left() + 7; x += 0.5)
                brightest = std::max(brightest, double(qGray(zr::test::colorAt(image, {x, y}).rgb())));
        // The margin of 40 grey levels allows for antialiased strokes that never reach the full
        // ink colour.
        EXPECT_GT(brightest, qGray(ink.rgb()) - 40) << "no symbol before the title";
    }
}

TEST_F(BrushPanel, TheEditCountAndTheAmberResetFollowTheSpotsAndResetIsOneUndoStep) {
    place();
    // With no spots the text is empty, not a count of 0.
    EXPECT_TRUE(panel->editCountText().isEmpty());
    EXPECT_FALSE(panel->resetButton()->isEnabled());
    EXPECT_EQ(panel->resetButton()->color(), design::whiteLevel(0.45));
    dab();
    zr::test::processPendingEvents();
    EXPECT_EQ(panel->editCountText(), "Моих правок: 1");
    EXPECT_TRUE(panel->resetButton()->isEnabled());
    EXPECT_EQ(panel->resetButton()->color(), QColor::fromRgbF(0.98f, 0.74f, 0.32f));
    dab(100, 100);
    EXPECT_EQ(panel->editCountText(), "Моих правок: 2");
    click(panel->resetButton());
    EXPECT_TRUE(model->editor().settings().heal.spots.empty());
    EXPECT_TRUE(panel->editCountText().isEmpty());
    // One undo has to bring both spots back; a reset that removed them one by one would return
    // only the last.
    model->editor().undo();
    EXPECT_EQ(model->editor().settings().heal.spots.size(), 2u);
    EXPECT_EQ(panel->editCountText(), "Моих правок: 2");
}

TEST_F(BrushPanel, ThePanelAndTheHudKeepTheirCoachesApart) {
    place();
    model->setBrushActive(true);
    BrushCanvasHUD hud(*model, ViewPreference(defaults, BrushCanvasHUD::coachKey));
    hud.show();
    zr::test::processPendingEvents();
    ASSERT_TRUE(panel->coachShown());
    ASSERT_TRUE(hud.hintShown());
    // The dismissal writes the HUD's own key. With a key in common, the panel's coach would vanish
    // as well.
    click(hud.hintDismiss());
    EXPECT_FALSE(hud.hintShown());
    EXPECT_TRUE(panel->coachShown());
    EXPECT_EQ(defaults.boolean("didSeeBrushHUDCoach"), true);
    EXPECT_FALSE(defaults.boolean("didSeeBrushControlsCoach"));
    click(panel->coachDismiss());
    EXPECT_FALSE(panel->coachShown());
    // Dismissed for good: a new panel starts without it.
    place();
    EXPECT_FALSE(panel->coachShown());
}

TEST_F(BrushPanel, TheHudShowsTheModeAndTheRoundedSize) {
    model->setBrushActive(true);
    BrushCanvasHUD hud(*model, ViewPreference(defaults, BrushCanvasHUD::coachKey));
    // 27.5 rounds up to 28 and 2.4 down to 2, so a plain truncation or a constant rounding up
    // would fail.
    const struct {
        settings::BrushMode mode;
        double size;
        const char* title;
        const char* text;
    } cases[] = {{settings::BrushMode::remove, 36, "Убрать", "36 px"},
                 {settings::BrushMode::protect, 27.5, "Защитить", "28 px"},
                 {settings::BrushMode::erase, 2.4, "Ластик", "2 px"}};
    for (const auto& c : cases) {
        model->setBrushMode(c.mode);
        model->setBrushSize(c.size);
        // Read before the HUD is shown and with no events run, so the texts must be current as
        // soon as the model's setters return.
        EXPECT_EQ(hud.modeTitle(), c.title);
        EXPECT_EQ(hud.sizeText(), c.text);
    }
    // It takes its ideal size and draws its capsule black at 72 % over what lies below.
    hud.show();
    zr::test::processPendingEvents();
    EXPECT_EQ(hud.size(), hud.sizeHint());
    const QImage image = zr::test::grabbed(hud);
    // At half height the rounded end reaches the capsule's left edge, so 6 px in lies on the fill.
    const QColor inside = zr::test::colorAt(image, QPointF(hud.capsule().left() + 6, hud.capsule().center().y()));
    // 72 % of 255 is about 184, so 170 leaves some room below it.
    EXPECT_GT(inside.alpha(), 170);
    EXPECT_LT(inside.red(), 40);
}

// The panel's wrapped hints answer their heights from what they last measured: a new text, font
// or symbol measures again.
TEST(WrappedSymbolLabel, HeightsFollowTheTextFontAndSymbol) {
    detail::SymbolLabel label(QString(), QStringLiteral("Коротко"),
                              design::TextStyle{design::ZRFont::caption(), design::ZRPalette::white()});
    label.setWrapping(true);
    // Heights are compared with each other, never with fixed numbers, so the test does not hang on
    // the installed font.
    const int oneLine = label.heightForWidth(200);
    const QString longText = QStringLiteral("Нажмите на точку — вернуть как было. Нажмите на пустое место — убрать");
    label.setText(longText);
    const int lines = label.heightForWidth(200);
    EXPECT_GT(lines, oneLine);
    QFont larger = design::ZRFont::caption();
    // Twice the size at the same width makes each line taller and wraps the text at least as
    // often.
    larger.setPointSizeF(larger.pointSizeF() * 2);
    label.setFont(larger);
    EXPECT_GT(label.heightForWidth(200), lines);
    // Going back must give the earlier height again, which a measurement kept from the larger font
    // would not.
    label.setFont(design::ZRFont::caption());
    EXPECT_EQ(label.heightForWidth(200), lines);
    // A symbol before the text leaves it less width.
    label.setText(QStringLiteral("Слово слово слово"));
    // Just wide enough for the text alone, with 1 px against rounding. It must be taken before the
    // symbol is set, or it would include the symbol's width.
    const int fits = label.sizeHint().width() + 1;
    EXPECT_EQ(label.heightForWidth(fits), oneLine);
    label.setSymbol(QStringLiteral("lightbulb.fill"));
    EXPECT_GT(label.heightForWidth(fits), oneLine);
    label.setText(QStringLiteral("Коротко"));
    // The symbol is still set here, so this also shows that it does not make a single line taller.
    EXPECT_EQ(label.heightForWidth(200), oneLine);
}

}  // namespace
}  // namespace zr::ui::editor
