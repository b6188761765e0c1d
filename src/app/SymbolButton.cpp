/*
 * Paints a button as two layers: the base class draws the body with an empty text, then this class
 * centres a symbol and an optional title over it as one block. The setters store a value and ask
 * for a repaint, and for a new layout only where the width can change. The same font, padding and
 * gap serve both measuring and painting, so a change to one must reach the other. The spinner's
 * signal triggers repaints, and painting reads its current phase.
 */
#include "app/SymbolButton.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSpinner.h"
#include "ui/design/ZRSymbol.h"

namespace zr::app {
namespace {

using ui::design::ZRButtonKind;
using ui::design::ZRPalette;

constexpr double symbolSide = 13;
constexpr double gap = 6;
// Fades only the symbol, spinner and title; the base class has already painted the body with its
// own painter.
constexpr double disabledOpacity = 0.45;

QFont labelFont(bool large) { return large ? ui::design::ZRFont::headline() : ui::design::ZRFont::labelEmphasis(); }
double padding(bool large) { return large ? 20 : 12; }

QColor foreground(ZRButtonKind kind) {
    switch (kind) {
        case ZRButtonKind::primary:
            return ZRPalette::accentInk();
        case ZRButtonKind::ghost:
            return ZRPalette::textSecondary();
        case ZRButtonKind::destructive:
            return ZRPalette::danger();
        case ZRButtonKind::secondary:
            break;
    }
    return ZRPalette::textPrimary();
}

}  // namespace

// The base gets an empty text so that it paints no label of its own, which is why describe() must
// set the accessible name explicitly. The spinner starts in the same ink as the symbol.
SymbolButton::SymbolButton(const QString& symbol, const QString& title, ui::design::ZRButtonStyle style,
                           QWidget* parent)
    : ZRButton(QString(), style, parent), symbol_(symbol), title_(title), spinnerColor_(foreground(style.kind)),
      spinner_(new ui::design::SpinnerTurn(this)) {
    connect(spinner_, &ui::design::SpinnerTurn::changed, this, qOverload<>(&QWidget::update));
    describe();
}

void SymbolButton::describe() { setAccessibleName(showsTitle_ ? title_ : spokenName_); }

void SymbolButton::setSymbol(const QString& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    update();
}

void SymbolButton::setTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    describe();
    updateGeometry();
    update();
}

// The spoken name is stored even when the visibility stays the same, so describe() runs outside
// the condition. Leaving the argument out clears an earlier name.
void SymbolButton::setShowsTitle(bool shows, const QString& spokenName) {
    spokenName_ = spokenName;
    if (shows != showsTitle_) {
        showsTitle_ = shows;
        updateGeometry();
        update();
    }
    describe();
}

// The spinner fills the symbol's square, so the width stays the same and no updateGeometry() is
// needed.
void SymbolButton::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    followSpinner();
    update();
}

// A button made busy before it is shown starts turning here, since setBusy() found it invisible.
void SymbolButton::showEvent(QShowEvent* event) {
    ZRButton::showEvent(event);
    followSpinner();
}

void SymbolButton::hideEvent(QHideEvent* event) {
    ZRButton::hideEvent(event);
    followSpinner();
}

// Turns only while busy and on screen: a hidden button repaints nothing.
void SymbolButton::followSpinner() { spinner_->setRunning(busy_ && isVisible()); }

void SymbolButton::setSpinnerColor(const QColor& color) {
    spinnerColor_ = color;
    update();
}

int SymbolButton::widthShowing(bool title) const {
    const auto style = buttonStyle();
    const QMargins margins = shadowMargins(style);
    double content = symbolSide;
    if (title) content += gap + QFontMetricsF(labelFont(style.large)).horizontalAdvance(title_);
    // Without a title the side space is whatever the height leaves over, so 13 + (height - 13)
    // makes the body square. With one, a 50.3-point title at the normal size gives 13 + 6 + 50.3 +
    // 24 = 93.3, rounded up to 94 before the shadow margins.
    const double side = title ? 2 * padding(style.large) : bodyHeight(style) - symbolSide;
    return int(std::ceil(content + side)) + margins.left() + margins.right();
}

QSize SymbolButton::sizeHint() const {
    const auto style = buttonStyle();
    const QMargins margins = shadowMargins(style);
    return {widthShowing(showsTitle_), int(bodyHeight(style)) + margins.top() + margins.bottom()};
}

QSize SymbolButton::minimumSizeHint() const { return sizeHint(); }

void SymbolButton::paintEvent(QPaintEvent* event) {
    // The body (with an empty text) as every design button draws it, then the symbol and title.
    ZRButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : disabledOpacity);
    const auto style = buttonStyle();
    const QRectF body = bodyRect();
    const QFont font = labelFont(style.large);
    const QFontMetricsF metrics(font);
    // For a normal 80-point body the padding leaves 56, and the symbol and gap leave 37 for the
    // title. A narrower body could turn that negative, hence the clamp to zero.
    const double room = body.width() - (showsTitle_ ? 2 * padding(style.large) : 0);
    const QString title =
        showsTitle_ ? metrics.elidedText(title_, Qt::ElideRight, std::max(0.0, room - symbolSide - gap)) : QString();
    // Measures the shortened title, not the full one, so that what is really drawn ends up
    // centred.
    const double width = symbolSide + (showsTitle_ ? gap + metrics.horizontalAdvance(title) : 0);
    const double left = body.center().x() - width / 2;
    const QRectF mark(left, body.center().y() - symbolSide / 2, symbolSide, symbolSide);
    const QColor ink = foreground(style.kind);
    if (busy_)
        ui::design::paintSpinner(painter, mark.adjusted(1, 1, -1, -1), spinnerColor_, spinner_->phase());
    else
        ui::design::ZRSymbol::paint(painter, mark, symbol_, ink);
    if (!showsTitle_) return;
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(mark.right() + gap, body.top(), body.right() - mark.right() - gap, body.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
}

}  // namespace zr::app
