/*
 * Lays out the drop area's mark, texts, add button, preset chooser and feature chips, and paints a
 * plate with a moving dashed border behind them. Two animations drive the painting: entering or
 * leaving moves the hover value, which repaints the whole widget, while a loop that runs only
 * while the widget is shown moves the dashes and repaints just the border ring. paintEvent() reads
 * both values, takes the plate from a kept picture and draws the dashes anew. The add button does
 * no work here beyond emitting addRequested.
 */
#include "ui/editor/DropZone.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "ui/design/Metrics.h"
#include "ui/design/TextStyle.h"
#include "ui/design/Motion.h"
#include "ui/design/Shadow.h"
#include "ui/design/ZRBrandMark.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/editor/detail/EditorPaint.h"
#include "ui/editor/detail/SymbolLabel.h"
#include "ui/presets/NewPhotoPresetChooser.h"
#include "ui/design/ZRSymbolButton.h"
#include "workspace/WorkspaceModel.h"

namespace zr::ui::editor {

namespace {

using namespace std::chrono_literals;
using design::ZRFont;
using design::ZRPalette;

// The blurred accent disc under the brand mark. In a short window it gives its height to the
// texts below before they are cut, and the mark goes once it no longer fits.
class MarkGlow : public QWidget {
public:
    // The disc is 132 pt across; its blur needs room beyond that.
    static constexpr int side = 132;

