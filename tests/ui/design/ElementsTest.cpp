// The small building blocks: the progress bar's fill and sweep, the brand mark with and without
// an icon, and where badges, cards, key hints, tool groups, eyebrows and panels put their ink.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "support/SteppedMotion.h"
#include "support/WidgetProbe.h"
#include "ui/design/Motion.h"
#include "ui/design/TextStyle.h"
#include "ui/design/ZRBadge.h"
#include "ui/design/ZRBrandMark.h"
#include "ui/design/ZRCard.h"
#include "ui/design/ZRElidedLabel.h"
#include "ui/design/ZREyebrow.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRKeyHint.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRPanelBackground.h"
#include "ui/design/ZRProgressBar.h"
#include "ui/design/ZRToolGroup.h"

namespace zr::ui::design {
namespace {

using test::colorAt;
using test::grabbed;
using test::hasInk;

// The grab is laid over an opaque sheet in the panel's colour, so that faint tints and shadows can
// be judged by eye. The checks sample the untouched grab, not this sheet.
void shot(QWidget& widget, const QString& name) {
    if (test::screenshotFolder().isEmpty()) return;
    const QImage image = grabbed(widget);
    QImage onPanel(image.size(), QImage::Format_ARGB32_Premultiplied);
    // Set before painting, so that a point of the sheet matches a point of the grab. A grab at
    // ratio 2 would otherwise come out at half its size in the top left corner.
    onPanel.setDevicePixelRatio(image.devicePixelRatio());
    onPanel.fill(ZRPalette::panel());
    QPainter(&onPanel).drawImage(0, 0, image);
    test::saveScreenshot(onPanel, QStringLiteral("%1@%2x").arg(name).arg(image.devicePixelRatio()));
}

// The accent gradient runs from green-cyan to blue: never a grey.
bool isAccent(const QColor& color) { return color.alpha() > 200 && color.blue() - color.red() > 60; }

// Full opacity is demanded, then each channel may stray by 2: level 40 takes 38 to 42. A tinted
// colour fails even when its red alone fits.
bool isGrey(const QColor& color, int level) {
    return color.alpha() == 255 && std::abs(color.red() - level) <= 2 && std::abs(color.green() - level) <= 2 &&
           std::abs(color.blue() - level) <= 2;
}

// One channel stands for the whole colour, which holds as long as the palette colour passed in is
// a grey. isGrey compares all three channels with this number.
int level(const QColor& color) { return color.red(); }

// The layout has no margins, so the bar fills the window and is 200 pt wide. The window owns the
// bar through that layout, and the pointer is good only while this struct lives.
struct BarInWindow {
    QWidget window;
    ZRProgressBar* bar;

    BarInWindow(std::optional<double> value, double height) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        bar = new ZRProgressBar(value, height);
        layout->addWidget(bar);
        window.resize(200, int(height));
        window.show();
        QApplication::processEvents();
    }
};

TEST(ZRProgressBar, FillIsTheClampedShareButNeverNarrowerThanTheBarIsHigh) {
    constexpr double height = 8;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double value;
        double filled;  // of a 200 pt bar
    };
    // On 200 pt, 0.5 gives 100, and 1.5 is cut to 1, so 200. A share of 0.01 would be 2 pt, less
    // than the bar's height, so it is raised to 8, as are zero, negative values and NaN.
    const Case cases[] = {
        {"below-zero", -0.5, height}, {"zero", 0, height}, {"tiny", 0.01, height},
        {"half", 0.5, 100},           {"whole", 1, 200},   {"above-one", 1.5, 200},
        {"nan", nan, height},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts afresh from 0.3, a fill of 60 pt that no case expects, so a setValue
        // without effect would be caught.
        BarInWindow fixture(0.3, height);
        ASSERT_EQ(fixture.bar->width(), 200);
        fixture.bar->setValue(c.value);
        const QImage image = grabbed(*fixture.bar);
        shot(*fixture.bar, QStringLiteral("progress-%1").arg(c.name));
        const double middle = height / 2;
        // The samples sit 1.5 pt either side of the expected end, at mid-height, where a rounded
        // end reaches furthest. For a fill of 8 that means accent at 6.5 and track at 9.5.
        EXPECT_TRUE(isAccent(colorAt(image, QPointF(c.filled - 1.5, middle))));
        EXPECT_TRUE(isAccent(colorAt(image, QPointF(1.5, middle))));
        if (c.filled < 200) {
            EXPECT_TRUE(isGrey(colorAt(image, QPointF(c.filled + 1.5, middle)), level(ZRPalette::progressTrack())));
            EXPECT_TRUE(isGrey(colorAt(image, QPointF(198, middle)), level(ZRPalette::progressTrack())));
        }
    }
}

