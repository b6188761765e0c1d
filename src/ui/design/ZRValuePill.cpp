#include "ui/design/ZRValuePill.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include "ui/design/FocusMemory.h"
#include "ui/design/InteractiveKey.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::design {
namespace {

QFont pillFont(bool large) { return large ? ZRFont::valueLarge() : ZRFont::value(); }

}  // namespace

ZRValuePill::ZRValuePill(QWidget* parent) : QWidget(parent), field_(new QLineEdit(this)) {
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(tr("Щёлкните, чтобы ввести точное число"));
    setCursor(Qt::IBeamCursor);
    // Qt gives focus on a press to the first widget up the tree that takes clicks (a scroll area
    // around, if not the pill), before the pill sees the press; what had it then is remembered.
    setFocusPolicy(Qt::ClickFocus);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (now == this) focusBefore_ = old;
    });
    field_->setFrame(false);
    field_->setAlignment(Qt::AlignCenter);
    field_->setTextMargins(3, 0, 3, 0);
    setFont(pillFont(large_));
    field_->setFont(pillFont(large_));
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, ZRPalette::textPrimary());
    field_->setPalette(palette);
    field_->hide();
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::returnPressed, this, [this] { endTyping(true); });
}

void ZRValuePill::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    textWidth_ = QFontMetricsF(font()).horizontalAdvance(text_);
    update();
}

void ZRValuePill::setLive(bool live) {
    if (live == live_) return;
    live_ = live;
    update();
}

void ZRValuePill::setModified(bool modified) {
    if (modified == modified_) return;
    modified_ = modified;
    update();
}

void ZRValuePill::setLarge(bool large) {
    if (large == large_) return;
    large_ = large;
    setFont(pillFont(large_));
    field_->setFont(pillFont(large_));
    textWidth_ = QFontMetricsF(font()).horizontalAdvance(text_);
    updateGeometry();
    update();
}

QSize ZRValuePill::sizeHint() const {
    const double minimum = large_ ? 40 : 36;
    const double width = std::max(minimum, std::ceil(textWidth_) + 14);
    return QSize(static_cast<int>(width), large_ ? 21 : 19);
}

QString ZRValuePill::startingDraft(const QString& text) {
    static const QString allowed = QStringLiteral("0123456789-+.,\u2212");
    QString draft;
    for (const QChar c : text) {
        if (allowed.contains(c)) draft.append(c);
    }
    return draft;
}

void ZRValuePill::beginTyping() {
    if (!isEnabled() || editing_) return;
    QWidget* focus = QApplication::focusWidget();
    rememberFocus(focus == this ? focusBefore_.data() : focus);
    field_->setText(startingDraft(text_));
    editing_ = true;
    field_->setGeometry(rect());
    field_->show();
    update();
    QTimer::singleShot(0, field_, [field = QPointer<QLineEdit>(field_), this] {
        if (field && editing_) {
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
        }
    });
}

void ZRValuePill::endTyping(bool commit) {
    if (!editing_) return;
    editing_ = false;
    const QString draft = field_->text();
    field_->hide();
    update();
    if (commit && commit_) commit_(draft);
    restoreRememberedFocus();
}

bool ZRValuePill::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            endTyping(false);
            return true;
        }
        if (event->type() == QEvent::FocusOut) endTyping(true);
    }
    return QWidget::eventFilter(watched, event);
}

void ZRValuePill::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled() && editing_) endTyping(false);
    QWidget::changeEvent(event);
}

void ZRValuePill::resizeEvent(QResizeEvent*) { field_->setGeometry(rect()); }

void ZRValuePill::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void ZRValuePill::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

void ZRValuePill::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled() || !isInteractive(this)) {
        event->ignore();
        return;
    }
    beginTyping();
}

void ZRValuePill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.42);
    const bool hot = hovering_ && isEnabled();
    const QRectF box = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, 5.5, 5.5);
    QColor fill = ZRPalette::fieldFill();
    QColor edge = ZRPalette::hairline();
    if (editing_) {
        fill = whiteLevel(0, 0.35);
        edge = withOpacity(ZRPalette::accent(), 0.75);
    } else if (live_) {
        fill = withOpacity(ZRPalette::accent(), 0.16);
        edge = withOpacity(ZRPalette::accent(), 0.40);
    } else if (hot) {
        fill = ZRPalette::fieldFillHover();
        edge = ZRPalette::border();
    }
    painter.fillPath(shape, fill);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    if (editing_) return;
    painter.setFont(font());
    painter.setPen(live_ ? ZRPalette::accentLight()
                         : (modified_ ? ZRPalette::textPrimary() : ZRPalette::textSecondary()));
    const QRectF inner = box.adjusted(7, 0, -7, 0);
    painter.drawText(inner, Qt::AlignCenter,
                     fontMetrics().elidedText(text_, Qt::ElideRight, static_cast<int>(inner.width())));
}

}  // namespace zr::ui::design
