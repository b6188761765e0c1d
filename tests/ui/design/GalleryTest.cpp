// Every control of the design system in each of its states on one panel, in Russian and in
// English, and every symbol on one sheet. With ZR_SCREENSHOTS set the pictures are written for a
// person to look at; the checks below hold either way.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "support/WidgetProbe.h"
#include "ui/design/ApplicationIcon.h"
#include "ui/design/InterfaceLanguage.h"
#include "ui/design/TextStyle.h"
#include "ui/design/ValueBinding.h"
#include "ui/design/ZRBadge.h"
#include "ui/design/ZRBanner.h"
#include "ui/design/ZRBrandMark.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZRCard.h"
#include "ui/design/ZRChoice.h"
#include "ui/design/ZRComboBox.h"
#include "ui/design/ZRElidedLabel.h"
#include "ui/design/ZREyebrow.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRHairline.h"
#include "ui/design/ZRIconButton.h"
#include "ui/design/ZRKeyHint.h"
#include "ui/design/ZROptionRow.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRPlainButton.h"
#include "ui/design/ZRProgressBar.h"
#include "ui/design/ZRRangeSlider.h"
#include "ui/design/ZRSection.h"
#include "ui/design/ZRSegmented.h"
#include "ui/design/ZRSlider.h"
#include "ui/design/ZRSpinner.h"
#include "ui/design/ZRSwitch.h"
#include "ui/design/ZRSymbol.h"
#include "ui/design/ZRSymbolButton.h"
#include "ui/design/ZRSymbolTile.h"
#include "ui/design/ZRToggleRow.h"
#include "ui/design/ZRToolGroup.h"
#include "ui/design/ZRValuePill.h"

namespace zr::ui::design {
namespace {

using test::grabbed;
using test::saveScreenshot;

// The sample texts of the panel in the language installed now (the controls' own texts come
// from the catalogue).
bool englishInstalled = false;
// The flag is read when the text is made, not when it is shown, so a panel has to be built after
// SetUp has set the language.
QString say(const char* russian, const char* english) {
    return englishInstalled ? QString::fromUtf8(english) : QString::fromUtf8(russian);
}

// Hands the widget an enter event directly, so no real pointer has to move. No leave event is
// sent, so the control is still hovered when the picture is taken.
void hover(QWidget& widget) {
    const QPointF at(widget.width() / 2.0, widget.height() / 2.0);
    QEnterEvent enter(at, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &enter);
}

// The columns come from the list of states in Gallery. A state added here also needs a place in
// that list and a name in stateName, or it is not shown.
enum class State { rest, hover, pressed, disabled };

QString stateName(State state) {
    switch (state) {
        case State::rest:
            return say("покой", "rest");
        case State::hover:
            return say("наведение", "hover");
        case State::pressed:
            return say("нажатие", "pressed");
        case State::disabled:
            return say("недоступно", "disabled");
    }
    return {};
}

// Puts a control into a state the way a person would.
void enter(QWidget& control, State state) {
    if (state == State::disabled) control.setEnabled(false);
    if (state == State::hover) hover(control);
    // Hovering comes first because a pointer has to be over a control to press it. The button is
    // left down here; Gallery::releaseAll lets it go after the picture.
    if (state == State::pressed) {
        hover(control);
        QTest::mousePress(&control, Qt::LeftButton, {}, control.rect().center());
    }
}

// A number the sliders read and write, kept alive by every binding to it.
ValueBinding boundTo(double start) {
    // Both functions hold a copy of the same shared pointer, so a value written through one is
    // read back by the other. A captured reference to a local would dangle as soon as this
    // function returned.
    auto value = std::make_shared<double>(start);
    return {[value] { return *value; }, [value](double to) { *value = to; }};
}

// A slider of the panel's width; a bipolar one runs from -1 with words at both ends.
ZRSlider* sampleSlider(const QString& title, double start, bool bipolar) {
    ZRSlider::Setup setup;
    setup.title = title;
    setup.value = boundTo(start);
    setup.defaultValue = bipolar ? 0 : 0.5;
    if (bipolar) {
        setup.lo = -1;
        setup.bipolar = true;
        setup.captions = ZRSlider::Captions{say("Холоднее", "Cooler"), say("Теплее", "Warmer")};
    }
    auto* control = new ZRSlider(std::move(setup));
    control->setFixedWidth(200);
    return control;
}

// The strip itself holds nothing; the app's banners put their own words in it.
class SampleBanner : public ZRBanner {
public:
    SampleBanner() : ZRBanner(36, {0.16, 0.10}, nullptr) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 0, 12, 0);
        layout->addWidget(styledLabel(say("Доступно обновление", "An update is available"), TextStyle::detail()));
        setFixedWidth(220);
    }
};

