#pragma once
// A text's look by name: a font token, a colour token, whether it wraps and how it aligns; and
// the labels made in it. Every view writes its texts through these rather than setting fonts and
// palettes by hand.
#include <QColor>
#include <QFont>
#include <QString>
#include <Qt>

class QLabel;
class QWidget;

namespace zr::ui::design {

struct TextStyle {
    QFont font;
    QColor color;
    bool wrap = false;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;

    // The same look, wrapping or aligned otherwise.
    TextStyle wrapped() const;
    TextStyle aligned(Qt::Alignment to) const;

    // Titles, largest first.
    static TextStyle display();        // the drop zone's invitation
    static TextStyle sheetTitle();     // the synchronising sheet's title
    static TextStyle formTitle();      // a sheet's or form's title
    static TextStyle cardTitle();      // a failure card's title
    static TextStyle headline();       // the resume card's title
    static TextStyle galleryTitle();   // the preset gallery's title
    static TextStyle heading();        // a card's, section's or panel's title
    static TextStyle accentHeading();  // a title's symbol in the accent
    static TextStyle emptyTitle();     // what an empty list will hold
    static TextStyle rowTitle();       // a row's or switch's name
    // Running text.
    static TextStyle lead();          // the line under the drop zone's invitation
    static TextStyle explanation();   // why something failed
    static TextStyle statement();     // a fact shown as it is (the processor's name)
    static TextStyle message();       // a form's message under its title
    static TextStyle fieldLabel();    // a field's name above it
    static TextStyle detail();        // a caption that matters: results, progress, sizes
    static TextStyle detailStrong();  // a caption's symbol, heavier
    static TextStyle note();          // small print: hints, subtitles, counters
    static TextStyle tinyNote();      // the smallest captions under controls
    static TextStyle counter();       // digits of equal width that change in place
    static TextStyle readout();       // the same, quieter: a size beside a title
    // Warnings.
    static TextStyle warningMessage();
    static TextStyle warningNote();
};

// Gives `widget` the style's font and window-text colour.
void applyTextStyle(QWidget* widget, const TextStyle& style);
// A label of `text` in `style` (wrap and alignment included), shown as plain text (a name or
// message with tags in it shows its tags).
QLabel* styledLabel(const QString& text, const TextStyle& style, QWidget* parent = nullptr);

}  // namespace zr::ui::design
