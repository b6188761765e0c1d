// The choice row: which clicks run its action, how a disabled row looks and behaves, the extra
// view under the selected row, a wrapping detail and what a screen reader learns of it.
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "support/WidgetProbe.h"
#include "ui/design/ZRPalette.h"
#include "ui/presets/ZRChoiceRow.h"

namespace zr::ui::presets::test {
namespace {

const QColor tint(51, 214, 219);

// A shown window holding one row, with `actions` counting its activated signals. The layout puts
// the row under `window`, which then owns it, so the raw pointer is good for as long as the Stage
// lives. The connection captures `this`, so a Stage has to stay where it was built.
struct Stage {
    QWidget window;
    ZRChoiceRow* row;
    int actions = 0;

    explicit Stage(const QString& detail = QStringLiteral("Каждый кадр анализируется заново")) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        row = new ZRChoiceRow(QStringLiteral("Авто для всех фото"), detail, tint);
        layout->addWidget(row);
        // The stretch takes the spare height of the 200-point window, so the row keeps its own
        // height and tests can compare it.
        layout->addStretch(1);
        QObject::connect(row, &ZRChoiceRow::activated, [this] { ++actions; });
        window.resize(300, 200);
        window.show();
        // Runs the pending show and layout events; the geometry that tests read straight after
        // construction depends on them.
        QApplication::processEvents();
    }
};

TEST(ChoiceRowTest, ClicksOnTheMainRowActEvenRightOfTheText) {
    Stage stage;
    ZRChoiceRow* row = stage.row;
    const QRect main = row->mainRowRect();
    // Points are in the row's coordinates. The title's geometry is relative to its parent, so the
    // parent's position is added, which works for a parent placed directly in the row.
    const QPoint points[] = {
        row->titleLabel()->geometry().center() + row->titleLabel()->parentWidget()->pos(),
        QPoint(main.right() - 4, main.center().y()),  // empty space right of the text
        QPoint(int(row->ringRect().center().x()), int(row->ringRect().center().y())),
    };
    for (const QPoint& point : points) ASSERT_TRUE(zr::test::clicked(row, point));
    EXPECT_EQ(stage.actions, 3);
}

TEST(ChoiceRowTest, ClicksInsideTheSelectedRowsExtraViewDoNotAct) {
    Stage stage;
    auto* extra = new QWidget;
    extra->setMinimumHeight(40);
    auto* inner = new QPushButton(QStringLiteral("Выбрать…"), extra);
    int innerClicks = 0;
    QObject::connect(inner, &QPushButton::clicked, [&] { ++innerClicks; });
    stage.row->setAccessory(extra);
    EXPECT_FALSE(extra->isVisible());
    stage.row->setSelected(true);
    // Selecting the row reveals the extra view; its position and size are only worth reading once
    // the layout has run.
    QApplication::processEvents();
    ASSERT_TRUE(extra->isVisible());
    // Its indent: it starts under the title.
    EXPECT_EQ(extra->mapTo(stage.row, QPoint()).x(), stage.row->titleLabel()->mapTo(stage.row, QPoint()).x());
    ASSERT_TRUE(zr::test::clicked(inner));
    // The second click lands 3 points in from the bottom right corner of the extra view, on its
    // bare surface. The button count staying at 1 proves that it missed the button, and the action
    // count of 0 covers both clicks.
    ASSERT_TRUE(zr::test::clicked(extra, QPoint(extra->width() - 3, extra->height() - 3)));
    EXPECT_EQ(innerClicks, 1);
    EXPECT_EQ(stage.actions, 0);
    stage.row->setSelected(false);
    EXPECT_FALSE(extra->isVisible());
}

TEST(ChoiceRowTest, ADisabledRowIgnoresClicksIsFadedAndKeepsItsSelectedFill) {
    Stage stage;
    stage.row->setSelected(true);
    // Grabbed while still enabled, as the reference for the ring's line and the fill after
    // disabling.
    const QImage enabled = zr::test::grabbed(*stage.row);
    stage.row->setEnabled(false);
    QTest::mouseClick(stage.row, Qt::LeftButton, {}, stage.row->mainRowRect().center());
    EXPECT_EQ(stage.actions, 0);
    const QImage disabled = zr::test::grabbed(*stage.row);
    // The ring's thick line, at its left edge, fades to 45 %.
    const QRectF ring = stage.row->ringRect();
    // 1.5 points in from the ring's left edge at mid height, so the sample falls on the line and
    // not in the hollow middle.
    const QPointF onLine(ring.left() + 1.5, ring.center().y());
    EXPECT_NEAR(zr::test::colorAt(disabled, onLine).alphaF(), 0.45 * zr::test::colorAt(enabled, onLine).alphaF(), 0.08);
    // The tinted fill inside the row, away from ring and text, stays.
    const QPointF fill(stage.row->width() - 12, stage.row->height() - 4);
    EXPECT_EQ(zr::test::colorAt(disabled, fill), zr::test::colorAt(enabled, fill));
    // Two fully transparent samples would also compare equal, so this makes sure that there is a
    // fill to keep.
    EXPECT_GT(zr::test::colorAt(disabled, fill).alpha(), 0);
}

TEST(ChoiceRowTest, ADisabledRowShowsNoHoverFill) {
    Stage stage;
    // The row is not selected here, so colour at this point comes from hovering alone.
    const QPointF fill(stage.row->width() - 12, stage.row->height() - 4);
    // The enter event is made by hand, so the result does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(stage.row, &enter);
    ASSERT_TRUE(stage.row->isHovering());
    EXPECT_GT(zr::test::colorAt(zr::test::grabbed(*stage.row), fill).alpha(), 0);
    // No leave event follows: the fill has to go because of the disabled state, with the pointer
    // still counted as inside.
    stage.row->setEnabled(false);
    EXPECT_EQ(zr::test::colorAt(zr::test::grabbed(*stage.row), fill).alpha(), 0);
}

TEST(ChoiceRowTest, ALongDetailWrapsAndTheRingStaysAtTheTop) {
    Stage shortRow;
    Stage longRow(
        QStringLiteral("Фото с правками — по своим настройкам, остальные — «Очень длинное имя пресета "
                       "для свадебной съёмки в мягком свете»"));
    // Both windows are 300 points wide, so the extra height can only come from the detail wrapping
    // onto more lines.
    EXPECT_GT(longRow.row->height(), shortRow.row->height() + 8);
    EXPECT_EQ(longRow.row->ringRect().top(), shortRow.row->ringRect().top());
    // Nothing of the detail is cut: its label is as tall as its wrapped text.
    QLabel* detail = longRow.row->detailLabel();
    EXPECT_GE(detail->height(), detail->heightForWidth(detail->width()));
}

TEST(ChoiceRowTest, WithoutDetailOnlyTheTitleShows) {
    Stage stage(QString{});
    // An empty optional, unlike an empty string, makes `detail()` itself test false below.
    stage.row->setDetail(std::nullopt);
    EXPECT_FALSE(stage.row->detailLabel()->isVisible());
    EXPECT_FALSE(stage.row->detail());
}

TEST(ChoiceRowTest, ScreenReadersHearARadioButtonWithItsPartsApart) {
    Stage stage;
    // Qt keeps ownership of this interface, so it is not deleted here. Its state is asked for
    // again after each change.
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(stage.row);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::RadioButton);
    EXPECT_EQ(row->text(QAccessible::Name), "Авто для всех фото");
    EXPECT_FALSE(row->state().checked);
    stage.row->setSelected(true);
    EXPECT_TRUE(row->state().checked);
    EXPECT_TRUE(row->state().selected);
    QStringList children;
    // The names are collected two levels down: the row's direct children are containers, and the
    // labels are read from inside them.
    for (int i = 0; i < row->childCount(); ++i) {
        QAccessibleInterface* child = row->child(i);
        for (int j = 0; j < child->childCount(); ++j) children << child->child(j)->text(QAccessible::Name);
    }
    EXPECT_TRUE(children.contains("Авто для всех фото"));
    EXPECT_TRUE(children.contains("Каждый кадр анализируется заново"));
    // Pressing through the accessibility interface has to reach the same signal as a mouse click,
    // so it is counted by the same counter.
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(stage.actions, 1);
}

}  // namespace
}  // namespace zr::ui::presets::test