// One panel of every control in every state, in the language installed now.
class Gallery : public QWidget {
public:
    Gallery() {
        // The panel paints its own background, and the drawing check compares pixels with the same
        // palette colour. Another background here would make every control count as drawn, blank
        // or not.
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, ZRPalette::panel());
        setPalette(colours);
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(16, 16, 16, 16);
        grid->setHorizontalSpacing(14);
        grid->setVerticalSpacing(10);
        const std::vector<State> states{State::rest, State::hover, State::pressed, State::disabled};
        int row = 0;
        for (int column = 0; column < int(states.size()); ++column) {
            grid->addWidget(new ZREyebrow(stateName(states[column])), row, column + 1);
        }
        ++row;
        // Takes a maker rather than a widget because each state needs a control of its own: a
        // widget can sit in only one cell, and a disabled one cannot also show rest. With four
        // states, make runs four times for a row.
        const auto addRow = [&](const QString& name, const std::function<QWidget*()>& make) {
            auto* label = new QLabel(name);
            label->setFont(ZRFont::caption());
            grid->addWidget(label, row, 0);
            for (int column = 0; column < int(states.size()); ++column) {
                QWidget* control = make();
                grid->addWidget(control, row, column + 1, Qt::AlignLeft | Qt::AlignVCenter);
                // The state is only noted here. It is entered later, since the control has no
                // final size yet and a press is aimed at its centre.
                pending_.push_back({control, states[column]});
            }
            ++row;
        };
        const QString save = say("Сохранить", "Save");
        addRow(QStringLiteral("primary"), [save] { return new ZRButton(save, {ZRButtonKind::primary, false, false}); });
        addRow(QStringLiteral("primary large"),
               [save] { return new ZRButton(save, {ZRButtonKind::primary, true, false}); });
        addRow(QStringLiteral("secondary"),
               [] { return new ZRButton(say("Отмена", "Cancel"), {ZRButtonKind::secondary, false, false}); });
        addRow(QStringLiteral("ghost"), [] { return new ZRButton(say("Сбросить", "Reset"), {ZRButtonKind::ghost, false, false}); });
        addRow(QStringLiteral("destructive"),
               [] { return new ZRButton(say("Удалить", "Delete"), {ZRButtonKind::destructive, false, false}); });
        addRow(QStringLiteral("icon"), [] { return new ZRIconButton(QStringLiteral("gearshape"), say("Настройки", "Settings")); });
        addRow(QStringLiteral("icon active"),
               [] { return new ZRIconButton(QStringLiteral("eye"), say("Показать маску", "Show mask"), true); });
        addRow(QStringLiteral("switch off"), [] { return new ZRSwitch(false, say("Родинки", "Moles")); });
        // setChecked turns the switch on. The constructor's first argument is about size: the
        // small switch below passes true where this one passes false.
        addRow(QStringLiteral("switch on"), [] {
            auto* control = new ZRSwitch(false, say("Родинки", "Moles"));
            control->setChecked(true);
            return control;
        });
        addRow(QStringLiteral("small switch on"), [] {
            auto* control = new ZRSwitch(true, say("Родинки", "Moles"));
            control->setChecked(true);
            return control;
        });
        addRow(QStringLiteral("toggle row"), [] {
            auto* control = new ZRToggleRow(say("Сохранять родинки", "Keep moles"), true, say("Родинки и веснушки не трогаются", "Moles and freckles stay untouched"));
            control->setFixedWidth(200);
            return control;
        });
        const QList<ZRChoice::Option> options{{0, say("Мягко", "Soft")}, {1, say("Средне", "Medium")}, {2, say("Сильно", "Strong")}};
        addRow(QStringLiteral("choice"), [options] { return new ZRChoice(options, 1); });
        addRow(QStringLiteral("option row"), [options] {
            auto* control = new ZROptionRow(say("Сила", "Strength"), options, 2, say("Насколько сильно", "How strong"));
            control->setFixedWidth(260);
            return control;
        });
        addRow(QStringLiteral("segmented"), [options] { return new ZRSegmented(options, 0); });
        addRow(QStringLiteral("progress"), [] {
            auto* control = new ZRProgressBar(0.6, 4);
            control->setFixedWidth(140);
            return control;
        });
        addRow(QStringLiteral("progress sweep"), [] {
            auto* control = new ZRProgressBar(std::nullopt, 3);
            control->setFixedWidth(140);
            return control;
        });
        addRow(QStringLiteral("badge"), [] { return new ZRBadge(say("Новое", "New"), ZRPalette::accent()); });
        addRow(QStringLiteral("key hint"), [] { return new ZRKeyHint(QStringLiteral("Ctrl+Z"), say("вернуть", "undo")); });
        addRow(QStringLiteral("tool group"), [] {
            auto* group = new ZRToolGroup;
            group->layout()->addWidget(new ZRIconButton(QStringLiteral("minus"), say("Уменьшить", "Smaller"), false, 22));
            group->layout()->addWidget(new ZRIconButton(QStringLiteral("plus"), say("Увеличить", "Larger"), false, 22));
            return group;
        });
        addRow(QStringLiteral("brand"), [] { return new ZRBrandMark(28); });
        addRow(QStringLiteral("slider"), [] { return sampleSlider(say("Сглаживание", "Smoothing"), 0.6, false); });
        addRow(QStringLiteral("slider bipolar"), [] { return sampleSlider(say("Тепло", "Warmth"), 0.3, true); });
        addRow(QStringLiteral("range slider"), [] {
            ZRRangeSlider::Setup setup;
            setup.title = say("Возраст", "Age");
            setup.lower = boundTo(0.25);
            setup.upper = boundTo(1);
            setup.labels = {say("Дети", "Children"), say("Юные", "Young"), say("Взрослые", "Adults"),
                            say("Пожилые", "Elderly")};
            setup.everything = say("Все", "All");
            auto* control = new ZRRangeSlider(std::move(setup));
            control->setFixedWidth(200);
            return control;
        });
        // An option comes apart as value, then title, while addItem wants the title first and
        // keeps the value as the item's data.
        addRow(QStringLiteral("combo box"), [options] {
            auto* control = new ZRComboBox;
            for (const auto& [value, title] : options) control->addItem(title, value);
            return control;
        });
        addRow(QStringLiteral("plain"), [] {
            return new ZRPlainButton(QStringLiteral("arrow.counterclockwise"),
                                     say("Сбросить мои правки", "Reset my edits"), TextStyle::note());
        });
        addRow(QStringLiteral("plain symbol"), [] {
            return new ZRPlainButton(QStringLiteral("star"), 20, ZRPalette::textTertiary(), say("Оценить", "Rate"));
        });
        addRow(QStringLiteral("symbol button"), [] {
            return new ZRSymbolButton(QStringLiteral("square.and.arrow.up"), say("Экспорт", "Export"),
                                      {ZRButtonKind::primary, false, false});
        });
        addRow(QStringLiteral("symbol button busy"), [] {
            auto* control = new ZRSymbolButton(QStringLiteral("wand.and.stars"), say("Улучшить", "Enhance"));
            control->setBusy(true);
            return control;
        });
        addRow(QStringLiteral("symbol tile"), [] {
            return new ZRSymbolTile(QStringLiteral("sparkles"), {44, 12, ZRPalette::accent(), 18, ZRPalette::white()});
        });
        addRow(QStringLiteral("value pill"), [] {
            auto* control = new ZRValuePill;
            control->setText(QStringLiteral("60"));
            control->setModified(true);
            return control;
        });
        addRow(QStringLiteral("spinner"), [] { return new ZRSpinner(ZRPalette::textSecondary(), 18); });
        addRow(QStringLiteral("banner"), [] { return new SampleBanner; });
        addRow(QStringLiteral("hairline"), [] {
            // A line one pixel high, given room to be seen.
            auto* room = new QWidget;
            room->setFixedSize(160, 9);
            auto* layout = new QVBoxLayout(room);
            // Margins of 4 above and 4 below leave exactly 1 of the 9 for the line.
            layout->setContentsMargins(0, 4, 0, 4);
            layout->addWidget(new ZRHairline(ZRPalette::border()));
            return room;
        });
        addRow(QStringLiteral("elided label"), [] {
            auto* control = new ZRElidedLabel(
                say("Портрет_на_закате_у_моря_финальный.jpg", "Portrait_at_sunset_by_the_sea_final.jpg"));
            control->setFixedWidth(150);
            return control;
        });
        // The last addRow has already moved row on, so the card gets a line of its own across
        // three columns. It is not added to pending_, so it enters no state and skips the drawing
        // check, but its inner widgets are still asked for their spoken values.
        auto* card = new ZRCard(new ZRSection(say("Кожа", "Skin"), new ZRToggleRow(say("Сохранять родинки", "Keep moles"), false, {})));
        grid->addWidget(card, row, 1, 1, 3);
    }

    // States are entered once the panel is laid out and shown.
    void enterStates() {
        for (auto& [control, state] : pending_) enter(*control, state);
    }

    // Releases pressed controls, so nothing stays grabbed after the picture.
    void releaseAll() {
        for (auto& [control, state] : pending_) {
            // The release lands 50 pt outside the control, which for a button ends the press
            // without a click, so nothing tied to a click is set off.
            if (state == State::pressed) QTest::mouseRelease(control, Qt::LeftButton, {}, QPoint(-50, -50));
        }
        // A pressed combo box opened its list.
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }

    // Holds the controls row by row, each with the state it is to enter. The panel owns them as
    // its children; these plain pointers are good only while it lives.
    std::vector<std::pair<QWidget*, State>> pending_;
};