    // The Maximum policy together with a minimum height of 0 lets the layout shrink this widget
    // but never grow it past 132.
    explicit MarkGlow(QWidget* parent) : QWidget(parent), mark_(new design::ZRBrandMark(92, this)) {
        setFixedWidth(side);
        setMaximumHeight(side);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    }
    QSize sizeHint() const override { return {side, side}; }
    QSize minimumSizeHint() const override { return {side, 0}; }

protected:
    // The mark keeps its size and stays centred. Once the height falls below the mark's own, it is
    // hidden whole rather than cut.
    void resizeEvent(QResizeEvent*) override {
        mark_->move((width() - mark_->width()) / 2, (height() - mark_->height()) / 2);
        mark_->setVisible(height() >= mark_->height());
    }
    void paintEvent(QPaintEvent*) override {
        // The glow goes together with the mark, so no disc is left alone in a short window.
        if (mark_->isHidden()) return;
        QPainter painter(this);
        // Blurred by 18 pt inside the disc's own square, so the glow fades within it.
        const double across = std::min(width(), height());
        // The square follows the smaller side. At full size the disc is 132 − 2 · 18 = 96 across;
        // at a height of 100 it is 64.
        const QRectF square((width() - across) / 2, (height() - across) / 2, across, across);
        const QRectF disc = square.adjusted(18, 18, -18, -18);
        design::paintShadow(painter, disc, disc.width() / 2, design::withOpacity(ZRPalette::accent(), 0.10), 18,
                            QPointF());
    }

private:
    design::ZRBrandMark* mark_;
};

// A capsule with an accent symbol and a short text.
class FeatureChip : public QWidget {
public:
    // Symbol and text are two labels because the symbol alone takes the gradient brush; the
    // accessible name goes on the chip as a whole.
    FeatureChip(const QString& symbol, const QString& text, QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(design::Space::pt11, design::Space::pt7, design::Space::pt11, design::Space::pt7);
        row->setSpacing(design::Space::pt7);
        auto* icon = new detail::SymbolLabel(symbol, QString(), design::TextStyle::detailStrong(), this);
        const QRectF square(0, 0, 14, 14);
        icon->setSymbolBrush(QBrush(ZRPalette::accentGradient(square)));
        row->addWidget(icon, 0, Qt::AlignVCenter);
        row->addWidget(new detail::SymbolLabel(QString(), text, design::TextStyle::detail(), this), 0,
                       Qt::AlignVCenter);
        setAccessibleName(text);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        detail::paintCapsule(painter, QRectF(rect()), design::ZRPalette::faintWell(), design::ZRPalette::hairline());
    }
};

QLabel* centredText(const QString& text, const design::TextStyle& style, QWidget* parent) {
    auto* label = design::styledLabel(text, style, parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

}  // namespace

DropZone::DropZone(workspace::WorkspaceModel& model, QWidget* parent)
    : QWidget(parent), hover_(new design::ZRMotion(this, 200ms, QEasingCurve(QEasingCurve::OutQuad))) {
    setAttribute(Qt::WA_Hover);
    setMaximumWidth(780);
    // qOverload picks the update() without arguments. The hover value changes both the plate and
    // the dashes, so here the whole widget has to be repainted.
    connect(hover_, &design::ZRMotion::changed, this, qOverload<>(&QWidget::update));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(design::Space::pt44, design::Space::pt40, design::Space::pt44, design::Space::pt40);
    column->setSpacing(design::Space::pt24);
    column->addWidget(new MarkGlow(this), 0, Qt::AlignHCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(design::Space::pt10);
    texts->addWidget(
        centredText(tr("Перетащите портреты — остальное сделает Zorvika"), design::TextStyle::display(), this));
    texts->addWidget(centredText(tr("Фото, папки и целые съёмки: JPEG, HEIC, TIFF 16 бит, PSD и RAW"),
                                 design::TextStyle::lead(), this));
    column->addLayout(texts);

    auto* actions = new QVBoxLayout;
    actions->setSpacing(design::Space::pt14);
    add_ = new design::ZRSymbolButton(QStringLiteral("plus"), tr("Выбрать фото или папку"),
                                      {design::ZRButtonKind::primary, true, false}, this);
    // The button's width includes the room for its shadow, so that room is added to the 220 meant
    // for the visible part. With 10 on each side the minimum would be 240, unless the text already
    // needs more.
    const QMargins room = design::ZRButton::shadowMargins(add_->buttonStyle());
    add_->setMinimumWidth(std::max(add_->sizeHint().width(), 220 + room.left() + room.right()));
    connect(add_, &QAbstractButton::clicked, this, &DropZone::addRequested);
    actions->addWidget(add_, 0, Qt::AlignHCenter);
    chooser_ = new presets::NewPhotoPresetChooser(model, presets::NewPhotoPresetChooser::Style::chip, this);
    actions->addWidget(chooser_, 0, Qt::AlignHCenter);
    column->addLayout(actions);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(design::Space::pt10);
    // Equal stretches at both ends keep the chips centred.
    chips->addStretch(1);
    chips->addWidget(new FeatureChip(QStringLiteral("wand.and.stars"), tr("«Авто» подбирает всё под лицо"), this));
    chips->addWidget(new FeatureChip(QStringLiteral("circle.grid.3x3"), tr("Поры и текстура сохраняются"), this));
    chips->addWidget(new FeatureChip(QStringLiteral("bolt.fill"), tr("Около секунды на фото"), this));
    chips->addStretch(1);
    column->addLayout(chips);
}

// Called for each change of the loop. It repaints only the ring, so the middle of the widget is
// left alone while the dashes move.
void DropZone::setPhase(double phase) {
    if (phase == phase_) return;
    phase_ = phase;
    update(borderRegion());
}

double DropZone::hoverProgress() const { return hover_->value(); }

// The loop does not exist until the first show with animation on, hence the null check.
bool DropZone::isAnimating() const { return dashes_ != nullptr && dashes_->isRunning(); }

QRegion DropZone::borderRegion() const {
    // The ring the dashes cover, with a pixel to spare for antialiasing.
    const QRect outer = rect();
    // Two crossing rectangles are cut from the full area, which leaves thin strips along the sides
    // and a square at each corner, where the line curves inwards. With a line of 2 and a radius of
    // 20, the strips are 4 wide and the corner squares 24.
    const int inset = int(lineWidth) + 2;
    return QRegion(outer)
        .subtracted(QRegion(outer.adjusted(inset + int(radius), inset, -inset - int(radius), -inset)))
        .subtracted(QRegion(outer.adjusted(inset, inset + int(radius), -inset, -inset - int(radius))));
}

// Repeated calls with the same state return early, so the motion is started only by a real change.
void DropZone::setHovering(bool hovering) {
    if (hovering == hovering_) return;
    hovering_ = hovering;
    hover_->moveTo(hovering ? 1 : 0);
}

void DropZone::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovering(true);
}

void DropZone::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovering(false);
}

void DropZone::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // With animation off the dashes rest at phase 0 and no loop is started. Setting the field
    // directly is enough, as a widget being shown is painted anyway.
    if (design::animationFactor() <= 0) {
        phase_ = 0;
        return;
    }
    // Created on the first animated show and reused after that, so the signal is connected only
    // once.
    if (dashes_ == nullptr) {
        dashes_ = new design::ZRLoop(dashPeriod, this);
        connect(dashes_, &design::ZRLoop::changed, this, [this] { setPhase(dashes_->phase()); });
    }
    dashes_->setRunning(true);
}

void DropZone::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hidden widget needs no moving dashes; the next showEvent() starts the loop again.
    if (dashes_ != nullptr) dashes_->setRunning(false);
}

