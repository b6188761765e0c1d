#pragma once
// A text's look as one font token and one colour token, and the labels made in it: every view
// writes its texts through these rather than setting fonts and palettes by hand.
#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace zr::ui::design {

struct TextStyle {
    QFont font;
    QColor color;
};

// Gives `widget` the style's font and window-text colour.
void applyTextStyle(QWidget* widget, const TextStyle& style);
// A label of `text` in `style`, shown as plain text (a name or message with tags in it shows its
// tags).
QLabel* styledLabel(const QString& text, const TextStyle& style, QWidget* parent = nullptr);

}  // namespace zr::ui::design