bool hasCyrillic(const QString& text) {
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return cyrillic.match(text).hasMatch();
}

class GalleryTest : public testing::TestWithParam<InterfaceLanguage> {
protected:
    void SetUp() override {
        ASSERT_TRUE(installTranslations(GetParam()));
        // The sample texts follow this flag while the controls take their own from the catalogue.
        // The two have to change together, or one panel would mix both languages.
        englishInstalled = GetParam() == InterfaceLanguage::english;
    }
    void TearDown() override {
        // The language and the flag outlast a single test, so Russian is put back for whatever
        // runs next in the same process.
        installTranslations(InterfaceLanguage::russian);
        englishInstalled = false;
    }
    QString languageName() const { return GetParam() == InterfaceLanguage::english ? "en" : "ru"; }
};

TEST_P(GalleryTest, EveryControlPaintsInEveryStateAndSpeaksTheLanguage) {
    Gallery gallery;
    // The brand mark draws the application's window icon and stays blank without one, which would
    // fail the drawing check. The icon is set before the picture and cleared again once it is
    // taken.
    QApplication::setWindowIcon(applicationIcon());
    gallery.show();
    gallery.adjustSize();
    QApplication::processEvents();
    gallery.enterStates();
    // The drawing check reads this one picture, taken while the controls are held in their states.
    // They are released before any check runs, so a failure cannot leave a button down or a list
    // open.
    const QImage picture = grabbed(gallery);
    saveScreenshot(picture, QStringLiteral("gallery-%1").arg(languageName()));
    gallery.releaseAll();
    QApplication::setWindowIcon(QIcon());

    for (auto& [control, state] : gallery.pending_) {
        SCOPED_TRACE(control->metaObject()->className());
        EXPECT_GT(control->width(), 0);
        EXPECT_GT(control->height(), 0);
        // Each control draws something of its own over the panel.
        const QRect area(control->mapTo(&gallery, QPoint(0, 0)), control->size());
        const QColor panel = ZRPalette::panel();
        bool drawn = false;
        // The area is in points and the picture in pixels: at ratio 2, a control at y 100 starts
        // at row 200.
        const qreal ratio = picture.devicePixelRatio();
        for (int y = int(area.top() * ratio); y < int(area.bottom() * ratio) && !drawn; ++y) {
            for (int x = int(area.left() * ratio); x < int(area.right() * ratio) && !drawn; ++x) {
                const QColor at = picture.pixelColor(x, y);
                // A pixel counts when its red or green is more than 6 away from the panel's:
                // against a value of 40, 46 is still background and 47 is ink. A difference in
                // blue alone does not count.
                drawn = std::abs(at.red() - panel.red()) > 6 || std::abs(at.green() - panel.green()) > 6;
            }
        }
        EXPECT_TRUE(drawn) << int(state);
    }

    // What the controls say of themselves to a screen reader is in the installed language.
    int spokenValues = 0;
    for (QWidget* widget : gallery.findChildren<QWidget*>()) {
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(widget);
        // Numbers alone ("60%") read the same in both languages.
        const QString value = spoken != nullptr ? spoken->text(QAccessible::Value) : QString();
        // An empty text is skipped here as well, since none_of is true for an empty range. That
        // covers widgets without an interface, so past this line spoken is not null.
        if (std::none_of(value.begin(), value.end(), [](QChar c) { return c.isLetter(); })) continue;
        ++spokenValues;
        // Works both ways: a Russian text left over in the English run fails, and so does an
        // untranslated English one in the Russian run.
        EXPECT_EQ(hasCyrillic(spoken->text(QAccessible::Value)), GetParam() == InterfaceLanguage::russian)
            << spoken->text(QAccessible::Value).toStdString();
    }
    // If no control spoke in words, the loop would skip everything and pass; this makes sure that
    // something was compared.
    EXPECT_GT(spokenValues, 0);
}

