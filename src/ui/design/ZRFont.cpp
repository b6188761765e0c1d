/*
 * Builds the fonts of the interface from a design size and a weight. Text takes the application's
 * family and numbers a family whose digits are equally wide; both go through made, which converts
 * the size with pointSize. The named fonts are built at their first use and kept, so the
 * application's font must be set before that, and a later change does not reach them. Callers get
 * a copy they may alter freely.
 */
#include "ui/design/ZRFont.h"

#include <QFontMetricsF>
#include <QGuiApplication>

namespace zr::ui::design {
namespace {

// Qt 6.4 has no font features, so tabular figures cannot be asked for: the general font serves
// only when its digits already share one advance, else DejaVu Sans (whose digits do).
const QString& digitFamily() {
    // Determined once, at the first request for a digit font.
    static const QString family = [] {
        const QFont general = QGuiApplication::font();
        const QFontMetricsF metrics(general);
        const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
        for (char digit = '1'; digit <= '9'; ++digit) {
            // One digit of another width is enough to reject the family, since numbers would then
            // shift as they change.
            if (metrics.horizontalAdvance(QLatin1Char(digit)) != zero) return QStringLiteral("DejaVu Sans");
        }
        return general.family();
    }();
    return family;
}

QFont made(const QString& family, double designSize, QFont::Weight weight) {
    QFont font(family);
    // The fractional setter keeps half sizes such as 11.5, which an integer point size would lose.
    font.setPointSizeF(pointSize(designSize));
    font.setWeight(weight);
    return font;
}

}  // namespace

// Reads the application's family on each call, unlike the named fonts, which keep what their first
// call returned.
QFont ZRFont::system(double designSize, QFont::Weight weight) {
    return made(QGuiApplication::font().family(), designSize, weight);
}

// For numbers that change in place or stand in columns: the text keeps its width when one digit
// replaces another.
QFont ZRFont::monospacedDigits(double designSize, QFont::Weight weight) {
    return made(digitFamily(), designSize, weight);
}

QFont ZRFont::title() {
    static const QFont font = system(13, QFont::DemiBold);
    return font;
}
QFont ZRFont::body() {
    static const QFont font = system(13, QFont::Normal);
    return font;
}
QFont ZRFont::callout() {
    static const QFont font = system(12, QFont::Normal);
    return font;
}
QFont ZRFont::labelEmphasis() {
    static const QFont font = system(12, QFont::Medium);
    return font;
}
QFont ZRFont::label() {
    static const QFont font = system(11.5, QFont::Normal);
    return font;
}
// The same design size as label(), but with even digits and more weight.
QFont ZRFont::valueMedium() {
    static const QFont font = monospacedDigits(11.5, QFont::Medium);
    return font;
}
QFont ZRFont::caption() {
    static const QFont font = system(11, QFont::Normal);
    return font;
}
// Pairs with caption() in size; valueLarge() does the same for callout().
QFont ZRFont::value() {
    static const QFont font = monospacedDigits(11, QFont::DemiBold);
    return font;
}
QFont ZRFont::valueLarge() {
    static const QFont font = monospacedDigits(12, QFont::DemiBold);
    return font;
}
// Carries no letter spacing; a caption that wants it adds it to its copy.
QFont ZRFont::eyebrow() {
    static const QFont font = system(10.5, QFont::DemiBold);
    return font;
}
QFont ZRFont::micro() {
    static const QFont font = system(10, QFont::Medium);
    return font;
}
QFont ZRFont::tiny() {
    static const QFont font = system(9.5, QFont::Medium);
    return font;
}
QFont ZRFont::tinyBold() {
    static const QFont font = system(9.5, QFont::Bold);
    return font;
}
// The largest of the named fonts; tiny() and tinyBold() are the smallest, at 9.5.
QFont ZRFont::display() {
    static const QFont font = system(23, QFont::DemiBold);
    return font;
}
QFont ZRFont::titleLarge() {
    static const QFont font = system(20, QFont::DemiBold);
    return font;
}
QFont ZRFont::sheetTitle() {
    static const QFont font = system(18, QFont::DemiBold);
    return font;
}
QFont ZRFont::formTitle() {
    static const QFont font = system(17, QFont::DemiBold);
    return font;
}
QFont ZRFont::cardTitle() {
    static const QFont font = system(16, QFont::DemiBold);
    return font;
}
QFont ZRFont::headline() {
    static const QFont font = system(14, QFont::DemiBold);
    return font;
}
QFont ZRFont::bodyLarge() {
    static const QFont font = system(14, QFont::Normal);
    return font;
}
QFont ZRFont::titleMedium() {
    static const QFont font = system(13.5, QFont::DemiBold);
    return font;
}
QFont ZRFont::bodyMedium() {
    static const QFont font = system(13.5, QFont::Normal);
    return font;
}
// This and the next two share the size 12.5 and differ in weight alone, so a row can change its
// emphasis without changing its design size.
QFont ZRFont::rowEmphasis() {
    static const QFont font = system(12.5, QFont::DemiBold);
    return font;
}
QFont ZRFont::rowMedium() {
    static const QFont font = system(12.5, QFont::Medium);
    return font;
}
QFont ZRFont::row() {
    static const QFont font = system(12.5, QFont::Normal);
    return font;
}
// Heavier than labelEmphasis(), which has the same size in medium weight.
QFont ZRFont::calloutEmphasis() {
    static const QFont font = system(12, QFont::DemiBold);
    return font;
}
QFont ZRFont::captionEmphasis() {
    static const QFont font = system(11, QFont::DemiBold);
    return font;
}
QFont ZRFont::eyebrowMedium() {
    static const QFont font = system(10.5, QFont::Medium);
    return font;
}
QFont ZRFont::microEmphasis() {
    static const QFont font = system(10, QFont::DemiBold);
    return font;
}
// Sized from the space it is drawn for, so it is built on each call: 40 gives a design size of 18.
QFont ZRFont::monogram(double designSize) { return system(0.45 * designSize, QFont::Bold); }

}  // namespace zr::ui::design
