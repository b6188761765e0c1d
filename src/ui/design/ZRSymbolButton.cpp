/*
 * Draws a symbol, a label and an optional second text over the body painted by the base button,
 * whose own text is left empty. The setters store the content and ask for a new layout only where
 * the width can change. The size hints use the same fonts, gaps and paddings as the painting, so a
 * change to one has to be made in the other. Being busy and being visible together decide whether
 * the spinner turns, and its change signal repaints the button.
 */
#include "ui/design/ZRSymbolButton.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSpinner.h"
#include "ui/design/ZRSymbol.h"

namespace zr::ui::design {
namespace {

constexpr double gapAfterSymbol = 6;
constexpr double trailingGap = 8;
constexpr double inkDisabledOpacity = 0.45;
double sidePadding(bool large) { return large ? 20 : 12; }

}  // namespace

ZRSymbolButton::ZRSymbolButton(const QString& symbol, const QString& label, ZRButtonStyle style, QWidget* parent)
    : ZRButton(QString(), style, parent), symbol_(symbol), label_(label), spinner_(new SpinnerTurn(this)) {
    connect(spinner_, &SpinnerTurn::changed, this, qOverload<>(&QWidget::update));
    describe();
}

// The accessible name is stored, not worked out on request, so this must run after a change to the
// label, the spoken name or the choice between them.
void ZRSymbolButton::describe() { setAccessibleName(showsLabel_ ? label_ : spokenName_); }

void ZRSymbolButton::setSymbol(const QString& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    // No new layout is needed, since any symbol is drawn in the same square.
    update();
}

void ZRSymbolButton::setLabel(const QString& label) {
    if (label == label_) return;
    label_ = label;
    describe();
    updateGeometry();
    update();
}

void ZRSymbolButton::setTrailing(const QString& trailing) {
    if (trailing == trailing_) return;
    trailing_ = trailing;
    updateGeometry();
    update();
}

void ZRSymbolButton::setShowsLabel(bool shows, const QString& spokenName) {
    // Taken before the flag is compared, so a call that leaves the flag alone can still change the
    // name. A call without a name clears the earlier one.
    spokenName_ = spokenName;
    if (shows != showsLabel_) {
        showsLabel_ = shows;
        updateGeometry();
        update();
    }
    describe();
}

void ZRSymbolButton::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    followSpinner();
    update();
}

void ZRSymbolButton::showEvent(QShowEvent* event) {
    ZRButton::showEvent(event);
    // isVisible() is already true when this event arrives, so a button made busy while hidden
    // starts turning here.
    followSpinner();
}

void ZRSymbolButton::hideEvent(QHideEvent* event) {
    ZRButton::hideEvent(event);
    followSpinner();
}

// Turns only while busy and on screen: a hidden button repaints nothing.
void ZRSymbolButton::followSpinner() { spinner_->setRunning(busy_ && isVisible()); }

QFont ZRSymbolButton::labelFont() const { return buttonStyle().large ? ZRFont::headline() : ZRFont::labelEmphasis(); }

QFont ZRSymbolButton::trailingFont() const { return buttonStyle().large ? ZRFont::bodyLarge() : ZRFont::callout(); }

double ZRSymbolButton::symbolSide() const { return buttonStyle().large ? 15 : 12; }

// Takes the form as an argument and leaves showsLabel_ alone, so a caller can measure either form
// without switching the button.
int ZRSymbolButton::widthShowing(bool label) const {
    const ZRButtonStyle style = buttonStyle();
    const QMargins margins = shadowMargins(style);
    double width = symbolSide();
    if (label) {
        width += gapAfterSymbol + QFontMetricsF(labelFont()).horizontalAdvance(label_);
        if (!trailing_.isEmpty()) width += trailingGap + QFontMetricsF(trailingFont()).horizontalAdvance(trailing_);
        // A label 50 points wide with no second text takes 12 + 6 + 50 + 2 * 12 = 92 points in the
        // smaller size, before the margins.
        width += 2 * sidePadding(style.large);
    } else {
        // Replaces the symbol's width instead of adding to it: the body is as wide as it is high.
        width = bodyHeight(style);
    }
    // Rounding down could leave the painting a fraction short of room, and the second text would
    // then be dropped.
    return int(std::ceil(width)) + margins.left() + margins.right();
}

QSize ZRSymbolButton::sizeHint() const {
    const QMargins margins = shadowMargins(buttonStyle());
    return {widthShowing(showsLabel_), int(bodyHeight(buttonStyle())) + margins.top() + margins.bottom()};
}

QSize ZRSymbolButton::minimumSizeHint() const {
    // A symbol alone has nothing to elide, so its preferred size is also its least.
    if (!showsLabel_) return sizeHint();
    const QSize base = ZRButton::minimumSizeHint();
    return {base.width() + int(symbolSide()), base.height()};
}

void ZRSymbolButton::paintEvent(QPaintEvent* event) {
    // The body, with no text of its own.
    ZRButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : inkDisabledOpacity);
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
    const double pad = sidePadding(buttonStyle().large);
    const QFontMetricsF labelMetrics(labelFont());
    const QFontMetricsF trailingMetrics(trailingFont());
    const double side = symbolSide();
    const QString shownLabel = showsLabel_ ? label_ : QString();
    // What the texts may share: a body 120 wide in the smaller size leaves 120 - 24 - 12 - 6 = 78.
    const double room = body.width() - 2 * pad - side - gapAfterSymbol;
    double labelWidth = labelMetrics.horizontalAdvance(shownLabel);
    double trailingWidth =
        trailing_.isEmpty() || !showsLabel_ ? 0 : trailingGap + trailingMetrics.horizontalAdvance(trailing_);
    QString trailing = showsLabel_ ? trailing_ : QString();
    if (labelWidth + trailingWidth > room) {
        // The second text gives way first, then the label elides.
        trailing.clear();
        trailingWidth = 0;
        // The room is negative when the body is narrower than the paddings, symbol and gap, so it
        // is held at 0 before it limits the label.
        labelWidth = std::min(labelWidth, std::max(0.0, room));
    }
    // Symbol and texts are centred as one group. With a 50 point label the group is 12 + 6 + 50 =
    // 68 wide and starts 34 left of the body's centre.
    const double total = side + (showsLabel_ ? gapAfterSymbol + labelWidth + trailingWidth : 0);
    double x = body.center().x() - total / 2;
    const QRectF symbolRect(x, body.center().y() - side / 2, side, side);
    // The spinner gets the symbol's own rectangle, so the texts do not shift when the button
    // becomes busy.
    if (busy_) {
        paintSpinner(painter, symbolRect, ink, spinner_->phase());
    } else {
        ZRSymbol::paint(painter, symbolRect, symbol_, ink);
    }
    if (!showsLabel_) return;
    x += side + gapAfterSymbol;
    painter.setPen(ink);
    painter.setFont(labelFont());
    // The half point of slack keeps a rounding difference from eliding a label that just fits.
    const QString label = labelMetrics.elidedText(shownLabel, Qt::ElideRight, labelWidth + 0.5);
    painter.drawText(QRectF(x, body.top(), labelWidth + 1, body.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    if (!trailing.isEmpty()) {
        x += labelWidth + trailingGap;
        // Multiplied into the present opacity so that the disabled dimming still counts: 0.45 *
        // 0.75 is about 0.34.
        painter.setOpacity(painter.opacity() * 0.75);
        painter.setFont(trailingFont());
        painter.drawText(QRectF(x, body.top(), trailingWidth, body.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         trailing);
    }
}

}  // namespace zr::ui::design