// A screen reader hears a progress bar with its per cent, as a number and as the description
// (the Linux bridge drops value texts); an indeterminate one has no number.
TEST(ZRProgressBar, SpokenAsAProgressBarInPerCent) {
    BarInWindow shown(0.404, 6);
    shown.bar->setAccessibleName(QStringLiteral("Прогресс"));
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(shown.bar);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->role(), QAccessible::ProgressBar);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Прогресс"));
    // Fetched once and read again after each setValue below, so it has to report the bar's present
    // value, not one stored when the interface was made.
    QAccessibleValueInterface* value = spoken->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 40);
    EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), 100);
    EXPECT_EQ(spoken->text(QAccessible::Value), QStringLiteral("40%"));
    EXPECT_TRUE(spoken->text(QAccessible::Description).startsWith(QStringLiteral("40%")));
    // No value and NaN both count as unknown, and the number comes back as an invalid QVariant
    // rather than as 0, which would sound like real progress.
    for (const std::optional<double> unknown : {std::optional<double>(), std::optional<double>(std::nan(""))}) {
        shown.bar->setValue(unknown);
        EXPECT_FALSE(value->currentValue().isValid());
    }
    shown.bar->setValue(1.7);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 100);
}

TEST(ZRProgressBar, IndeterminateStandsStillWithoutAnimation) {
    BarInWindow fixture(std::nullopt, 4);
    // Looks at 50 points, every 4 pt from 1.5 to 197.5, and gives up at the first that is not
    // track grey. Each call grabs the bar anew.
    const auto track = [&] {
        const QImage image = grabbed(*fixture.bar);
        for (double x = 1.5; x < 200; x += 4) {
            if (!isGrey(colorAt(image, QPointF(x, 2)), level(ZRPalette::progressTrack()))) return false;
        }
        return true;
    };
    // The segment waits just beyond the leading end, wholly clipped away.
    EXPECT_TRUE(track());
    test::SteppedMotion still(0);
    still.advance(std::chrono::milliseconds(200));
    EXPECT_TRUE(track());
    shot(*fixture.bar, QStringLiteral("progress-indeterminate-still"));
}

TEST(ZRProgressBar, IndeterminateSweepsWhileShown) {
    // Made before the bar, so the bar is shown with the stepped motion already in place; being
    // declared first, it also outlives the bar.
    test::SteppedMotion motion;
    BarInWindow fixture(std::nullopt, 4);
    const auto accentAt = [&](double x) { return isAccent(colorAt(grabbed(*fixture.bar), QPointF(x, 2))); };
    EXPECT_FALSE(accentAt(100));
    // 0.66 s into the 1.1 s sweep out, the segment has passed the middle.
    motion.advance(std::chrono::milliseconds(660));
    EXPECT_TRUE(accentAt(100));
    shot(*fixture.bar, QStringLiteral("progress-indeterminate-sweeping"));
    // A value ends the sweep: the fill shows it at once under no animation.
    setAnimationFactor(0);
    // A quarter of 200 pt is a fill of 50: 48 lies just inside it, and 100, where the sweeping
    // segment was seen, must be track again.
    fixture.bar->setValue(0.25);
    const QImage image = grabbed(*fixture.bar);
    EXPECT_TRUE(isAccent(colorAt(image, QPointF(48, 2))));
    EXPECT_TRUE(isGrey(colorAt(image, QPointF(100, 2)), level(ZRPalette::progressTrack())));
}

