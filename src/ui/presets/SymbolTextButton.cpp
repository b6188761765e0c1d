/*
 * Paints a button with a symbol, a label and an optional second text, centred as one group on the
 * body drawn by ZRButton. The base gets an empty text, so the label is held, measured and painted
 * here. sizeHint() and paintEvent() add up the same fonts, gaps and paddings, so a change to one
 * has to be made in the other, or the texts may not fit at the preferred size. While busy, a
 * spinner takes the symbol's place and repaints the button as it turns.
 */
#include "ui/presets/SymbolTextButton.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSpinner.h"
#include "ui/design/ZRSymbol.h"

namespace zr::ui::presets {
namespace {

using design::ZRButtonKind;
using design::ZRPalette;

constexpr double symbolGap = 6;
constexpr double trailingGap = 8;
double padding(bool large) { return large ? 20 : 12; }

}  // namespace

SymbolTextButton::SymbolTextButton(const QString& symbol, const QString& label, design::ZRButtonStyle style,
                                   QWidget* parent)
    : design::ZRButton(QString(), style, parent), symbol_(symbol), label_(label),
      spinner_(new design::SpinnerTurn(this)) {
    // The base has no text to offer a screen reader, so the label is given as the accessible name.
    setAccessibleName(label_);
    connect(spinner_, &design::SpinnerTurn::changed, this, qOverload<>(&QWidget::update));
}

void SymbolTextButton::setLabel(const QString& label) {
    if (label == label_) return;
    label_ = label;
    setAccessibleName(label_);
    updateGeometry();
    update();
}

void SymbolTextButton::setTrailing(const QString& trailing) {
    if (trailing == trailing_) return;
    trailing_ = trailing;
    updateGeometry();
    update();
}

void SymbolTextButton::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    followSpinner();
    // The spinner fills the symbol's rectangle, so the size stays and no updateGeometry() is
    // needed.
    update();
}

void SymbolTextButton::showEvent(QShowEvent* event) {
    design::ZRButton::showEvent(event);
    // Visibility has already changed when the show and hide events arrive, so both handlers can
    // rely on isVisible().
    followSpinner();
}

void SymbolTextButton::hideEvent(QHideEvent* event) {
    design::ZRButton::hideEvent(event);
    followSpinner();
}

void SymbolTextButton::followSpinner() {
    // Turns only while busy and on screen: a hidden button repaints nothing.
    spinner_->setRunning(busy_ && isVisible());
}

QFont SymbolTextButton::labelFont() const {
    return buttonStyle().large ? design::ZRFont::headline() : design::ZRFont::labelEmphasis();
}

QFont SymbolTextButton::trailingFont() const {
    return buttonStyle().large ? design::ZRFont::bodyLarge() : design::ZRFont::callout();
}

double SymbolTextButton::symbolSide() const { return buttonStyle().large ? 15 : 12; }

QSize SymbolTextButton::sizeHint() const {
    const QMargins margins = shadowMargins(buttonStyle());
    // A small button with a label 60 wide and a second text 30 wide comes to 12 + 6 + 60 + 8 + 30
    // + 24 = 140, before the margins.
    double width = symbolSide() + symbolGap + QFontMetricsF(labelFont()).horizontalAdvance(label_);
    if (!trailing_.isEmpty()) width += trailingGap + QFontMetricsF(trailingFont()).horizontalAdvance(trailing_);
    width += 2 * padding(buttonStyle().large);
    return {int(std::ceil(width)) + margins.left() + margins.right(),
            int(bodyHeight(buttonStyle())) + margins.top() + margins.bottom()};
}

QSize SymbolTextButton::minimumSizeHint() const {
    const QSize base = design::ZRButton::minimumSizeHint();
    return {base.width() + int(symbolSide()), base.height()};
}

void SymbolTextButton::paintEvent(QPaintEvent* event) {
    // The body, with no text of its own.
    design::ZRButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    QColor ink;
    switch (buttonStyle().kind) {
        case ZRButtonKind::primary:
            ink = ZRPalette::accentInk();
            break;
        case ZRButtonKind::secondary:
            ink = ZRPalette::textPrimary();
            break;
        case ZRButtonKind::ghost:
            ink = isHovering() ? ZRPalette::textPrimary() : ZRPalette::textSecondary();
            break;
        case ZRButtonKind::destructive:
            ink = ZRPalette::danger();
            break;
    }
    const QRectF body = bodyRect();
    const double pad = padding(buttonStyle().large);
    const QFontMetricsF labelMetrics(labelFont());
    const QFontMetricsF trailingMetrics(trailingFont());
    const double side = symbolSide();
    // What is left for both texts: in a small body 120 wide, 120 - 24 - 12 - 6 = 78. A label of 60
    // with a second text of 30 needs 98, so the second text goes and the label keeps its 60.
    const double room = body.width() - 2 * pad - side - symbolGap;
    double labelWidth = labelMetrics.horizontalAdvance(label_);
    double trailingWidth = trailing_.isEmpty() ? 0 : trailingGap + trailingMetrics.horizontalAdvance(trailing_);
    QString trailing = trailing_;
    if (labelWidth + trailingWidth > room) {
        // The second text gives way first, then the label elides.
        trailing.clear();
        trailingWidth = 0;
        // A body narrower than its paddings, symbol and gap gives a negative room; the label's
        // width then stops at 0.
        labelWidth = std::min(labelWidth, std::max(0.0, room));
    }
    const double total = side + symbolGap + labelWidth + trailingWidth;
    // The group is centred as a whole: 12 + 6 + 60 = 78 in that body starts 60 - 39 = 21 from its
    // left edge.
    double x = body.center().x() - total / 2;
    const QRectF symbolRect(x, body.center().y() - side / 2, side, side);
    if (busy_) {
        design::paintSpinner(painter, symbolRect, ink, spinner_->phase());
    } else {
        design::ZRSymbol::paint(painter, symbolRect, symbol_, ink);
    }
    x += side + symbolGap;
    painter.setPen(ink);
    painter.setFont(labelFont());
    const QString label = labelMetrics.elidedText(label_, Qt::ElideRight, labelWidth + 0.5);
    painter.drawText(QRectF(x, body.top(), labelWidth + 1, body.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    if (!trailing.isEmpty()) {
        x += labelWidth + trailingGap;
        // Multiplied, so a disabled button's second text is fainter still: 0.45 * 0.75 = 0.3375.
        painter.setOpacity(painter.opacity() * 0.75);
        painter.setFont(trailingFont());
        painter.drawText(QRectF(x, body.top(), trailingWidth, body.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         trailing);
    }
}

}  // namespace zr::ui::presets
