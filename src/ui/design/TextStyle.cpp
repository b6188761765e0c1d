/*
 * Pairs font tokens with colour tokens under named looks and puts those looks on widgets. The
 * named functions return fresh values, and wrapped() and aligned() change a copy, so such calls
 * can be chained without touching the source. styledLabel() sets the options that belong to a
 * label and leaves font and colour to applyTextStyle().
 */
#include "ui/design/TextStyle.h"

#include <QLabel>
#include <QPalette>

#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::design {

TextStyle TextStyle::wrapped() const {
    TextStyle style = *this;
    style.wrap = true;
    return style;
}

TextStyle TextStyle::aligned(Qt::Alignment to) const {
    TextStyle style = *this;
    style.alignment = to;
    return style;
}

// The braces fill font and color in declaration order; wrap and alignment keep the defaults of the
// struct.
TextStyle TextStyle::display() { return {ZRFont::display(), ZRPalette::textPrimary()}; }
TextStyle TextStyle::sheetTitle() { return {ZRFont::sheetTitle(), ZRPalette::textPrimary()}; }
TextStyle TextStyle::cardTitle() { return {ZRFont::cardTitle(), ZRPalette::textPrimary()}; }
TextStyle TextStyle::formTitle() { return {ZRFont::formTitle(), ZRPalette::textPrimary()}; }
TextStyle TextStyle::headline() { return {ZRFont::headline(), ZRPalette::textPrimary()}; }
TextStyle TextStyle::galleryTitle() { return {ZRFont::titleMedium(), ZRPalette::textPrimary()}; }
TextStyle TextStyle::heading() { return {ZRFont::title(), ZRPalette::textPrimary()}; }
TextStyle TextStyle::accentHeading() { return {ZRFont::title(), ZRPalette::accentLight()}; }
TextStyle TextStyle::emptyTitle() { return {ZRFont::rowEmphasis(), ZRPalette::textPrimary()}; }
TextStyle TextStyle::rowTitle() { return {ZRFont::rowMedium(), ZRPalette::textPrimary()}; }
TextStyle TextStyle::lead() { return {ZRFont::bodyMedium(), ZRPalette::textSecondary()}; }
TextStyle TextStyle::explanation() { return {ZRFont::body(), ZRPalette::textSecondary()}; }
TextStyle TextStyle::statement() { return {ZRFont::callout(), ZRPalette::textPrimary()}; }
TextStyle TextStyle::message() { return {ZRFont::callout(), ZRPalette::textSecondary()}; }
TextStyle TextStyle::fieldLabel() { return {ZRFont::label(), ZRPalette::textSecondary()}; }
TextStyle TextStyle::detail() { return {ZRFont::caption(), ZRPalette::textSecondary()}; }
TextStyle TextStyle::detailStrong() { return {ZRFont::captionEmphasis(), ZRPalette::textSecondary()}; }
TextStyle TextStyle::note() { return {ZRFont::caption(), ZRPalette::textTertiary()}; }
TextStyle TextStyle::tinyNote() { return {ZRFont::tiny(), ZRPalette::textTertiary()}; }
TextStyle TextStyle::counter() { return {ZRFont::valueMedium(), ZRPalette::textPrimary()}; }
TextStyle TextStyle::readout() { return {ZRFont::valueMedium(), ZRPalette::textSecondary()}; }
TextStyle TextStyle::warningMessage() { return {ZRFont::callout(), ZRPalette::warning()}; }
TextStyle TextStyle::warningNote() { return {ZRFont::caption(), ZRPalette::warning()}; }

// Ignores wrap and alignment, which a plain QWidget does not have; a caller styling its own label
// sets those itself.
void applyTextStyle(QWidget* widget, const TextStyle& style) {
    widget->setFont(style.font);
    // Starts from the widget's present palette so its other roles survive. Without a colour group,
    // setColor covers active, inactive and disabled alike, so a disabled widget keeps this colour
    // instead of the theme's dimmed one.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, style.color);
    widget->setPalette(palette);
}

// The parent owns the label; with a null parent the caller does.
QLabel* styledLabel(const QString& text, const TextStyle& style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Left to its default, QLabel guesses the format from the text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(style.wrap);
    label->setAlignment(style.alignment);
    applyTextStyle(label, style);
    return label;
}

}  // namespace zr::ui::design