// The window icon belongs to the whole application, so it is put back when this object goes out of
// scope, even when an ASSERT leaves the test early. Later tests would otherwise inherit it.
class WindowIcon {
public:
    explicit WindowIcon(const QIcon& icon) : before_(QGuiApplication::windowIcon()) {
        QGuiApplication::setWindowIcon(icon);
    }
    ~WindowIcon() { QGuiApplication::setWindowIcon(before_); }

private:
    QIcon before_;
};

TEST(ZRBrandMark, WithoutAnIconDrawsNothingButKeepsItsSquare) {
    // The braces matter: with round brackets this line would declare a function called none, and
    // the application's icon would stay as it was.
    WindowIcon none{QIcon()};
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* mark = new ZRBrandMark(48);
    layout->addWidget(mark);
    layout->addWidget(new QWidget, 1);
    window.resize(300, 200);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(mark->size(), QSize(48, 48));
    EXPECT_FALSE(hasInk(grabbed(*mark)));
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(mark);
    ASSERT_NE(spoken, nullptr);
    EXPECT_TRUE(spoken->state().invisible);
}

TEST(ZRBrandMark, DrawsTheWindowIconAtItsSize) {
    QPixmap square(64, 64);
    square.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap goes into the icon; a pixmap should
        // not be copied while it is being painted on.
        QPainter painter(&square);
        painter.fillRect(QRect(8, 8, 48, 48), QColor(220, 40, 40));
    }
    WindowIcon icon{QIcon(square)};
    ZRBrandMark mark(32);
    const QImage image = grabbed(mark);
    shot(mark, QStringLiteral("brand-mark"));
    EXPECT_EQ(mark.size(), QSize(32, 32));
    // The icon's red square, scaled to 32: from 4 to 28 pt.
    const QColor centre = colorAt(image, QPointF(16, 16));
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.green(), 80);
    // Around the icon's square the glow shows the accent faintly, stronger below than above.
    const QColor below = colorAt(image, QPointF(16, 29.5));
    // Both samples lie 1.5 pt from the red square, which starts at 4 and ends at 28. At equal
    // distances, a difference in alpha comes from where the glow is placed.
    const QColor above = colorAt(image, QPointF(16, 2.5));
    EXPECT_GT(below.alpha(), above.alpha());
    EXPECT_GT(below.blue(), below.red());
    EXPECT_LT(below.alpha(), 80);
}

TEST(ZRElidedLabel, ShortensToItsWidthAndThenTellsTheWholeTextAsItsTooltip) {
    const QString text = QStringLiteral("tune the retouch to your taste");
    const struct {
        Qt::TextElideMode mode;
        int width;  // 0: the text's own width
        bool elided;
    } cases[] = {{Qt::ElideRight, 0, false}, {Qt::ElideRight, 60, true}, {Qt::ElideMiddle, 60, true}};
    for (const auto& c : cases) {
        ZRElidedLabel label(text, c.mode);
        label.resize(c.width > 0 ? c.width : label.sizeHint().width(), label.sizeHint().height());
        label.show();
        SCOPED_TRACE(c.width);
        EXPECT_EQ(label.isElided(), c.elided);
        // The label's text() is what is shown, already shortened, so it must fit. The whole text
        // stays in the accessible name, and in the tooltip only while shortened.
        EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), label.contentsRect().width());
        EXPECT_EQ(label.toolTip(), c.elided ? text : QString());
        EXPECT_EQ(label.accessibleName(), text);
        if (c.elided) {
            // A cut at the right leaves the ellipsis last, a cut in the middle leaves it inside.
            // The one comparison fails if either mode behaves like the other.
            EXPECT_EQ(c.mode == Qt::ElideMiddle, !label.text().endsWith(QChar(0x2026)));
        }
        // Widened again, the whole text comes back.
        label.resize(label.sizeHint().width(), label.height());
        // The hint used for the widening was taken while the text was still shortened, so it must
        // measure the whole text. A hint that followed the shown text would keep the label short.
        EXPECT_EQ(label.text(), text);
        EXPECT_TRUE(label.toolTip().isEmpty());
    }
}

