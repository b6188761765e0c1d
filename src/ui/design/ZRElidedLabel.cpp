/*
 * Keeps the whole text apart from the text QLabel shows, and cuts it anew whenever the text, the
 * width or the font changes.
 */
#include "ui/design/ZRElidedLabel.h"

#include <QEvent>

#include <algorithm>

namespace zr::ui::design {

ZRElidedLabel::ZRElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent), mode_(mode) {
    setTextFormat(Qt::PlainText);
    setFullText(text);
}

void ZRElidedLabel::setFullText(const QString& text) {
    // An empty text goes on even when nothing changed, so the constructor's first call also runs
    // through.
    if (text == full_ && !text.isEmpty()) return;
    full_ = text;
    setAccessibleName(full_);
    updateGeometry();
    elide();
}

QSize ZRElidedLabel::sizeHint() const {
    // Measured from the whole text, not the shortened one; otherwise a label once cut would never
    // ask for its width back.
    return {fontMetrics().horizontalAdvance(full_) + 2 * margin() + 1, QLabel::sizeHint().height()};
}

QSize ZRElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void ZRElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ZRElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        elide();
    }
}

void ZRElidedLabel::elide() {
    const QString shown = fontMetrics().elidedText(full_, mode_, std::max(0, contentsRect().width()));
    if (shown != text()) setText(shown);
    const QString tip = shown == full_ ? QString() : full_;
    if (toolTip() != tip) setToolTip(tip);
}

}  // namespace zr::ui::design
