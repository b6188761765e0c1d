/*
 * Renders the glyph, the picker card and the new-photo chip and judges them by their pixels
 * instead of their properties. Each widget is grabbed, flattened onto black and sampled at chosen
 * points. Colours are compared with one another or against a margin, so the palette can shift
 * without breaking the tests. Hover is driven by synthetic events and the open state by a setter,
 * and the order of these steps decides which states overlap in an image.
 */
#include <QApplication>
#include <QEnterEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include "support/EventLoop.h"
#include "support/WidgetProbe.h"
#include "ui/design/ZRPalette.h"
#include "ui/presets/NewPhotoChip.h"
#include "ui/presets/PresetGlyph.h"
#include "ui/presets/PresetPickerCard.h"

namespace zr::ui::presets {
namespace {

// sendEvent delivers at once, so the hover state has changed when this returns, and it does not
// take ownership, so the events can live on the stack. The real pointer is not moved.
void hover(QWidget& widget, bool inside) {
    if (inside) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(&widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&widget, &leave);
    }
}

// The widget as painted over black, so translucent fills compare by what they show.
QImage overBlack(QWidget& widget) {
    const QImage painted = zr::test::grabbed(widget);
    QImage image(painted.size(), QImage::Format_RGB32);
    // Copied so that drawing and sampling use the same logical coordinates. At a ratio of 2,
    // leaving it out would squeeze the painting into the top left quarter of the image.
    image.setDevicePixelRatio(painted.devicePixelRatio());
    image.fill(Qt::black);
    // The painter is a temporary and ends with this statement, before the image is returned.
    QPainter(&image).drawImage(QPointF(0, 0), painted);
    return image;
}

// How far a colour leans to the accent's cyan over its red.
int cyanLean(const QColor& c) { return c.green() - c.red(); }

// The glyphs share symbol and size and differ in one argument at a time, so a difference between
// two images can be put down to that argument.
TEST(PresetGlyphTest, AccentWashUnlessMutedAndMonogramOverSymbol) {
    PresetGlyph accent(QString("leaf"), std::nullopt, 30, false);
    PresetGlyph muted(QString("leaf"), std::nullopt, 30, true);
    const QImage a = overBlack(accent);
    const QImage m = overBlack(muted);
    // Just inside the tile's edge, away from the symbol.
    EXPECT_GT(cyanLean(zr::test::colorAt(a, {3, 15})), cyanLean(zr::test::colorAt(m, {3, 15})) + 5);
    // The glyph is decoration: the empty name leaves the spoken text to the widget that contains
    // it.
    EXPECT_TRUE(accent.accessibleName().isEmpty());
    PresetGlyph monogram(QString("leaf"), QString("П"), 30, false);
    PresetGlyph symbolOnly(std::nullopt, std::nullopt, 30, false);
    EXPECT_NE(overBlack(monogram), a);
    // Without a symbol the glyph still draws one: ink in the middle beyond the tile's wash.
    const QImage fallback = overBlack(symbolOnly);
    // Compares the middle 12 by 12 square of the 30 wide tile with a small patch near its left
    // edge that holds the wash alone. A symbol drawn in the middle has to raise the average by
    // more than 10.
    EXPECT_GT(zr::test::meanLuminance(fallback, QRectF(9, 9, 12, 12)),
              zr::test::meanLuminance(fallback, QRectF(3, 13, 2, 4)) + 10);
}

TEST(PresetPickerCardTest, OpenBorderWinsOverHoverAndMiddleTruncationKeepsBothEnds) {
    // The repeated phrase has 18 characters, so six copies make 108, far more than a 300 wide card
    // can show; this forces the elision.
    PresetPickerCard card({"Естественный", "Синхронизировано с «" + QString("очень длинное имя ").repeated(6) + "»",
                           QString("leaf"), std::nullopt, false, false, Qt::ElideMiddle});
    card.resize(300, PresetPickerCard::cardHeight);
    card.show();
    zr::test::processPendingEvents();
    const QString shown = card.shownSubtitle();
    EXPECT_TRUE(shown.startsWith("Синхронизировано")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("»")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("…")));

    // The card may have appeared under the real pointer, so hover is cleared before the reference
    // image is taken.
    hover(card, false);
    const QImage closed = overBlack(card);
    hover(card, true);
    // Hover stays on while the card opens, so the image shows both states at once and the border
    // tells which one wins.
    card.setOpen(true);
    EXPECT_TRUE(card.isHovering());
    const QImage open = overBlack(card);
    // The left border turns accent; the fill brightens.
    EXPECT_GT(cyanLean(zr::test::colorAt(open, {0.5, 25})), cyanLean(zr::test::colorAt(closed, {0.5, 25})) + 30);
    EXPECT_GT(zr::test::colorAt(open, {150, 5}).lightness(), zr::test::colorAt(closed, {150, 5}).lightness());
    EXPECT_EQ(card.sizeHint().height(), PresetPickerCard::cardHeight);
    zr::test::saveScreenshot(open, "preset-card-hovered-open");
    // Hover is still on, so this leaves the hovered, closed look for the second screenshot.
    card.setOpen(false);
    zr::test::saveScreenshot(overBlack(card), "preset-card-hovered");
}

TEST(PresetPickerCardTest, ModifiedShowsTheDotAndTheLightAccentSubtitle) {
    PresetPickerCard card({"Мой", "Изменено", std::nullopt, QString("М"), false, true, Qt::ElideRight});
    card.resize(260, PresetPickerCard::cardHeight);
    const QImage image = overBlack(card);
    // The dot sits at the start of the subtitle line, after the glyph.
    bool dot = false;
    // Walks down one column at x = 54, from y = 26 to 43, and needs a single strongly cyan pixel.
    // Scanning spares the test from knowing the dot's exact height, which depends on the font.
    for (double y = 26; y < 44; y += 1) dot = dot || cyanLean(zr::test::colorAt(image, {9 + 32 + 10 + 3, y})) > 60;
    EXPECT_TRUE(dot);
}

TEST(NewPhotoChipTest, HoverAndOpenChangeFillAndBorder) {
    NewPhotoChip chip("Свадьба");
    chip.resize(chip.sizeHint());
    EXPECT_EQ(chip.height(), NewPhotoChip::chipHeight);
    chip.show();
    zr::test::processPendingEvents();
    // As with the card, the idle image must not depend on where the real pointer is.
    hover(chip, false);
    const QImage idle = overBlack(chip);
    hover(chip, true);
    const QImage hovered = overBlack(chip);
    // At y = 2.5 the sample lies in the fill, inside the border; the border itself is sampled at
    // 0.5 below.
    EXPECT_GT(zr::test::colorAt(hovered, {chip.width() / 2.0, 2.5}).lightness(),
              zr::test::colorAt(idle, {chip.width() / 2.0, 2.5}).lightness());
    // Opened while still hovered, so the accent border has to show over the hovered look.
    chip.setOpen(true);
    const QImage open = overBlack(chip);
    EXPECT_GT(cyanLean(zr::test::colorAt(open, {chip.width() / 2.0, 0.5})), 20);
    EXPECT_TRUE(chip.accessibleName().endsWith("Свадьба"));
    zr::test::saveScreenshot(hovered, "new-photo-chip-hovered");
    zr::test::saveScreenshot(open, "new-photo-chip-open");
}

}  // namespace
}  // namespace zr::ui::presets