// A file name or message with tags in it is shown as written, not taken for markup.
TEST(TextStyle, AStyledLabelShowsTagsAsWritten) {
    const QString text = QStringLiteral("<b>кадр</b> & <i>2</i>.jpg");
    const std::unique_ptr<QLabel> label(styledLabel(text, {ZRFont::body(), ZRPalette::textPrimary()}));
    label->show();
    QApplication::processEvents();
    // As markup it would take the width of "кадр & 2.jpg" alone.
    EXPECT_GE(label->sizeHint().width(), QFontMetrics(ZRFont::body()).horizontalAdvance(text));
}

TEST(ZRBadge, TextOnACapsuleTintedWithItsColour) {
    ZRBadge badge(QStringLiteral("Новое"), ZRPalette::success());
    badge.resize(badge.sizeHint());
    EXPECT_EQ(badge.height(), 16);
    const QImage image = grabbed(badge);
    shot(badge, QStringLiteral("badge"));
    // Inside the leading padding: the tint at 14 %.
    const QColor fill = colorAt(image, QPointF(3, 8));
    EXPECT_NEAR(fill.alphaF(), 0.14, 0.02);
    EXPECT_NEAR(fill.green(), ZRPalette::success().green(), 12);
    // The capsule's corners stay clear.
    EXPECT_EQ(colorAt(image, QPointF(0.5, 0.5)).alpha(), 0);
    EXPECT_GT(badge.width(), 12);
}

TEST(ZRCard, ContentPaddedOnACardWithAShadowBelow) {
    auto* content = new QWidget;
    content->setFixedSize(120, 40);
    ZRCard card(content);
    card.resize(card.sizeHint());
    card.show();
    QApplication::processEvents();
    // The widget is larger than this rectangle, as the shadow is sampled outside it. Content of
    // 120 by 40 with 14 on every side makes a card of 148 by 68.
    const QRect shape = card.cardRect();
    EXPECT_EQ(content->geometry(), shape.adjusted(14, 14, -14, -14));
    const QImage image = grabbed(card);
    shot(card, QStringLiteral("card"));
    // The fill between content and border; the border lighter at the top than at the bottom.
    EXPECT_TRUE(isGrey(colorAt(image, QPointF(shape.left() + 7, shape.center().y())), level(ZRPalette::card())));
    const int top = colorAt(image, QPointF(shape.center().x(), shape.top() + 0.5)).red();
    const int bottom = colorAt(image, QPointF(shape.center().x(), shape.bottom() + 0.5)).red();
    EXPECT_GT(top, bottom);
    EXPECT_GT(top, level(ZRPalette::card()));
    // The shadow falls below the card, darker there than above it.
    const QColor under = colorAt(image, QPointF(shape.center().x(), shape.bottom() + 3));
    const QColor over = colorAt(image, QPointF(shape.center().x(), shape.top() - 2));
    EXPECT_GT(under.alpha(), over.alpha());
    EXPECT_LT(under.red(), 10);
}

TEST(ZRKeyHint, KeyCapAtTheLeadingEdgeThenItsText) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* hint = new ZRKeyHint(QStringLiteral("B"), QStringLiteral("Кисть"));
    layout->addWidget(hint);
    window.resize(300, 60);
    window.show();
    QApplication::processEvents();
    // QRect's right is the last column inside, here 21, so the right plus 9 used below is 30: the
    // cap's 22 pt and the gap of 8.
    const QRect cap = hint->keyCapRect();
    EXPECT_EQ(cap.left(), 0);
    EXPECT_EQ(cap.width(), 22);
    EXPECT_EQ(cap.height(), 18);
    const QImage image = grabbed(*hint);
    shot(*hint, QStringLiteral("key-hint"));
    EXPECT_TRUE(isGrey(colorAt(image, QPointF(cap.left() + 3, cap.center().y())), level(ZRPalette::control())));
    // The text starts 8 pt after the cap and stays near it, not at the far end.
    EXPECT_GT(test::meanLuminance(image, QRectF(cap.right() + 9, 0, 40, hint->height())), 0);
    EXPECT_EQ(test::meanLuminance(image, QRectF(hint->width() - 60, 0, 60, hint->height())), 0);

    ZRKeyHint wide(QStringLiteral("Ctrl+Shift+Z"), QStringLiteral("Повторить"));
    wide.resize(wide.sizeHint());
    EXPECT_GT(wide.keyCapRect().width(), 22);
    shot(wide, QStringLiteral("key-hint-wide"));
}