namespace {

// A point at `distance` along the rounded rectangle's outline, clockwise from the top edge's
// start.
class Outline {
public:
    // The radius is capped at half the shorter side, so the straight parts never get a negative
    // length. The other lengths are computed from r_, which therefore has to stay declared before
    // them.
    Outline(const QRectF& rect, double radius)
        : rect_(rect), r_(std::min(radius, std::min(rect.width(), rect.height()) / 2)), across_(rect.width() - 2 * r_),
          down_(rect.height() - 2 * r_), arc_(M_PI / 2 * r_) {}

    // A rectangle of 100 by 60 with radius 10 has sides of 80 and 40 and quarter arcs of 15.7, so
    // the length is 160 + 80 + 62.8 = 302.8.
    double length() const { return 2 * across_ + 2 * down_ + 4 * arc_; }

    // Whether the stretch from `a` to `b` lies on one straight side.
    bool straight(double a, double b) const {
        // The leading 0 puts the straight sides at odd indices and the arcs at even ones, in the
        // same order that at() walks them. With a top side of 80, the stretch 70 to 78 is
        // straight, but 76 to 84 is not, because it runs into the corner.
        const double sides[] = {0, across_, arc_, down_, arc_, across_, arc_, down_, arc_};
        double begin = 0;
        for (int i = 1; i < 9; ++i) {
            const double end = begin + sides[i];
            if (a >= begin && a < end) return i % 2 == 1 && b <= end;
            begin = end;
        }
        return false;
    }

    QPointF at(double d) const {
        const double x0 = rect_.left(), y0 = rect_.top(), x1 = rect_.right(), y1 = rect_.bottom();
        // Angles are counted counter-clockwise from the right, and y is subtracted because it
        // grows downwards on screen. A falling angle thus moves clockwise: the top-right corner
        // starts at 90°, its topmost point, and after a full arc reaches 0°, its rightmost.
        const auto corner = [&](QPointF centre, double startDegrees, double along) {
            const double t = (startDegrees - along / r_ * 180 / M_PI) * M_PI / 180;
            return QPointF(centre.x() + r_ * std::cos(t), centre.y() - r_ * std::sin(t));
        };
        // Each part is tested in turn and its length taken off d, so d is always measured from the
        // start of the part being tested.
        if (d < across_) return {x0 + r_ + d, y0};
        d -= across_;
        if (d < arc_) return corner({x1 - r_, y0 + r_}, 90, d);
        d -= arc_;
        if (d < down_) return {x1, y0 + r_ + d};
        d -= down_;
        if (d < arc_) return corner({x1 - r_, y1 - r_}, 0, d);
        d -= arc_;
        if (d < across_) return {x1 - r_ - d, y1};
        d -= across_;
        if (d < arc_) return corner({x0 + r_, y1 - r_}, -90, d);
        d -= arc_;
        if (d < down_) return {x0, y1 - r_ - d};
        d -= down_;
        // The last corner takes whatever remains, capped at one arc, so a distance equal to or
        // beyond the whole length ends where the outline began.
        return corner({x0 + r_, y0 + r_}, -180, std::min(d, arc_));
    }

private:
    QRectF rect_;
    double r_;
    double across_;
    double down_;
    double arc_;
};

// The accent gradient's colour at `t` (0 top-leading … 1 bottom-trailing).
QColor accentAt(double t) {
    const auto& stops = ZRPalette::accentStops();
    // Scales t to the gaps between the stops. With three stops, t = 0.75 gives 1.5, which is
    // halfway between the second and the third.
    const double at = std::clamp(t, 0.0, 1.0) * double(stops.size() - 1);
    // The cap keeps i + 1 valid at t = 1, where the last pair is used with a share of 1. It relies
    // on there being at least two stops.
    const auto i = std::min(std::size_t(at), stops.size() - 2);
    const double f = at - double(i);
    return design::blended(stops[i], stops[i + 1], f);
}

}  // namespace

