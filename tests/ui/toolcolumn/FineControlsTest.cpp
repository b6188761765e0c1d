// Every tool's fine controls as one table: kinds, titles, defaults, tracks and captions in
// order, and each control writing only its own field.
#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>

#include "ui/design/ZROptionRow.h"
#include "ui/design/ZRRangeSlider.h"
#include "ui/design/ZRSection.h"
#include "ui/design/ZRSlider.h"
#include "ui/design/ZRSwitch.h"
#include "ui/design/ZRToggleRow.h"
#include "ui/toolcolumn/FineControlsPanel.h"
#include "ui/toolcolumn/ToolTable.h"
#include "support/WidgetProbe.h"

namespace zr::ui::toolcolumn {
namespace {

using settings::DavurodSettings;
using settings::DavurodTool;
using Track = design::ZRTrack;

// Checks the fine controls of each tool in a hand-written table of expected rows, kept in display
// order, against the widgets a FineControlsPanel builds from fineControls(tool). The panel reads
// and writes through a binding onto a plain settings record, so a test drives one control and then
// compares the whole record with a copy in which a single field was changed by hand. Writes made
// by a control go through the binding and are counted; a test that assigns the record directly
// after the panel exists has to call refresh() before it relies on what the controls show. The
// later tests take signed text, slider ends, typed values, range names and outside changes one at
// a time.
enum class K { section, slider, range, toggle, area };
using Number = std::function<double&(DavurodSettings&)>;
using Flag = std::function<bool&(DavurodSettings&)>;

// One expected control. How much of it is compared depends on the kind: a section gives just its
// title, while a slider also brings its default, track, captions, help and the field it writes.
struct Row {
    K kind = K::section;
    QString title;
    // Returns a reference into whichever settings it is given, so the same row can change the
    // expected copy without knowing the tool's record. It stays null for rows without a number,
    // and calling it there would throw.
    Number number = nullptr;
    Flag flag = nullptr;
    double defaultValue = 0;
    Track track = Track::accent;
    // An empty low caption means the slider has no captions at all; the test derives the expected
    // presence from this field alone.
    QString low;
    QString high;
    // Just the opening words of the help text, matched with startsWith, so the rest of the
    // sentence can be reworded without touching the table.
    QString helpStart;
};

Row section(QString title) {
    Row row;
    row.kind = K::section;
    row.title = std::move(title);
    return row;
}
// Fills Row by position, so the order here has to follow the order of its fields; the null in
// fourth place is the flag a slider does not have. Captions come last because many sliders leave
// them out.
Row slider(QString title, Number field, double value, QString help, Track track = Track::accent, QString low = {},
           QString high = {}) {
    return {K::slider, std::move(title), std::move(field), nullptr,        value,
            track,     std::move(low),   std::move(high),  std::move(help)};
}
Row toggle(QString title, Flag field, QString help) {
    return {K::toggle, std::move(title), nullptr, std::move(field), 0, Track::accent, {}, {}, std::move(help)};
}
// The title is the same for every tool that has this row, so the only thing a caller chooses is
// the flag it writes.
Row area(Flag field) {
    return {K::area, "Область", nullptr, std::move(field), 0, Track::accent, {}, {}, "Только лицо или вся открытая"};
}

// The explicit reference return type matters: a deduced one would be a plain value, and writing to
// it would never reach the settings. The path may contain dots, as in heal.sensitivity, which
// becomes s.heal.sensitivity.
#define FIELD(path) [](DavurodSettings& s) -> double& { return s.path; }
#define FLAG(path) [](DavurodSettings& s) -> bool& { return s.path; }

// The position of a row is part of the expectation: row i is compared with the i-th control found
// in the panel.
struct ToolRows {
    DavurodTool tool;
    std::vector<Row> rows;
};

// Built once on the first call and shared by the tests that walk it. A new control needs its row
// at the same place as in the panel, or the count check fails and the tool's remaining rows are
// not compared. Heal, for example, expects 11 entries, with its three section headings counted as
// controls.
const std::vector<ToolRows>& table() {
    static const std::vector<ToolRows> rows = {
        {DavurodTool::heal,
         {section("Что убирать"),
          slider("Чувствительность", FIELD(heal.sensitivity), 0.55, "Какие отличия кожи", Track::accent, "только явные",
                 "и едва заметные"),
          {K::range, "Размер дефектов", FIELD(heal.smallest), nullptr, 0, Track::accent, QString(), QString(),
           "Какого размера"},
          slider("Покраснения", FIELD(heal.redness), 0.65, "Учитывать ли красноту"),
          section("Как восстанавливать"),
          slider("Рельеф кожи", FIELD(heal.bumps), 0.5, "Сглаживает бугорки"),
          slider("Восстановление текстуры", FIELD(heal.texture), 0.9, "Переносит настоящие поры", Track::accent,
                 "гладко", "все поры"),
          section("Сохранять"),
          toggle("Родинки", FLAG(heal.keepMoles), "Родинки останутся"),
          toggle("Веснушки", FLAG(heal.keepFreckles), "Веснушки останутся"),
          area(FLAG(heal.bodyToo))}},
        {DavurodTool::dodgeBurn,
         {section("Неровности света"), slider("Мелкие", FIELD(dodgeBurn.micro), 0.55, "Мелкая пятнистость"),
          slider("Средние", FIELD(dodgeBurn.mid), 0.5, "Перепады среднего"),
          slider("Крупные пятна", FIELD(dodgeBurn.large), 0.3, "Большие светлые"),
          slider("Под глазами", FIELD(dodgeBurn.underEyes), 0.35, "Высветляет синяки"), area(FLAG(dodgeBurn.bodyToo))}},
        {DavurodTool::skinTone,
         {section("Цвет"), slider("Ровность цвета", FIELD(skinTone.evenness), 0.6, "Выравнивает пятна цвета"),
          slider("Покраснения", FIELD(skinTone.redness), 0.4, "Приглушает красноту"), section("Оттенок"),
          slider("Температура", FIELD(skinTone.warmth), 0, "Тон кожи холоднее", Track::temperature, "холоднее",
                 "теплее"),
          slider("Насыщенность", FIELD(skinTone.saturation), 0, "Насыщенность цвета кожи", Track::skinSaturation,
                 "бледнее", "сочнее"),
          area(FLAG(skinTone.bodyToo))}},
        {DavurodTool::mattify,
         {slider("Чувствительность", FIELD(mattify.sensitivity), 0.5, "Какой блеск", Track::accent, "яркие блики",
                 "любой блеск"),
          slider("Сохранить сияние", FIELD(mattify.keepGlow), 0.4, "Оставляет здоровое", Track::accent, "матовая",
                 "сияющая"),
          slider("Восстановление цвета", FIELD(mattify.colorRestore), 0.6, "Возвращает коже")}},
        {DavurodTool::eyeWhites,
         {slider("Сосуды", FIELD(eyeWhites.vessels), 0.6, "Убирает красные прожилки"),
          slider("Яркость белков", FIELD(eyeWhites.brightness), 0.35, "Делает белки светлее", Track::brightness),
          slider("Сохранять тени", FIELD(eyeWhites.keepShading), 0.6, "Сохраняет естественную тень", Track::accent,
                 "ровнее", "объёмнее")}},
        {DavurodTool::eyeBrilliance,
         {slider("Яркость радужки", FIELD(eyeBrilliance.brightness), 0.3, "Высветляет радужку", Track::brightness),
          slider("Насыщенность", FIELD(eyeBrilliance.saturation), 0.2, "Делает цвет глаз", Track::irisSaturation)}},
        {DavurodTool::teeth,
         {slider("Яркость", FIELD(teeth.brightness), 0.3, "Делает зубы светлее", Track::brightness),
          slider("Точность", FIELD(teeth.precision), 0.6, "Насколько строго", Track::accent, "смелее", "аккуратнее")}},
        {DavurodTool::volume,
         {slider("Света", FIELD(volume.highlights), 0.6, "Подчёркивает выпуклые"),
          slider("Тени", FIELD(volume.shadows), 0.6, "Углубляет тени"),
          slider("Масштаб", FIELD(volume.scale), 0.5, "Размер форм", Track::accent, "мелкие формы", "крупные"),
          area(FLAG(volume.bodyToo))}},
        {DavurodTool::backdrop,
         {slider("Размер деталей", FIELD(backdrop.scale), 0.5, "Какие неровности фона", Track::accent, "пятнышки",
                 "складки"),
          slider("Пыль и точки", FIELD(backdrop.dust), 0.7, "Убирает пылинки"),
          slider("Защита краёв", FIELD(backdrop.edgeProtection), 0.5, "Отступ от человека", Track::accent, "ближе",
                 "дальше"),
          slider("Сохранить зерно", FIELD(backdrop.grain), 0.8, "Оставляет зерно")}},
        {DavurodTool::fabric,
         {slider("Размер складок", FIELD(fabric.scale), 0.5, "Какие складки", Track::accent, "мелкие", "крупные"),
          slider("Защита узоров и швов", FIELD(fabric.protectPatterns), 0.6, "Сохраняет узор ткани")}},
    };
    return rows;
}

// Settings in a plain variable behind the binding, counting writes.
struct Model {
    DavurodSettings settings = DavurodSettings::defaults();
    // Goes up only when the panel writes through the binding; assignments a test makes to the
    // settings directly are not counted.
    int writes = 0;
    // Both functions capture this object, so it has to outlive the panel. The tests declare the
    // Model before the panel, which makes the panel go first on destruction.
    SettingsBinding binding() {
        return {[this]() -> const DavurodSettings& { return settings; },
                [this](const DavurodSettings& next) {
                    // A write replaces the whole record, so a control that sent back an outdated
                    // copy would disturb other fields, and the full comparison in the tests would
                    // show it.
                    settings = next;
                    ++writes;
                }};
    }
};

// Collects the panel's controls in the order findChildren visits them: depth first, children in
// their order under each parent. That order stands for the reading order the table describes.
std::vector<QWidget*> controlsOf(FineControlsPanel& panel) {
    std::vector<QWidget*> found;
    for (QWidget* widget : panel.findChildren<QWidget*>()) {
        // Labels and containers are passed over; only these five types count, so the result can be
        // matched one to one with the table's rows.
        if (qobject_cast<design::ZRSection*>(widget) || qobject_cast<design::ZRSlider*>(widget) ||
            qobject_cast<design::ZRRangeSlider*>(widget) || qobject_cast<design::ZRToggleRow*>(widget) ||
            qobject_cast<design::ZROptionRow*>(widget)) {
            found.push_back(widget);
        }
    }
    return found;
}

TEST(FineControls, EveryToolsControlsInOrderEachWritingOnlyItsField) {
    for (const auto& [tool, rows] : table()) {
        SCOPED_TRACE(std::string(settings::rawValue(tool)));
        Model model;
        FineControlsPanel panel(fineControls(tool), model.binding());
        panel.resize(300, 900);
        panel.show();
        const auto controls = controlsOf(panel);
        // Has to stop the test on a mismatch, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(controls.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            SCOPED_TRACE(row.title.toStdString());
            QWidget* control = controls[i];
            const DavurodSettings before = model.settings;
            // Starts as a copy of the current settings; each case then changes the one field its
            // control should write.
            DavurodSettings expected = before;
            switch (row.kind) {
                case K::section: {
                    auto* section = qobject_cast<design::ZRSection*>(control);
                    ASSERT_NE(section, nullptr);
                    EXPECT_EQ(section->title(), row.title);
                    // A heading writes nothing, so the loop goes straight to the next row without
                    // the comparison and the restoring below.
                    continue;
                }
                case K::slider: {
                    auto* slider = qobject_cast<design::ZRSlider*>(control);
                    ASSERT_NE(slider, nullptr);
                    const auto& setup = slider->setup();
                    EXPECT_EQ(setup.title, row.title);
                    EXPECT_DOUBLE_EQ(setup.defaultValue, row.defaultValue);
                    EXPECT_EQ(setup.track, row.track);
                    EXPECT_TRUE(setup.help.startsWith(row.helpStart)) << setup.help.toStdString();
                    // Captions are expected exactly when the row names a low one; their texts are
                    // then compared only if they exist, so a missing pair fails here and is not
                    // dereferenced.
                    EXPECT_EQ(setup.captions.has_value(), !row.low.isEmpty());
                    if (setup.captions) {
                        EXPECT_EQ(setup.captions->low, row.low);
                        EXPECT_EQ(setup.captions->high, row.high);
                    }
                    EXPECT_FALSE(setup.inlineLayout);
                    EXPECT_FALSE(setup.hoverScroll);
                    EXPECT_FALSE(setup.offText.has_value());
                    // None of the default values in the table is 0.25, so a slider that wrote
                    // nothing could not pass by already standing there.
                    slider->propose(0.25);
                    row.number(expected) = 0.25;
                    break;
                }
                case K::range: {
                    auto* range = qobject_cast<design::ZRRangeSlider*>(control);
                    ASSERT_NE(range, nullptr);
                    EXPECT_EQ(range->setup().title, row.title);
                    EXPECT_EQ(range->labelText(), "все размеры");
                    // Thumb 0 is the lower end, so only heal.smallest may change; a range that
                    // also rewrote heal.largest with another value would fail the comparison.
                    range->moveThumb(0, 0.4);
                    expected.heal.smallest = 0.4;
                    break;
                }
                case K::toggle: {
                    auto* toggleRow = qobject_cast<design::ZRToggleRow*>(control);
                    ASSERT_NE(toggleRow, nullptr);
                    EXPECT_EQ(toggleRow->title(), row.title);
                    EXPECT_TRUE(toggleRow->help().startsWith(row.helpStart));
                    ASSERT_TRUE(zr::test::clicked(toggleRow));
                    // Expected is the opposite of the earlier value, so the check holds whichever
                    // way the flag stands by default.
                    row.flag(expected) = !row.flag(expected);
                    break;
                }
                case K::area: {
                    auto* areaRow = qobject_cast<design::ZROptionRow*>(control);
                    ASSERT_NE(areaRow, nullptr);
                    EXPECT_EQ(areaRow->title(), row.title);
                    const bool was = row.flag(expected);
                    EXPECT_EQ(areaRow->choice()->selection().toBool(), was);
                    // Emits the row's signal directly instead of working its chooser, so what is
                    // tested is how the panel turns a written selection into a settings change.
                    emit areaRow->selectionWritten(QVariant(!was));
                    row.flag(expected) = !was;
                    break;
                }
            }
            // Compares the complete record, which catches a missing write, a write to the wrong
            // field and a write to an additional one alike.
            EXPECT_EQ(model.settings, expected) << "a control wrote more than its own field";
            // Puts the settings back behind the panel's back, then refreshes so the next control
            // starts from the same state. Without this, one row's change would carry into the next
            // row's expectations.
            model.settings = before;
            panel.refresh();
        }
    }
}

// Covers a slider whose zero lies inside its span: zero is shown bare, while values on either side
// carry a sign.
TEST(FineControls, ShadeSlidersAreTwoSidedWithSignedText) {
    Model model;
    FineControlsPanel panel(fineControls(DavurodTool::skinTone), model.binding());
    design::ZRSlider* warmth = nullptr;
    for (auto* slider : panel.findChildren<design::ZRSlider*>()) {
        if (slider->setup().title == "Температура") warmth = slider;
    }
    ASSERT_NE(warmth, nullptr);
    EXPECT_TRUE(warmth->setup().bipolar);
    EXPECT_EQ(warmth->displayText(), "0");
    const struct {
        double value;
        // The shown number is the value times one hundred, so 0.25 reads +25. The negative text
        // uses the minus sign U+2212, not the keyboard hyphen, and a plain "-25" would not match.
        QString text;
    } cases[] = {{0.25, "+25"}, {-0.25, QString::fromUtf8("\u221225")}};
    for (const auto& c : cases) {
        warmth->propose(c.value);
        EXPECT_DOUBLE_EQ(model.settings.skinTone.warmth, c.value);
        EXPECT_EQ(warmth->displayText(), c.text);
    }
}

// A slider's ends are the ones the settings keep: pushed past either end it stops where reading
// the settings back would leave the value, and a two-sided field reaches below zero.
TEST(FineControls, EverySliderSpansExactlyWhatTheSettingsKeep) {
    for (const auto& [tool, rows] : table()) {
        SCOPED_TRACE(std::string(settings::rawValue(tool)));
        Model model;
        FineControlsPanel panel(fineControls(tool), model.binding());
        for (auto* slider : panel.findChildren<design::ZRSlider*>()) {
            SCOPED_TRACE(slider->setup().title.toStdString());
            // A slider is two-sided exactly when its low end is below zero; either property
            // without the other fails.
            EXPECT_EQ(slider->setup().lo < 0, slider->setup().bipolar);
            // One whole unit past each end: a slider spanning -1 to 1 is pushed to 2 and then to
            // -2.
            for (const double pushed : {slider->setup().hi + 1, slider->setup().lo - 1}) {
                // Each push starts from the defaults again, so the second one is not judged on a
                // value left by the first.
                model.settings = DavurodSettings::defaults();
                panel.refresh();
                slider->propose(pushed);
                // Shows that the push reached the settings. It relies on no slider having its
                // default at one of its ends, since the value held at that end would then equal
                // the default.
                EXPECT_NE(model.settings, DavurodSettings::defaults()) << pushed;
                // If a slider went further than the settings allow, sanitize() would give back a
                // different value and the two records would differ.
                EXPECT_EQ(model.settings.sanitize(), model.settings) << pushed;
            }
        }
    }
    // Pins two low ends by number, one two-sided and one not, so the loop above cannot pass merely
    // because slider and settings share the same wrong bounds.
    const RecordFields<settings::SkinToneSettings> skinTone{&DavurodSettings::skinTone};
    EXPECT_EQ(skinTone(&settings::SkinToneSettings::warmth).range.low, -1);
    EXPECT_EQ(skinTone(&settings::SkinToneSettings::evenness).range.low, 0);
}

TEST(FineControls, TypedValuesAreHundredthsAndDoubleClickRestoresTheDefault) {
    Model model;
    // Set before the panel is built, so it is read at construction and no refresh is needed.
    model.settings.backdrop.edgeProtection = 0.72;
    FineControlsPanel panel(fineControls(DavurodTool::backdrop), model.binding());
    panel.resize(300, 600);
    panel.show();
    const auto sliders = panel.findChildren<design::ZRSlider*>();
    ASSERT_EQ(sliders.size(), 4);
    // The reading order differs from the record's field order.
    EXPECT_EQ(sliders[0]->setup().title, "Размер деталей");
    EXPECT_EQ(sliders[1]->setup().title, "Пыль и точки");
    EXPECT_EQ(sliders[2]->setup().title, "Защита краёв");
    EXPECT_EQ(sliders[3]->setup().title, "Сохранить зерно");
    design::ZRSlider* edge = sliders[2];
    EXPECT_EQ(edge->displayText(), "72");
    // The double click has to land on the title, so its position comes from the slider's own title
    // frame. It takes the value from 0.72 back to the default 0.5.
    QTest::mouseDClick(edge, Qt::LeftButton, {}, edge->titleFrame().center().toPoint());
    EXPECT_DOUBLE_EQ(model.settings.backdrop.edgeProtection, 0.5);
    EXPECT_EQ(edge->displayText(), "50");
    const int writes = model.writes;
    QTest::mouseDClick(edge, Qt::LeftButton, {}, edge->titleFrame().center().toPoint());
    EXPECT_EQ(model.writes, writes) << "a slider at its default writes nothing";

    // Typed text is in hundredths: 35 becomes 0.35, 150 would be 1.5 and stops at 1, and text that
    // is no number leaves the 1 from the step before.
    edge->commitText("35");
    EXPECT_DOUBLE_EQ(model.settings.backdrop.edgeProtection, 0.35);
    edge->commitText("150");
    EXPECT_DOUBLE_EQ(model.settings.backdrop.edgeProtection, 1);
    edge->commitText("abc");
    EXPECT_DOUBLE_EQ(model.settings.backdrop.edgeProtection, 1);
}

// Three forms of the label: the full span has a wording of its own, two different ends give two
// step names joined by an en dash, and equal ends give a single name.
TEST(FineControls, DefectSizeRangeNamesItsSteps) {
    const struct {
        double smallest, largest;
        QString text;
    } cases[] = {
        {0, 1, "все размеры"}, {0.2, 0.6, QString::fromUtf8("мелкие \u2013 средние")}, {0.4, 0.4, "небольшие"}};
    for (const auto& c : cases) {
        Model model;
        model.settings.heal.smallest = c.smallest;
        model.settings.heal.largest = c.largest;
        FineControlsPanel panel(fineControls(DavurodTool::heal), model.binding());
        auto* range = panel.findChild<design::ZRRangeSlider*>();
        ASSERT_NE(range, nullptr);
        EXPECT_EQ(range->labelText(), c.text);
    }
}

TEST(FineControls, RefreshShowsSettingsChangedElsewhere) {
    Model model;
    FineControlsPanel panel(fineControls(DavurodTool::heal), model.binding());
    // Toggle rows come in panel order, and the moles row stands before the freckles row, so the
    // first one found is the moles.
    auto* moles = panel.findChildren<design::ZRToggleRow*>().front();
    EXPECT_TRUE(moles->isChecked());
    // Assigned past the binding, so the widgets can learn of it only through refresh().
    model.settings.heal.keepMoles = false;
    model.settings.heal.bodyToo = false;
    panel.refresh();
    EXPECT_FALSE(moles->isChecked());
    EXPECT_FALSE(panel.findChild<design::ZROptionRow*>()->choice()->selection().toBool());
}

}  // namespace
}  // namespace zr::ui::toolcolumn
