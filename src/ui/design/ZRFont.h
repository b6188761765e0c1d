#pragma once
// The font tokens: the desktop's general font at the design's sizes. A design size s is s × 0.75
// points, which is s pixels at 96 dpi, so the desktop's own text scaling still applies.
#include <QFont>

namespace zr::ui::design {

class ZRFont {
public:
    static QFont title();
    static QFont body();
    static QFont callout();
    static QFont labelEmphasis();
    static QFont label();
    static QFont valueMedium();  // digits of equal width
    static QFont caption();
    static QFont value();       // digits of equal width
    static QFont valueLarge();  // digits of equal width
    static QFont eyebrow();
    static QFont micro();
    static QFont tiny();
    static QFont tinyBold();

    // Larger titles: the drop zone's, the drop overlay's, sheets', forms' and cards'.
    static QFont display();
    static QFont titleLarge();
    static QFont sheetTitle();
    static QFont formTitle();
    static QFont cardTitle();
    static QFont headline();
    static QFont bodyLarge();
    static QFont titleMedium();
    static QFont bodyMedium();
    // List rows and fields between body and callout.
    static QFont rowEmphasis();
    static QFont rowMedium();
    static QFont row();
    static QFont calloutEmphasis();
    static QFont captionEmphasis();
    static QFont eyebrowMedium();
    static QFont microEmphasis();
    // A monogram's letter in a square glyph of `designSize`.
    static QFont monogram(double designSize);

    // The general font at a design size and weight, for the few texts outside the tokens.
    static QFont system(double designSize, QFont::Weight weight);
    // As `system`, from a family whose digits all have one advance.
    static QFont monospacedDigits(double designSize, QFont::Weight weight);
};

// The point size of a design size.
constexpr double pointSize(double designSize) { return designSize * 0.75; }

}  // namespace zr::ui::design
