#include "ui/feedback/FeedbackBanner.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>
#include <utility>

#include "feedback/FeedbackCenter.h"
#include "ui/design/Motion.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRIconButton.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"

namespace zr::ui::feedback {

namespace {

using design::whiteLevel;
using design::ZRButton;
using design::ZRButtonKind;
using design::ZRPalette;

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

}  // namespace

FeedbackBanner::FeedbackBanner(zr::feedback::FeedbackCenter& centre, std::function<bool()> inEditor, QWidget* parent)
    : QWidget(parent), centre_(centre), inEditor_(std::move(inEditor)) {
    setAccessibleName(tr("Помогите нам улучшить продукт"));
    setFixedHeight(bannerHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(10);
    icon_ = new QLabel(this);
    const int side = 16;
    icon_->setPixmap(design::ZRSymbol::pixmap(QStringLiteral("bubble.left.and.text.bubble.right.fill"), side,
                                              ZRPalette::accentGradient(QRectF(0, 0, side, side)),
                                              devicePixelRatioF()));
    row->addWidget(icon_);
    text_ = new QLabel(this);
    text_->setFont(design::ZRFont::system(12, QFont::Normal));
    QPalette palette = text_->palette();
    palette.setColor(QPalette::WindowText, whiteLevel(0.925));
    text_->setPalette(palette);
    text_->setMinimumWidth(0);
    text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text_->setAccessibleName(message());
    text_->installEventFilter(this);
    row->addWidget(text_, 1);
    row->addSpacing(8);
    later_ = new ZRButton(tr("Позже"), {ZRButtonKind::ghost}, this);
    give_ = new ZRButton(tr("Оставить отзыв"), {ZRButtonKind::primary}, this);
    close_ = new design::ZRIconButton(QStringLiteral("xmark"), tr("Закрыть"), false, 26, this);
    row->addWidget(later_);
    row->addWidget(give_);
    row->addWidget(close_);

    connect(later_, &QAbstractButton::clicked, this, [this] { centre_.snoozeLater(); });
    connect(close_, &QAbstractButton::clicked, this, [this] { centre_.closeBanner(); });
    connect(give_, &QAbstractButton::clicked, this, [this] { centre_.open(false); });
    connect(&centre_, &zr::feedback::FeedbackCenter::showBannerChanged, this, &FeedbackBanner::refresh);

    reveal_ = new QVariantAnimation(this);
    reveal_->setStartValue(0.0);
    reveal_->setEndValue(1.0);
    reveal_->setEasingCurve(QEasingCurve::OutCubic);
    connect(reveal_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shown_ = value.toDouble();
        setFixedHeight(static_cast<int>(std::lround(bannerHeight * shown_)));
        if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect())) fade->setOpacity(shown_);
    });
    connect(reveal_, &QVariantAnimation::finished, this, [this] {
        shown_ = 1;
        setFixedHeight(bannerHeight);
        setGraphicsEffect(nullptr);
    });
    setVisible(false);
    refresh();
}

QString FeedbackBanner::message() { return tr("Помогите нам улучшить Zorvika Davurod AI — это займёт минуту"); }

void FeedbackBanner::refresh() {
    const bool wanted = centre_.showBanner() && (!inEditor_ || inEditor_());
    if (wanted == isVisible() && wanted == !isHidden()) return;
    if (!wanted) {
        reveal_->stop();
        setGraphicsEffect(nullptr);
        setVisible(false);
        return;
    }
    setVisible(true);
    const int duration = static_cast<int>(std::lround(220 * design::animationFactor()));
    if (duration <= 0) {
        shown_ = 1;
        setFixedHeight(bannerHeight);
        return;
    }
    auto* fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(0);
    setGraphicsEffect(fade);
    setFixedHeight(0);
    reveal_->setDuration(duration);
    reveal_->start();
}

QString FeedbackBanner::shownMessage() const { return text_->text(); }

void FeedbackBanner::elide() {
    const QFontMetrics metrics(text_->font());
    text_->setText(metrics.elidedText(message(), Qt::ElideRight, std::max(0, text_->width())));
}

bool FeedbackBanner::eventFilter(QObject* watched, QEvent* event) {
    if (watched == text_ && event->type() == QEvent::Resize) elide();
    return QWidget::eventFilter(watched, event);
}

void FeedbackBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient wash(QPointF(0, 0), QPointF(width(), 0));
    wash.setColorAt(0, withOpacity(ZRPalette::accent(), 0.14));
    wash.setColorAt(1, withOpacity(ZRPalette::info(), 0.08));
    painter.fillRect(rect(), wash);
}

}  // namespace zr::ui::feedback
