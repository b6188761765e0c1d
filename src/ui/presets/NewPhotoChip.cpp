/*
 * Draws and runs a capsule-shaped button holding a star, a fixed label, a preset name and a
 * chevron. Both size hints and the painter add up the same constants and font metrics, so the
 * widths the layout reserves match what is drawn. Hovering drives an animated value that blends
 * the fill, while an open state overrides it with the fully lit fill and an accent border. Clicks
 * come from QAbstractButton; the owner supplies the name and the open state.
 */
#include "ui/presets/NewPhotoChip.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/design/FocusRing.h"
#include "ui/design/Motion.h"
#include "ui/design/StrokeInside.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"

namespace zr::ui::presets {
namespace {

using design::ZRPalette;

// Horizontal budget: 12 + 9.5 + 6 + label + 6 + name + 6 + 8.5 + 12, which is 60 plus the two
// texts. sizeHint, minimumSizeHint and paintEvent each spell out this sum, so a new gap or icon
// has to go into all three.
constexpr double padding = 12;
constexpr double spacing = 6;
constexpr double star = 9.5;
constexpr double chevron = 8.5;

QFont labelFont() { return design::ZRFont::callout(); }
QFont nameFont() { return design::ZRFont::calloutEmphasis(); }

}  // namespace

NewPhotoChip::NewPhotoChip(const QString& name, QWidget* parent)
    : QAbstractButton(parent), name_(name),
      hover_(new design::ZRMotion(this, std::chrono::milliseconds(150), QEasingCurve::OutCubic)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    design::FocusRingFrame::attach(this, 8);
    setAccessibleName(label() + QLatin1Char(' ') + name_);
    // The animation repaints the chip through this connection, which is why setHovering needs no
    // update() of its own.
    connect(hover_, &design::ZRMotion::changed, this, qOverload<>(&QWidget::update));
}

QString NewPhotoChip::label() const { return tr("Новые фото:"); }

// The name feeds the accessible name, the size hint and the picture, so all three are renewed
// here. An equal name returns early and costs no layout pass.
void NewPhotoChip::setName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    setAccessibleName(label() + QLatin1Char(' ') + name_);
    updateGeometry();
    update();
}

void NewPhotoChip::setOpen(bool open) {
    if (open == open_) return;
    open_ = open;
    update();
}

void NewPhotoChip::setHovering(bool hovering) {
    if (hovering == hovering_) return;
    hovering_ = hovering;
    hover_->moveTo(hovering ? 1 : 0);
}

void NewPhotoChip::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void NewPhotoChip::leaveEvent(QEvent* event) {
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

// The accessible name is stored text and has to be rebuilt in the new language; the painted label
// is fetched through tr() on each paint.
void NewPhotoChip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) setAccessibleName(label() + QLatin1Char(' ') + name_);
    QAbstractButton::changeEvent(event);
}

QSize NewPhotoChip::sizeHint() const {
    const double width = padding + star + spacing + QFontMetricsF(labelFont()).horizontalAdvance(label()) + spacing +
                         QFontMetricsF(nameFont()).horizontalAdvance(name_) + spacing + chevron + padding;
    // Rounded up, so that at this width the name still has its full advance and is not elided.
    return {int(std::ceil(width)), chipHeight};
}

// Same sum with the name cut down to an ellipsis: a narrow layout may shorten the name but not the
// label.
QSize NewPhotoChip::minimumSizeHint() const {
    const double width = padding + star + spacing + QFontMetricsF(labelFont()).horizontalAdvance(label()) + spacing +
                         QFontMetricsF(nameFont()).horizontalAdvance(QStringLiteral("…")) + spacing + chevron + padding;
    return {int(std::ceil(width)), chipHeight};
}

void NewPhotoChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The capsule keeps its 28 pixel height and is centred if the widget is taller.
    const QRectF body(0, (height() - chipHeight) / 2.0, width(), chipHeight);
    const double r = chipHeight / 2.0;
    QPainterPath capsule;
    capsule.addRoundedRect(body, r, r);
    // While open the blend is held at 1, so the chip stays lit after the pointer leaves it.
    const QColor fill =
        design::blended(design::ZRPalette::chipFill(), design::ZRPalette::chipFillLit(), open_ ? 1.0 : hover_->value());
    painter.fillPath(capsule, fill);
    design::strokeInside(painter, body, r,
                         QPen(open_ ? design::withOpacity(ZRPalette::accent(), 0.55) : design::ZRPalette::border(), 1));

    double x = padding;
    const double middle = body.center().y();
    design::ZRSymbol::paint(painter, QRectF(x, middle - star / 2, star, star), QStringLiteral("star.fill"),
                            ZRPalette::warning());
    x += star + spacing;
    const QFontMetricsF labelMetrics(labelFont());
    painter.setFont(labelFont());
    painter.setPen(ZRPalette::textSecondary());
    const double labelWidth = labelMetrics.horizontalAdvance(label());
    painter.drawText(QRectF(x, body.top(), labelWidth + 1, chipHeight), Qt::AlignLeft | Qt::AlignVCenter, label());
    x += labelWidth + spacing;
    // What is left for the name once the chevron, its gap and the right padding are set aside.
    // Here x is 33.5 plus the label width, so the room is width - 60 - label; the clamp keeps it
    // from going negative in a very narrow widget.
    const double room = std::max(0.0, width() - padding - chevron - spacing - x);
    const QString name = QFontMetricsF(nameFont()).elidedText(name_, Qt::ElideRight, room);
    painter.setFont(nameFont());
    painter.setPen(ZRPalette::textPrimary());
    const double nameWidth = QFontMetricsF(nameFont()).horizontalAdvance(name);
    painter.drawText(QRectF(x, body.top(), nameWidth + 1, chipHeight), Qt::AlignLeft | Qt::AlignVCenter, name);
    // The chevron follows the drawn, possibly elided name rather than the right edge, so surplus
    // width stays empty behind it.
    x += nameWidth + spacing;
    design::ZRSymbol::paint(painter, QRectF(x, middle - chevron / 2, chevron, chevron), QStringLiteral("chevron.down"),
                            ZRPalette::textTertiary());
}

}  // namespace zr::ui::presets
