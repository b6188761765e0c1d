#include "ui/editor/DropZone.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPen>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <utility>

#include "ui/design/Motion.h"
#include "ui/design/Shadow.h"
#include "ui/design/ZRBrandMark.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/editor/detail/EditorPaint.h"
#include "ui/editor/detail/SymbolLabel.h"
#include "ui/presets/NewPhotoPresetChooser.h"
#include "ui/presets/SymbolTextButton.h"
#include "workspace/WorkspaceModel.h"

namespace zr::ui::editor {

namespace {

using namespace std::chrono_literals;
using design::whiteLevel;
using design::ZRFont;
using design::ZRPalette;

// The blurred accent disc under the brand mark.
class MarkGlow : public QWidget {
public:
    explicit MarkGlow(QWidget* parent) : QWidget(parent) {
        // The disc is 132 pt across; its blur needs room beyond that.
        setFixedSize(132, 132);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new design::ZRBrandMark(92, this), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Blurred by 18 pt inside the disc's own square, so the glow fades within it.
        const QRectF disc = QRectF(rect()).adjusted(18, 18, -18, -18);
        design::paintShadow(painter, disc, disc.width() / 2, design::withOpacity(ZRPalette::accent(), 0.10), 18,
                            QPointF());
    }
};

// A capsule with an accent symbol and a short text.
class FeatureChip : public QWidget {
public:
    FeatureChip(const QString& symbol, const QString& text, QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(11, 7, 11, 7);
        row->setSpacing(7);
        auto* icon =
            new detail::SymbolLabel(symbol, QString(), ZRFont::system(11, QFont::DemiBold), whiteLevel(0.64), this);
        const QRectF square(0, 0, 14, 14);
        icon->setSymbolBrush(QBrush(ZRPalette::accentGradient(square)));
        row->addWidget(icon, 0, Qt::AlignVCenter);
        row->addWidget(
            new detail::SymbolLabel(QString(), text, ZRFont::system(11, QFont::Normal), whiteLevel(0.64), this), 0,
            Qt::AlignVCenter);
        setAccessibleName(text);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        detail::paintCapsule(painter, QRectF(rect()), whiteLevel(1, 0.045), whiteLevel(1, 0.06));
    }
};

QLabel* centredText(const QString& text, const QFont& font, double level, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, whiteLevel(level));
    label->setPalette(palette);
    return label;
}

}  // namespace

DropZone::DropZone(workspace::WorkspaceModel& model, std::function<void()> add, QWidget* parent)
    : QWidget(parent), hover_(new design::ZRMotion(this, 200ms, QEasingCurve(QEasingCurve::OutQuad))),
      addPhotos_(std::move(add)) {
    setAttribute(Qt::WA_Hover);
    setMaximumWidth(780);
    connect(hover_, &design::ZRMotion::changed, this, qOverload<>(&QWidget::update));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(44, 40, 44, 40);
    column->setSpacing(24);
    column->addWidget(new MarkGlow(this), 0, Qt::AlignHCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(10);
    texts->addWidget(centredText(tr("Перетащите портреты — остальное сделает Zorvika"),
                                 ZRFont::system(23, QFont::DemiBold), 0.925, this));
    texts->addWidget(centredText(tr("Фото, папки и целые съёмки: JPEG, HEIC, TIFF 16 бит, PSD и RAW"),
                                 ZRFont::system(13.5, QFont::Normal), 0.64, this));
    column->addLayout(texts);

    auto* actions = new QVBoxLayout;
    actions->setSpacing(14);
    add_ = new presets::SymbolTextButton(QStringLiteral("plus"), tr("Выбрать фото или папку"),
                                         {design::ZRButtonKind::primary, true, false}, this);
    const QMargins room = design::ZRButton::shadowMargins(add_->buttonStyle());
    add_->setMinimumWidth(std::max(add_->sizeHint().width(), 220 + room.left() + room.right()));
    connect(add_, &QAbstractButton::clicked, this, [this] {
        if (addPhotos_) addPhotos_();
    });
    actions->addWidget(add_, 0, Qt::AlignHCenter);
    chooser_ = new presets::NewPhotoPresetChooser(model, presets::NewPhotoPresetChooser::Style::chip, this);
    actions->addWidget(chooser_, 0, Qt::AlignHCenter);
    column->addLayout(actions);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(10);
    chips->addStretch(1);
    chips->addWidget(new FeatureChip(QStringLiteral("wand.and.stars"), tr("«Авто» подбирает всё под лицо"), this));
    chips->addWidget(new FeatureChip(QStringLiteral("circle.grid.3x3"), tr("Поры и текстура сохраняются"), this));
    chips->addWidget(new FeatureChip(QStringLiteral("bolt.fill"), tr("Около секунды на фото"), this));
    chips->addStretch(1);
    column->addLayout(chips);
}

void DropZone::setPhase(double phase) {
    if (phase == phase_) return;
    phase_ = phase;
    update(borderRegion());
}

double DropZone::hoverProgress() const { return hover_->value(); }

bool DropZone::isAnimating() const { return dashes_ != nullptr && dashes_->state() == QAbstractAnimation::Running; }

QRegion DropZone::borderRegion() const {
    // The ring the dashes cover, with a pixel to spare for antialiasing.
    const QRect outer = rect();
    const int inset = int(lineWidth) + 2;
    return QRegion(outer)
        .subtracted(QRegion(outer.adjusted(inset + int(radius), inset, -inset - int(radius), -inset)))
        .subtracted(QRegion(outer.adjusted(inset, inset + int(radius), -inset, -inset - int(radius))));
}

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
    phase_ = 0;
    if (design::animationFactor() <= 0) return;
    if (dashes_ == nullptr) {
        dashes_ = new QVariantAnimation(this);
        dashes_->setStartValue(0.0);
        dashes_->setEndValue(1.0);
        dashes_->setEasingCurve(QEasingCurve::Linear);
        dashes_->setLoopCount(-1);
        connect(dashes_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { setPhase(value.toDouble()); });
    }
    dashes_->setDuration(std::max(1, int(double(dashPeriod.count()) * design::animationFactor())));
    dashes_->start();
}

void DropZone::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (dashes_ != nullptr) dashes_->stop();
}

void DropZone::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double hover = hover_->value();
    const QRectF shape(rect());
    detail::paintRounded(painter, shape, radius, whiteLevel(0.124, 0.55 + 0.25 * hover), Qt::NoBrush);
    // The dashed line lies inside the edge: its middle is half a line in.
    const QRectF line = shape.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    QPen pen(QBrush(ZRPalette::accentGradient(shape)), lineWidth, Qt::CustomDashLine, Qt::FlatCap);
    pen.setDashPattern({dashLength / lineWidth, gapLength / lineWidth});
    pen.setDashOffset(-phase_ * dashTravel / lineWidth);
    painter.setOpacity(0.5 + 0.4 * hover);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(line, radius - lineWidth / 2, radius - lineWidth / 2);
}

}  // namespace zr::ui::editor
