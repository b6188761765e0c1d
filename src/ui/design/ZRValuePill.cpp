/*
 * Paints a value as text in a rounded box and swaps in a child line edit while a number is typed.
 * A left press leads to `beginTyping`, which notes where focus was, fills the field and shows it;
 * Return, Escape, loss of focus or disabling all lead to `endTyping`, which hides the field,
 * signals the draft if it is kept and returns the focus. The `editing_` flag guards both ends, so
 * a repeated start or end does nothing. Hover and live colours run separately, through two eases
 * that repaint the pill on each change.
 */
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
#include "ui/design/Motion.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::design {
namespace {

using namespace std::chrono_literals;

QFont pillFont(bool large) { return large ? ZRFont::valueLarge() : ZRFont::value(); }

constexpr std::chrono::milliseconds pillColourTime = 120ms;

}  // namespace

ZRValuePill::ZRValuePill(QWidget* parent)
    : QWidget(parent), field_(new QLineEdit(this)),
      liveEase_(new ZRMotion(this, pillColourTime, QEasingCurve(QEasingCurve::OutQuad))),
      hoverEase_(new ZRMotion(this, pillColourTime, QEasingCurve(QEasingCurve::OutQuad))) {
    connect(liveEase_, &ZRMotion::changed, this, qOverload<>(&QWidget::update));
    connect(hoverEase_, &ZRMotion::changed, this, qOverload<>(&QWidget::update));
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
    // The pill carries the font as well as the field, because the text is measured and drawn with
    // the pill's own `font()`.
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
    liveEase_->moveTo(live ? 1 : 0);
}

double ZRValuePill::liveLevel() const { return liveEase_->value(); }

double ZRValuePill::hoverLevel() const { return hoverEase_->value(); }

void ZRValuePill::setHovering(bool hovering) {
    // The pointer's presence is kept even while the pill is disabled, so that `changeEvent` can
    // bring the hover colours back on enabling without a new enter event.
    hovering_ = hovering;
    // The hover colours are for an enabled pill only.
    hoverEase_->moveTo(hovering_ && isEnabled() ? 1 : 0);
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
    // The width kept from `setText` was measured in the old font, and `sizeHint` relies on it, so
    // it is measured again before the layout is told.
    textWidth_ = QFontMetricsF(font()).horizontalAdvance(text_);
    updateGeometry();
    update();
}

QSize ZRValuePill::sizeHint() const {
    const double minimum = large_ ? 40 : 36;
    // The 14 covers the 7 left free on each side in `paintEvent`. A small pill with text 30.2 wide
    // asks for 31 + 14 = 45, while text 12 wide gives 26 and falls back to the minimum of 36.
    const double width = std::max(minimum, std::ceil(textWidth_) + 14);
    return QSize(static_cast<int>(width), large_ ? 21 : 19);
}

// Filters character by character and checks no number syntax: "+12 %" gives "+12", and a text
// without allowed characters gives an empty draft. The typographic minus U+2212 is kept as it is,
// so whoever reads the committed text has to accept it.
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
    // After a click the pill itself already holds the focus, and going back to it would be no
    // return at all; the widget that had focus before the press is taken instead.
    rememberFocus(focus == this ? focusBefore_.data() : focus);
    field_->setText(startingDraft(text_));
    editing_ = true;
    field_->setGeometry(rect());
    field_->show();
    update();
    // Focus moves to the field only once control is back in the event loop, after the press that
    // started typing. Typing may have ended by then, hence the second look at `editing_`; the
    // field as context drops the call if it is destroyed first.
    QTimer::singleShot(0, field_, [field = QPointer<QLineEdit>(field_), this] {
        if (field && editing_) {
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
        }
    });
}

void ZRValuePill::endTyping(bool commit) {
    if (!editing_) return;
    // Cleared before the field is hidden: hiding a focused field sends it FocusOut, which comes
    // back here through `eventFilter` as a commit. With the flag already down that inner call
    // returns at once, so Escape stays a discard and Return commits once.
    editing_ = false;
    const QString draft = field_->text();
    field_->hide();
    update();
    if (commit) emit committed(draft);
    restoreRememberedFocus();
}

bool ZRValuePill::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            endTyping(false);
            // Escape is consumed here, so it ends the typing without also reaching the widgets
            // around, such as a dialog that would close on it.
            return true;
        }
        if (event->type() == QEvent::FocusOut) endTyping(true);
    }
    return QWidget::eventFilter(watched, event);
}

void ZRValuePill::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // Disabling in the middle of typing discards the draft.
        if (!isEnabled() && editing_) endTyping(false);
        // Aims the hover ease again, since its target depends on being enabled too.
        setHovering(hovering_);
    }
    QWidget::changeEvent(event);
}

void ZRValuePill::resizeEvent(QResizeEvent*) { field_->setGeometry(rect()); }

void ZRValuePill::enterEvent(QEnterEvent*) { setHovering(true); }

void ZRValuePill::leaveEvent(QEvent*) { setHovering(false); }

void ZRValuePill::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled() || !isInteractive(this)) {
        // An ignored press goes on to the parent widget.
        event->ignore();
        return;
    }
    beginTyping();
}

void ZRValuePill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.42);
    const QRectF box = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, 5.5, 5.5);
    // Rest, then hover, then live over both, each as far as its ease has come.
    const double hover = hoverEase_->value();
    const double live = liveEase_->value();
    QColor fill = blended(blended(ZRPalette::fieldFill(), ZRPalette::fieldFillHover(), hover),
                          withOpacity(ZRPalette::accent(), 0.16), live);
    QColor edge = blended(blended(ZRPalette::hairline(), ZRPalette::border(), hover),
                          withOpacity(ZRPalette::accent(), 0.40), live);
    if (editing_) {
        fill = whiteLevel(0, 0.35);
        edge = withOpacity(ZRPalette::accent(), 0.75);
    }
    painter.fillPath(shape, fill);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(Qt::NoBrush);
    // The half-point inset keeps the 1-wide line inside the box, and the radius shrinks by the
    // same half, from 5.5 to 5.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    // While typing, the field over the pill draws the text.
    if (editing_) return;
    painter.setFont(font());
    painter.setPen(
        blended(modified_ ? ZRPalette::textPrimary() : ZRPalette::textSecondary(), ZRPalette::accentLight(), live));
    const QRectF inner = box.adjusted(7, 0, -7, 0);
    painter.drawText(inner, Qt::AlignCenter,
                     fontMetrics().elidedText(text_, Qt::ElideRight, static_cast<int>(inner.width())));
}

}  // namespace zr::ui::design