TEST_P(GalleryTest, SymbolSheetShowsEverySymbol) {
    const QStringList names = ZRSymbol::names();
    const int columns = 10;
    const int cell = 64;
    // The number of rows is rounded up: 91 names give (91 + 9) / 10 = 10 rows, so 640 by 640
    // points, doubled to 1280 by 1280 pixels.
    QImage sheet(QSize(columns * cell, (int(names.size()) + columns - 1) / columns * cell) * 2,
                 QImage::Format_ARGB32_Premultiplied);
    // Set before the painter begins, so that the drawing below can count in points. At ratio 1 the
    // cells would fill only a quarter of the sheet.
    sheet.setDevicePixelRatio(2);
    sheet.fill(ZRPalette::panel());
    QPainter painter(&sheet);
    painter.setFont(ZRFont::tiny());
    for (int i = 0; i < names.size(); ++i) {
        // The remainder gives the column and whole division the row: symbol 23 goes to column 3 of
        // row 2, at 192, 128.
        const QRectF box((i % columns) * cell, (i / columns) * cell, cell, cell);
        // The symbol is 24 wide and centred in a cell of 64, so it runs from 20 to 44 across and
        // from 10 to 34 down. The name starts at 38, clear of it.
        ZRSymbol::paint(painter, QRectF(box.center().x() - 12, box.top() + 10, 24, 24), names[i],
                        ZRPalette::textPrimary());
        painter.setPen(ZRPalette::textTertiary());
        painter.drawText(box.adjusted(2, 38, -2, 0), Qt::AlignHCenter | Qt::AlignTop,
                         painter.fontMetrics().elidedText(names[i], Qt::ElideMiddle, cell - 4));
    }
    // Ended by hand because the painter is still in scope when the sheet is saved, and the
    // painting must be finished by then.
    painter.end();
    saveScreenshot(sheet, QStringLiteral("symbols-%1").arg(languageName()));
    EXPECT_GE(names.size(), 90);
}

// Runs each TEST_P above once per language, with SetUp reading the language through GetParam.
INSTANTIATE_TEST_SUITE_P(Languages, GalleryTest,
                         testing::Values(InterfaceLanguage::russian, InterfaceLanguage::english),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, which tell the two runs apart in its output.
                             return info.param == InterfaceLanguage::english ? std::string("English")
                                                                             : std::string("Russian");
                         });

}  // namespace
}  // namespace zr::ui::design
