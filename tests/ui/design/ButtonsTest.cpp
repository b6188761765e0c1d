// Text and symbol buttons, driven as a user would and read back through pixels and accessibility.
#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <utility>

#include <gtest/gtest.h>

#include "support/WidgetProbe.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRIconButton.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::design {
namespace {

using test::colorAt;
using test::grabbed;
using test::saveScreenshot;

// A plain colour found nowhere in the design, behind the control under test.
const QColor backdropColor(40, 60, 200);

// The control must be made with `new`: `setParent` hands it to the backdrop, whose destructor
// deletes its children. A control on the stack would be deleted a second time.
class Backdrop : public QWidget {
public:
    explicit Backdrop(QWidget* control) {
        control->setParent(this);
        control->move(20, 20);
        // No layout is at work here, so the control gets its natural size by hand. That has to
        // come before the next line, which reads the size, and after any change to the control
        // that alters its hint.
        control->resize(control->sizeHint());
        // Leaves 20 points on each side, 20 + 20 = 40 in all, so a control 100 wide sits in a
        // backdrop 140 wide. Tests can then read pixels just outside the control.
        resize(control->width() + 40, control->height() + 40);
    }

protected:
    // The fill is opaque and covers the whole widget, so where the control is translucent or
    // unpainted the grabbed colour is a blend with a known colour.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), backdropColor); }
};

// Sends the enter or leave event straight to the widget instead of moving the real pointer.
// `sendEvent` delivers before it returns, so a caller can check the hover state or grab a picture
// on its next line.
void hover(QWidget& widget, bool inside) {
    if (inside) {
        const QPointF at(widget.width() / 2.0, widget.height() / 2.0);
        QEnterEvent enter(at, at, widget.mapToGlobal(at));
        QApplication::sendEvent(&widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&widget, &leave);
    }
}

// Shown and with the pointer elsewhere: a window shown under the pointer is entered at once.
void showAtRest(QWidget& widget) {
    widget.show();
    // Events queued by showing, an enter event among them, must be handled before the leave below.
    // In the other order a late enter would put the button back into hover.
    QApplication::processEvents();
    hover(widget, false);
}

// Inside the body, clear of the label and the border.
QPointF fillPoint(const ZRButton& button) {
    // The result is in the button's own coordinates. Tests that read from a picture of the
    // backdrop add `button->pos()` to it.
    const QRectF body = button.bodyRect();
    // For a body starting at x = 8, y = 4 and 28 high, this gives (13, 18): 5 in from the left
    // edge, at half height.
    return {body.left() + 5, body.center().y()};
}

// A weighted mean of the raw channel values, on their 0 to 255 scale. The weights add up to 1, so
// a grey of 100 gives 100, and the margins of 2 and 3 used in the tests are steps on that scale.
// It serves to tell lighter from darker; contrast ratios come from `contrast` further down.
double luminance(const QColor& color) { return 0.2126 * color.red() + 0.7152 * color.green() + 0.0722 * color.blue(); }

QString kindName(ZRButtonKind kind) {
    // There is no `default`, so a compiler that checks switches over enums can point here when a
    // kind is added.
    switch (kind) {
        case ZRButtonKind::primary:
            return QStringLiteral("primary");
        case ZRButtonKind::secondary:
            return QStringLiteral("secondary");
        case ZRButtonKind::ghost:
            return QStringLiteral("ghost");
        case ZRButtonKind::destructive:
            return QStringLiteral("destructive");
    }
    // Reached only by a value outside the four kinds; the name is then empty.
    return {};
}

// The checks are non-fatal, so one call reports every channel that is off. The tolerance is
// inclusive, and 0 asks for the exact colour. Alpha is compared as well: an expected colour built
// from three channels has alpha 255 and so demands an opaque pixel.
void expectNear(const QColor& actual, const QColor& expected, int tolerance, const char* what) {
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << what;
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << what;
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << what;
    EXPECT_NEAR(actual.alpha(), expected.alpha(), tolerance) << what;
}

TEST(ZRButton, PressDarkensPrimaryAndSecondaryEvenWhileHoveredAndLeavesOthersFill) {
    struct Case {
        ZRButtonKind kind;
        bool hovered;
        // When false, the pressed fill has to match the fill just before the press, to within 1
        // per channel.
        bool darkens;
    };
    const Case cases[] = {
        {ZRButtonKind::primary, false, true},     {ZRButtonKind::primary, true, true},
        {ZRButtonKind::secondary, false, true},   {ZRButtonKind::secondary, true, true},
        {ZRButtonKind::ghost, true, false},       {ZRButtonKind::destructive, false, false},
        {ZRButtonKind::destructive, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kindName(c.kind).toStdString() + (c.hovered ? " hovered" : " at rest"));
        ZRButton button(QStringLiteral("Сохранить"), {c.kind, false, false});
        showAtRest(button);
        // Two references are taken before the press: this one at rest and `before` with the case's
        // hover applied. Hover may lighten the fill, so a press that merely undid it would pass
        // against `before` alone; the darker fill has to beat both.
        const QColor rest = colorAt(grabbed(button), fillPoint(button));
        hover(button, c.hovered);
        const QColor before = colorAt(grabbed(button), fillPoint(button));
        // Only the press is sent, which keeps the button down while the picture is taken. The
        // matching release follows once the picture exists.
        QTest::mousePress(&button, Qt::LeftButton, {}, button.bodyRect().center().toPoint());
        // Fatal, because with the button not down the comparisons below would be made on an
        // unpressed picture.
        ASSERT_TRUE(button.isDown());
        // The same picture is saved and measured, so a screenshot shows exactly what the checks
        // saw.
        const QImage pressed = grabbed(button);
        saveScreenshot(pressed,
                       QStringLiteral("button-%1-pressed%2").arg(kindName(c.kind), c.hovered ? "-hovered" : ""));
        const QColor held = colorAt(pressed, fillPoint(button));
        QTest::mouseRelease(&button, Qt::LeftButton, {}, button.bodyRect().center().toPoint());
        if (c.darkens) {
            // The 3 keeps a rounding difference from passing as darker: with a resting luminance
            // of 120, the held one must be below 117.
            EXPECT_LT(luminance(held) + 3, luminance(rest));
            EXPECT_LT(luminance(held) + 3, luminance(before));
        } else {
            expectNear(held, before, 1, "pressed fill");
        }
        // Released, the button looks as before it was pressed.
        expectNear(colorAt(grabbed(button), fillPoint(button)), before, 1, "released fill");
    }
}

TEST(ZRButton, HoverChangesTheFillEvenWhenDisabled) {
    struct Case {
        ZRButtonKind kind;
        bool enabled;
    };
    const Case cases[] = {{ZRButtonKind::primary, true},
                          {ZRButtonKind::primary, false},
                          {ZRButtonKind::secondary, true},
                          {ZRButtonKind::ghost, true},
                          {ZRButtonKind::destructive, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(kindName(c.kind).toStdString() + (c.enabled ? "" : " disabled"));
        // Allocated with `new` because the backdrop on the next lines becomes its owner.
        auto* button = new ZRButton(QStringLiteral("Экспорт"), {c.kind, false, false});
        button->setEnabled(c.enabled);
        Backdrop backdrop(button);
        // The picture is of the backdrop, so the point is moved by the button's place in it, (20,
        // 20).
        const QPointF probe = button->pos() + fillPoint(*button);
        const QColor rest = colorAt(grabbed(backdrop), probe);
        hover(*button, true);
        // Checked before any pixel is read, so that a failure tells a hover state that was not
        // taken up from one that was not painted.
        ASSERT_TRUE(button->isHovering());
        const QImage hovered = grabbed(backdrop);
        saveScreenshot(hovered,
                       QStringLiteral("button-%1-hover%2").arg(kindName(c.kind), c.enabled ? "" : "-disabled"));
        const QColor lit = colorAt(hovered, probe);
        // The differences of the three channels are added up and must exceed 6. A shift of 2 in
        // every channel gives 6 and fails; 3, 2 and 2 give 7 and pass. The sum says nothing about
        // direction, since a fill may become lighter or darker.
        EXPECT_GT(std::abs(lit.red() - rest.red()) + std::abs(lit.green() - rest.green()) +
                      std::abs(lit.blue() - rest.blue()),
                  6);
        // These two kinds must also become lighter, the disabled primary included. For the ghost
        // and destructive kinds any visible change will do.
        if (c.kind == ZRButtonKind::primary || c.kind == ZRButtonKind::secondary) {
            EXPECT_GT(luminance(lit), luminance(rest) + 2);
        }
        // The leave must bring back the resting fill, so nothing of the hover sticks.
        hover(*button, false);
        expectNear(colorAt(grabbed(backdrop), probe), rest, 1, "after leaving");
    }
}

TEST(ZRButton, DisabledButtonIsDrawnAtFortyFivePercentOverWhatLiesBelow) {
    for (const ZRButtonKind kind : {ZRButtonKind::primary, ZRButtonKind::secondary, ZRButtonKind::destructive}) {
        SCOPED_TRACE(kindName(kind).toStdString());
        auto* button = new ZRButton(QStringLiteral("Экспорт"), {kind, true, false});
        Backdrop backdrop(button);
        const QPointF probe = button->pos() + fillPoint(*button);
        // Read while the button is still enabled: the expected disabled colour is worked out from
        // this one.
        const QColor enabled = colorAt(grabbed(backdrop), probe);
        button->setEnabled(false);
        const QImage image = grabbed(backdrop);
        saveScreenshot(image, QStringLiteral("button-%1-large-disabled").arg(kindName(kind)));
        const QColor disabled = colorAt(image, probe);
        // Moves 45 % of the way from the colour below to the colour on top. With 40 below and 140
        // on top that is 40 + 0.45 * 100 = 85.
        const auto blend = [](int below, int over) { return int(std::lround(below + 0.45 * (over - below))); };
        // Built from three channels, so alpha is 255. The disabled button is see-through, but the
        // backdrop under it is opaque, and so is the picture.
        const QColor expected(blend(backdropColor.red(), enabled.red()), blend(backdropColor.green(), enabled.green()),
                              blend(backdropColor.blue(), enabled.blue()));
        // The tolerance of 3 leaves room for rounding, as `enabled` was itself read back in whole
        // channel steps before being blended.
        expectNear(disabled, expected, 3, "disabled fill");
    }
}

TEST(ZRButton, OnlyAnEnabledPrimaryCastsAShadowBelowItsBody) {
    struct Case {
        ZRButtonKind kind;
        bool enabled;
        bool hovered;
        bool shadow;
    };
    const Case cases[] = {
        {ZRButtonKind::primary, true, false, true},   {ZRButtonKind::primary, true, true, true},
        {ZRButtonKind::primary, false, false, false}, {ZRButtonKind::primary, false, true, false},
        {ZRButtonKind::secondary, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kindName(c.kind).toStdString() + (c.enabled ? "" : " disabled") + (c.hovered ? " hovered" : ""));
        auto* button = new ZRButton(QStringLiteral("Готово"), {c.kind, false, false});
        button->setEnabled(c.enabled);
        Backdrop backdrop(button);
        hover(*button, c.hovered);
        // Moves the body from the button's coordinates into the backdrop's, where the picture is
        // read.
        const QRectF body = button->bodyRect().translated(button->pos());
        // The point lies 3 below the middle of the body's bottom edge. The backdrop reaches 20
        // beyond the control, so it is always inside the picture, whether or not the button keeps
        // room for a shadow there.
        const QColor below = colorAt(grabbed(backdrop), QPointF(body.center().x(), body.bottom() + 3));
        if (c.shadow) {
            // The accent's green pulls the backdrop's green up.
            EXPECT_GT(below.green(), backdropColor.green() + 4);
        } else {
            // Tolerance 0: without a shadow not a single step of colour may be added, so even a
            // very faint one fails.
            expectNear(below, backdropColor, 0, "below the body");
        }
    }
}

TEST(ZRButton, BodyHasTheHeightOfItsSizeAndOnlyAPrimaryKeepsRoomAroundIt) {
    for (const ZRButtonKind kind :
         {ZRButtonKind::primary, ZRButtonKind::secondary, ZRButtonKind::ghost, ZRButtonKind::destructive}) {
        for (const bool large : {false, true}) {
            SCOPED_TRACE(kindName(kind).toStdString() + (large ? " large" : ""));
            ZRButton button(QStringLiteral("Применить"), {kind, large, false});
            showAtRest(button);
            const QImage image = grabbed(button);
            saveScreenshot(image, QStringLiteral("button-%1-%2").arg(kindName(kind), large ? "large" : "normal"));
            const QRectF body = button.bodyRect();
            EXPECT_EQ(body.height(), large ? 40 : 28);
            // The margins follow from the style alone and are asked of the class, not of the
            // button, which lets the next checks hold the two against each other.
            const QMargins room = ZRButton::shadowMargins({kind, large, false});
            // `isNull` is true only when all four margins are zero, so the other kinds may not
            // keep room on any side.
            EXPECT_EQ(room.isNull(), kind != ZRButtonKind::primary);
            // The widget is exactly the body plus the room above and below it. With margins of 6
            // and 6, for example, a body of 28 would need a widget 40 high.
            EXPECT_EQ(button.height(), int(body.height()) + room.top() + room.bottom());
            EXPECT_EQ(room.top(), room.bottom());  // bodies of a centred row stay on one line
            // A fixed vertical policy keeps layouts from stretching the button, which would break
            // the body heights checked above.
            EXPECT_EQ(button.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
            // A ghost is left out, as its body need not be painted to the edges. For the others,
            // half a point inside the edge falls into the outermost row: `bottom()` of a `QRectF`
            // is top + height, so a body from 0 to 28 is read at 0.5 and 27.5.
            if (kind != ZRButtonKind::ghost) {
                // Painted to the body's top and bottom rows and no further.
                EXPECT_GT(colorAt(image, QPointF(body.center().x(), body.top() + 0.5)).alpha(), 0);
                EXPECT_GT(colorAt(image, QPointF(body.center().x(), body.bottom() - 0.5)).alpha(), 0);
            }
        }
    }
    // The two buttons differ only in size and are never shown. Both temporaries live until the end
    // of the whole expression, so their hints can be compared directly.
    EXPECT_GT(ZRButton(QStringLiteral("Применить"), {ZRButtonKind::secondary, true, false}).sizeHint().width(),
              ZRButton(QStringLiteral("Применить"), {ZRButtonKind::secondary, false, false}).sizeHint().width());
}

TEST(ZRButton, FullWidthStretchesAcrossItsLayout) {
    for (const ZRButtonKind kind : {ZRButtonKind::primary, ZRButtonKind::secondary}) {
        for (const bool fullWidth : {false, true}) {
            SCOPED_TRACE(kindName(kind).toStdString() + (fullWidth ? " full width" : ""));
            // `addWidget` makes the button a child of the row, which is why it is created with
            // `new` and never deleted here.
            QWidget row;
            auto* layout = new QHBoxLayout(&row);
            // Without this the layout's default margins would take part of the 400 and the exact
            // width check below would fail.
            layout->setContentsMargins(0, 0, 0, 0);
            auto* button = new ZRButton(QStringLiteral("ОК"), {kind, false, fullWidth});
            layout->addWidget(button);
            row.resize(400, 80);
            // The picture comes before any size is read. A layout does not place its widgets at
            // `addWidget` or at the resize of a hidden window, but only once it is activated for
            // showing or drawing.
            const QImage image = grabbed(row);
            if (fullWidth) {
                EXPECT_EQ(button->width(), 400);
                const QRectF body = button->bodyRect().translated(button->pos());
                // The widget's width alone does not show that the body grew with it, so paint is
                // looked for 3 points inside both ends of the body.
                EXPECT_GT(colorAt(image, QPointF(body.right() - 3, body.center().y())).alpha(), 0);
                EXPECT_GT(colorAt(image, QPointF(body.left() + 3, body.center().y())).alpha(), 0);
            } else {
                EXPECT_EQ(button->width(), button->sizeHint().width());
            }
        }
    }
}

TEST(ZRButton, ClicksCountOnTheBodyOnlyAndNotWhileDisabled) {
    struct Case {
        bool enabled;
        // Measured from the body and not from the widget, because a primary button's body starts
        // inside its shadow room. With the body at x = 8, an offset of -6 would land at x = 2:
        // still on the widget, yet off the body.
        QPointF offsetFromBodyTopLeft;
        int clicks;
    };
    const Case cases[] = {
        {true, {2, 2}, 1},    // a corner of the body, not just the label
        {true, {-6, 10}, 0},  // the room kept for the shadow
        {false, {20, 14}, 0},
    };
    for (const Case& c : cases) {
        auto* button = new ZRButton(QStringLiteral("Готово"), {ZRButtonKind::primary, false, false});
        button->setEnabled(c.enabled);
        Backdrop backdrop(button);
        backdrop.show();
        // Created after the setup and before the click, so it counts the click of this case alone.
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        // Disabled cases too: the click must do nothing.
        QTest::mouseClick(button, Qt::LeftButton, {},
                          (button->bodyRect().topLeft() + c.offsetFromBodyTopLeft).toPoint());
        EXPECT_EQ(clicked.count(), c.clicks) << c.offsetFromBodyTopLeft.x() << "," << c.offsetFromBodyTopLeft.y();
    }
}

TEST(ZRButton, LongLabelIsElidedInsideTheBody) {
    // No style is passed. The padding is later compared with the plain control colour, so this
    // test also relies on the default style having that fill.
    ZRButton button(QStringLiteral("Очень длинная надпись на кнопке, которой не хватает места"));
    // The fixed width overrides the size hint. Otherwise the button would be shown wide enough for
    // the whole label and nothing would need shortening.
    button.setFixedWidth(90);
    showAtRest(button);
    const QImage image = grabbed(button);
    const QRectF body = button.bodyRect();
    // The padding on both sides stays free of the label.
    for (const double x : {body.left() + 4, body.right() - 4}) {
        SCOPED_TRACE(x);
        // A label running past its room would leave ink at these points, and the colour would no
        // longer match the bare fill to within 1.
        expectNear(colorAt(image, QPointF(x, body.center().y())), ZRPalette::control(), 1, "padding");
    }
}

// Device pixels inside `rect` (points) within `tolerance` of `ink` in every channel.
int inkPixels(const QImage& image, const QRectF& rect, const QColor& ink, int tolerance) {
    const double ratio = image.devicePixelRatio();
    // Turns points into device pixels: at ratio 2, a square of 12 at (10, 5) becomes one of 24 at
    // (20, 10). `toAlignedRect` rounds outwards, so partly covered pixels count too. Clipping to
    // the picture keeps `pixelColor` within bounds, and if nothing is left the loops do not run
    // and the result is 0.
    const QRect pixels = QRectF(rect.topLeft() * ratio, rect.size() * ratio).toAlignedRect() & image.rect();
    int count = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Alpha is not compared. A fully transparent pixel reads as black here, so when
            // looking for dark ink the rectangle should lie on a painted area.
            if (std::abs(c.red() - ink.red()) <= tolerance && std::abs(c.green() - ink.green()) <= tolerance &&
                std::abs(c.blue() - ink.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

TEST(ZRButton, SymbolStandsBeforeTheTextInTheLabelColourAndLeavesTheNameAlone) {
    const struct {
        ZRButtonStyle style;
        double side;
        QColor ink;
    } cases[] = {{{ZRButtonKind::secondary}, 12, ZRPalette::textPrimary()},
                 {{ZRButtonKind::primary, true}, 15, ZRPalette::accentInk()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(kindName(c.style.kind).toStdString());
        const QString text = QStringLiteral("Импортировать…");
        auto* button = new ZRButton(text, c.style);
        // Measured before the symbol is set, so that the next check sees only what the symbol
        // adds.
        const int plainWidth = button->sizeHint().width();
        button->setSymbol(QStringLiteral("square.and.arrow.down.on.square"));
        // The symbol adds its side and a gap of 6: 12 + 6 = 18 for the normal size, 15 + 6 = 21
        // for the large one.
        EXPECT_EQ(button->sizeHint().width(), plainWidth + int(c.side) + 6);
        // Built only after `setSymbol`, because the backdrop sizes the button from its hint at
        // that moment. Any earlier and the button would keep the width of the plain text.
        Backdrop backdrop(button);
        showAtRest(backdrop);
        // This grabs the button and not the backdrop, so the points below are in the button's own
        // coordinates and need no shift.
        const QImage image = grabbed(*button);
        saveScreenshot(image, QStringLiteral("button-%1-symbol").arg(kindName(c.style.kind)));

        // Symbol, gap and text centred as one in the body.
        const QRectF body = button->bodyRect();
        // These must be the fonts the button draws with. Another size or weight gives another text
        // width, and the symbol would be looked for in the wrong place.
        const QFont font = c.style.large ? ZRFont::system(14, QFont::DemiBold) : ZRFont::system(12, QFont::Medium);
        const double label = c.side + 6 + QFontMetricsF(font).horizontalAdvance(text);
        // The symbol starts half the label's width left of the middle. With a side of 12, a gap of
        // 6 and a text 82 wide the label is 100, so in a body centred at x = 80 the symbol begins
        // at x = 30.
        const QRectF symbol(body.center().x() - label / 2, body.center().y() - c.side / 2, c.side, c.side);
        // The square is drawn in by 1 on every side and at least 4 pixels of the label colour must
        // be found in it. The tolerance of 40 lets softened edges count as ink.
        EXPECT_GT(inkPixels(image, symbol.adjusted(1, 1, -1, -1), c.ink, 40), 3) << "no symbol where it belongs";
        // The same square moved left by its side plus 2 ends 2 points before the symbol. Ink there
        // would mean the label starts too far left.
        EXPECT_EQ(inkPixels(image, symbol.translated(-c.side - 2, 0), c.ink, 40), 0) << "ink before the symbol";

        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(spoken, nullptr);
        // The spoken name is the text alone, while the explicit accessible name stays empty. Had
        // `setSymbol` filled that in, it could take the place of the text for screen readers.
        EXPECT_EQ(spoken->text(QAccessible::Name), text);
        EXPECT_EQ(button->accessibleName(), QString());
    }
}

// Contrast of two colours as the web's guidelines count it (1 to 21).
double contrast(const QColor& a, const QColor& b) {
    // Hides the function of the same name above. This one first makes the channels linear and
    // works on 0 to 1, as a contrast ratio needs.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double x = luminance(a);
    const double y = luminance(b);
    // Lighter over darker, so the order of the arguments does not matter. The 0.05 keeps the
    // divisor above zero for black: white on black gives 1.05 / 0.05 = 21, and a colour on itself
    // gives 1.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The ring shows only when the keyboard brought the focus, and stands out from the button it
// is drawn on at 3 : 1 at least: the accent gradient of a primary button as well as a grey one.
TEST(ZRButton, FocusRingShowsOnlyWhenTheKeyboardBroughtTheFocusAndStandsOut) {
    struct Case {
        Qt::FocusReason reason;
        bool ring;
    };
    for (const ZRButtonKind kind : {ZRButtonKind::secondary, ZRButtonKind::primary, ZRButtonKind::destructive}) {
        for (const Case& c : {Case{Qt::TabFocusReason, true}, Case{Qt::BacktabFocusReason, true},
                              Case{Qt::MouseFocusReason, false}, Case{Qt::OtherFocusReason, false}}) {
            SCOPED_TRACE(testing::Message() << int(kind) << " " << int(c.reason));
            ZRButton button(QStringLiteral("Готово"), ZRButtonStyle{kind});
            showAtRest(button);
            button.activateWindow();
            // A widget has the keyboard focus only while its window is active, so without this
            // wait `hasFocus` below could fail for reasons outside the button.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&button));
            // Activating the window may already have given the button the focus. Setting it again
            // would then do nothing, and the reason under test would never reach the button.
            button.clearFocus();
            // The ring's two bands: light on the edge, dark just inside it.
            const QPointF light(button.bodyRect().left() + 1, button.bodyRect().center().y());
            // The light band is read 1 point in from the left edge and the dark one 2.5 points in,
            // both at half height.
            const QPointF dark = light + QPointF(1.5, 0);
            // Taken without focus but otherwise in the same state, so any difference from the
            // later picture comes from the focus.
            const QImage plain = grabbed(button);
            button.setFocus(c.reason);
            ASSERT_TRUE(button.hasFocus());
            const QImage image = grabbed(button);
            // Both Tab and Backtab show the ring, and the file name holds only the kind. Saving
            // for one of them keeps the other from overwriting the picture.
            if (c.ring && c.reason == Qt::TabFocusReason)
                saveScreenshot(image, QStringLiteral("button-focus-%1").arg(int(kind)));
            // One band or the other stands out from the body beside it, and from what the edge
            // showed without the ring.
            const QColor body = colorAt(image, light + QPointF(6, 0));
            // The larger of the two contrasts counts, since a light band can vanish on a light
            // fill and a dark band on a dark one. The body colour is read 7 points in from the
            // edge, past both bands.
            const double againstBody =
                std::max(contrast(colorAt(image, light), body), contrast(colorAt(image, dark), body));
            const double againstPlain = std::max(contrast(colorAt(image, light), colorAt(plain, light)),
                                                 contrast(colorAt(image, dark), colorAt(plain, dark)));
            // Comparing with `c.ring` tests both directions: the contrast must reach 3 when a ring
            // is due and stay below 3 when it is not.
            EXPECT_EQ(againstBody >= 3, c.ring) << againstBody;
            EXPECT_EQ(againstPlain >= 3, c.ring) << againstPlain;
        }
    }
}

// Return and Enter press a focused painted button outside dialogs too, as Space does; a disabled
// one stays unpressed.
TEST(PaintedButtons, ReturnAndEnterPressAFocusedButton) {
    ZRButton text(QStringLiteral("Добавить"));
    ZRIconButton icon(QStringLiteral("gearshape"), QStringLiteral("Настройки"));
    icon.setFocusPolicy(Qt::TabFocus);
    // The casts give both buttons one common type, which the braced list needs; the loop then
    // treats them alike.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(&text), static_cast<QAbstractButton*>(&icon)}) {
        for (const bool enabled : {true, false}) {
            // The main Return key and the keypad's Enter are different key codes in Qt, and the
            // keypad one comes with its own modifier. Both have to be handled.
            for (const auto& [key, modifiers] : {std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
                                                 std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
                SCOPED_TRACE(testing::Message() << button->metaObject()->className() << " " << enabled << " " << key);
                button->setEnabled(enabled);
                showAtRest(*button);
                button->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(button));
                // Has no effect on a disabled button, so the focus is not asserted here.
                // `keyClick` sends the key to the given widget anyway, and so still tests that a
                // disabled one ignores it.
                button->setFocus(Qt::TabFocusReason);
                int clicks = 0;
                const auto counting = QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
                QTest::keyClick(button, key, modifiers);
                // The lambda holds a reference to `clicks`, which ends with this round while the
                // button lives on. A connection left in place would write to a dead variable on
                // the next click.
                QObject::disconnect(counting);
                EXPECT_EQ(clicks, enabled ? 1 : 0);
            }
        }
    }
}

TEST(ZRIconButton, HelpIsTheSpokenNameAndTheTooltip) {
    ZRIconButton button(QStringLiteral("arrow.uturn.backward"), QStringLiteral("Отменить (Ctrl+Z)"));
    // The interface is fetched once and asked again after `setHelp`, which shows that the name is
    // read live and not kept from the first query.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(&button);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Отменить (Ctrl+Z)"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Отменить (Ctrl+Z)"));
    button.setHelp(QStringLiteral("Повторить (Ctrl+Shift+Z)"));
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Повторить (Ctrl+Shift+Z)"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Повторить (Ctrl+Shift+Z)"));
}

TEST(ZRIconButton, BackgroundFollowsActiveHoverAndEnabled) {
    const QColor accentWash = withOpacity(ZRPalette::accent(), 0.14);
    // Works out the colour of a translucent layer over the backdrop. The button's opacity and the
    // colour's own alpha multiply: the wash at 0.14 in a disabled button at 0.4 covers 0.056, so
    // with 60 below and 160 on top the result is 60 + 5.6, rounded to 66.
    const auto over = [](const QColor& top, double opacity) {
        const auto channel = [&](int below, int color) {
            return int(std::lround(below + opacity * top.alphaF() * (color - below)));
        };
        return QColor(channel(backdropColor.red(), top.red()), channel(backdropColor.green(), top.green()),
                      channel(backdropColor.blue(), top.blue()));
    };
    struct Case {
        const char* name;
        bool active;
        bool hovered;
        bool enabled;
        QColor expected;
    };
    // At rest the bare backdrop shows, so an inactive button has no background. An active one
    // looks the same with and without hover, and disabling scales whichever background is due by
    // 0.4.
    const Case cases[] = {
        {"rest", false, false, true, backdropColor},
        {"hover", false, true, true, over(ZRPalette::control(), 1)},
        {"active", true, false, true, over(accentWash, 1)},
        {"active-hover", true, true, true, over(accentWash, 1)},
        {"disabled-hover", false, true, false, over(ZRPalette::control(), 0.4)},
        {"disabled-active", true, false, false, over(accentWash, 0.4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* button = new ZRIconButton(QStringLiteral("gearshape"), QStringLiteral("Настройки"), c.active, 32);
        button->setEnabled(c.enabled);
        Backdrop backdrop(button);
        // The backdrop sized the button from its hint, so this checks that the 32 passed to the
        // constructor became the side of the square.
        EXPECT_EQ(button->size(), QSize(32, 32));
        hover(*button, c.hovered);
        const QImage image = grabbed(backdrop);
        saveScreenshot(image, QStringLiteral("iconbutton-%1").arg(QLatin1String(c.name)));
        // Inside the square's rounded corner, clear of the symbol.
        expectNear(colorAt(image, button->pos() + QPointF(4, 16)), c.expected, 3, "background");
        // The symbol is drawn in its middle: something there differs from the background.
        EXPECT_GT(test::meanLuminance(image, QRectF(button->pos() + QPointF(10, 10), QSizeF(12, 12))),
                  luminance(c.expected) + 3);
    }
}

TEST(ZRIconButton, ClickRunsTheActionOnlyWhenEnabled) {
    for (const bool enabled : {true, false}) {
        ZRIconButton button(QStringLiteral("xmark"), QStringLiteral("Закрыть"));
        button.setEnabled(enabled);
        button.show();
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        // Clicks near the corner, away from the symbol, so the whole square has to react and not
        // just the drawing in its middle.
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(3, 3));
        EXPECT_EQ(clicked.count(), enabled ? 1 : 0);
    }
}

// The tests' click helper clicks only what a person could: a shown, enabled widget.
TEST(ClickHelper, RefusesHiddenAndDisabledTargetsAndClicksTheRest) {
    struct Row {
        const char* what;
        bool parentShown;
        bool enabled;
        bool accepted;
    };
    const Row rows[] = {
        {"shown and enabled", true, true, true},
        {"shown but disabled", true, false, false},
        {"inside a hidden window", false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QWidget window;
        // The window is the parent and lives on the stack; it deletes the button at the end of
        // each round.
        auto* button = new ZRButton(QStringLiteral("Готово"), {ZRButtonKind::secondary, false, false}, &window);
        button->setEnabled(row.enabled);
        // In the hidden case the button itself was never hidden. It is invisible only because its
        // window is, and the helper must notice that.
        if (row.parentShown) window.show();
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        // The helper's result is converted to `bool` and compared, so a refusal is an expected
        // outcome here and not a failed test.
        EXPECT_EQ(bool(test::clicked(button)), row.accepted);
        // A refusal must also have no effect: the helper may not click first and report
        // afterwards.
        EXPECT_EQ(clicks.count(), row.accepted ? 1 : 0);
    }
}

}  // namespace
}  // namespace zr::ui::design