void DropZone::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double hover = hover_->value();
    const QRectF shape(rect());
    // The plate stays a kept picture while its size and hover stay; the dashes move over it.
    plate_.draw(painter, *this, design::PaintKey() << hover, [&](QPainter& plate) {
        // The opacity runs from 0.55 at rest to 0.80 at full hover. That is why hover is in the
        // picture's key; another changing input used here would have to join it, or a stale plate
        // would be shown.
        detail::paintRounded(plate, shape, radius, design::withOpacity(design::ZRPalette::sheet(), 0.55 + 0.25 * hover),
                             Qt::NoBrush);
    });
    // The dashed line lies inside the edge: its middle is half a line in. Each dash takes the
    // accent gradient's colour at its middle (a gradient pen costs five times a plain one), in
    // a few shades, one path each.
    const Outline outline(shape.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2),
                          radius - lineWidth / 2);
    const double length = outline.length();
    const double period = dashLength + gapLength;
    constexpr int shades = 12;
    std::array<QPainterPath, shades> paths;
    const QPointF diagonal(shape.width(), shape.height());
    const double diagonalSquared = QPointF::dotProduct(diagonal, diagonal);
    // Starts up to one period before the outline so that a dash just entering is drawn in part.
    // With dashes of 8, gaps of 6 and an offset of 10, start is −4 and the first dash covers 0 to
    // 4.
    double start = std::fmod(phase_ * dashTravel, period) - period;
    for (; start < length; start += period) {
        const double from = std::max(0.0, start), to = std::min(length, start + dashLength);
        // Skips a dash that lies wholly before the outline's start.
        if (to <= from) continue;
        const QPointF middle = outline.at((from + to) / 2);
        // Projects the dash's middle onto the diagonal: 0 at the top-left corner, 1 at the
        // bottom-right. In a widget of 300 by 100 the top-right corner gets 90000 / 100000 = 0.9.
        const double t = QPointF::dotProduct(middle - shape.topLeft(), diagonal) / diagonalSquared;
        // The clamp matters at the far corner, where t = 1 would give index 12 in an array of 12.
        QPainterPath& path = paths[std::size_t(std::clamp(int(t * shades), 0, shades - 1))];
        path.moveTo(outline.at(from));
        // A dash that touches a corner gets a point every 2 units to follow the curve; on a
        // straight side its two ends are enough.
        if (!outline.straight(from, to))
            for (double d = from + 2; d < to; d += 2) path.lineTo(outline.at(d));
        path.lineTo(outline.at(to));
    }
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < shades; ++i) {
        if (paths[std::size_t(i)].isEmpty()) continue;
        // Each shade takes the colour at the middle of its band, so the first of 12 is sampled at
        // 0.5 / 12, about 0.04.
        QColor ink = accentAt((i + 0.5) / shades);
        ink.setAlphaF(float(0.5 + 0.4 * hover));
        // Flat caps end each dash exactly at its length; square or round ones would reach into the
        // gaps by half the line's width at both ends.
        painter.setPen(QPen(ink, lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPath(paths[std::size_t(i)]);
    }
}

}  // namespace zr::ui::editor