TEST(ZRToolGroup, ToolsInARowOnACapsule) {
    ZRToolGroup group;
    auto* first = new QWidget;
    auto* second = new QWidget;
    first->setFixedSize(24, 24);
    second->setFixedSize(24, 24);
    group.addTool(first);
    group.addTool(second);
    group.show();
    QApplication::processEvents();
    // Padding of 3, a tool of 24, a gap of 2, another 24 and 3 make 56 across; 24 with 3 above and
    // below makes the 30.
    EXPECT_EQ(group.size(), QSize(3 + 24 + 2 + 24 + 3, 30));
    EXPECT_EQ(first->geometry().topLeft(), QPoint(3, 3));
    EXPECT_EQ(second->geometry().left(), 3 + 24 + 2);
    // The fill is sampled at 28, 15, in the gap between the tools, which runs from 27 to 29, so
    // only the capsule itself is seen there.
    const QImage image = grabbed(group);
    shot(group, QStringLiteral("tool-group"));
    // White at 4.5 % inside, the capsule's corner clear.
    EXPECT_NEAR(colorAt(image, QPointF(28, 15)).alphaF(), 0.045, 0.02);
    EXPECT_EQ(colorAt(image, QPointF(0.5, 0.5)).alpha(), 0);
}

TEST(ZREyebrow, CapitalsInTheTertiaryGrey) {
    ZREyebrow eyebrow(QStringLiteral("Коррекция"));
    eyebrow.resize(eyebrow.sizeHint());
    EXPECT_EQ(eyebrow.caption(), QStringLiteral("КОРРЕКЦИЯ"));
    // A heading to screen readers, in its own case.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(&eyebrow);
    EXPECT_EQ(spoken->role(), QAccessible::Heading);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Коррекция"));
    const QImage image = grabbed(eyebrow);
    shot(eyebrow, QStringLiteral("eyebrow"));
    int strongest = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Walks real pixels, not points, which covers the whole picture at any ratio. The
        // brightest is kept because the edges of letters are only partly covered.
        for (int x = 0; x < image.width(); ++x) strongest = std::max(strongest, qRed(image.pixel(x, y)));
    }
    EXPECT_GT(strongest, 60);
    EXPECT_LE(strongest, level(ZRPalette::textTertiary()) + 1);
}

TEST(ZRPanelBackground, SheetFillWithADarkLineDownItsLeadingEdge) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        ZRPanelBackground panel;
        panel.setLayoutDirection(direction);
        panel.resize(80, 60);
        const QImage image = grabbed(panel);
        // Half a point in from the left or, mirrored, from the right edge of 80. The far side, 80
        // minus this, must show plain sheet, so a line that ignored the direction would fail.
        const double edge = direction == Qt::LeftToRight ? 0.5 : 79.5;
        EXPECT_TRUE(isGrey(colorAt(image, QPointF(40, 30)), level(ZRPalette::sheet())));
        EXPECT_LT(colorAt(image, QPointF(edge, 30)).red(), level(ZRPalette::sheet()) - 8);
        EXPECT_TRUE(isGrey(colorAt(image, QPointF(80 - edge, 30)), level(ZRPalette::sheet())));
        if (direction == Qt::LeftToRight) shot(panel, QStringLiteral("panel-background"));
    }
}

}  // namespace
}  // namespace zr::ui::design
