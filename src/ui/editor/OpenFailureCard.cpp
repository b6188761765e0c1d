/*
 * Builds a card from its own copy of one failure record and passes button clicks on as signals.
 * The contents are set once, in the constructor, so another failure needs another card. The width
 * comes from the widest text line and the button row, and the layout then gives the height for
 * that width. The layout margins, cardRect() and sizeHint() all take the same shadowRoom() into
 * account, which keeps the painted body aligned with the contents.
 */
#include "ui/editor/OpenFailureCard.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/design/Accessibility.h"
#include "ui/design/CardBody.h"
#include "ui/design/Metrics.h"
#include "ui/design/TextStyle.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbolTile.h"
#include "ui/editor/detail/MiddleElidedText.h"
#include "ui/design/ZRSymbolButton.h"

namespace zr::ui::editor {

namespace {

using design::ZRButtonKind;
using design::ZRFont;
using design::ZRPalette;

constexpr int paddingX = 28;
constexpr int paddingY = 24;

QLabel* wrappingLabel(const std::string& text, const design::TextStyle& style, QWidget* parent) {
    auto* label = design::styledLabel(QString::fromStdString(text), style, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

}  // namespace

// The room follows the shadow set in paintEvent(), blur 24 shifted down by 10: 24 at the sides, 24
// - 10 = 14 above and 24 + 10 = 34 below. Change these together, or the shadow is cut at the
// widget's edge.
QMargins OpenFailureCard::shadowRoom() { return {24, 14, 24, 34}; }

OpenFailureCard::OpenFailureCard(const workspace::OpenFailure& failure, QWidget* parent)
    : QWidget(parent), failure_(failure) {
    // One group named by its title; spoken once shown (see showEvent).
    design::setAccessibleRole(this, QAccessible::Grouping);
    const QMargins room = shadowRoom();
    auto* column = new QVBoxLayout(this);
    // The contents keep clear of both the shadow and the card's own padding, for example 24 + 28 =
    // 52 on the left and 34 + 24 = 58 at the bottom.
    column->setContentsMargins(room.left() + paddingX, room.top() + paddingY, room.right() + paddingX,
                               room.bottom() + paddingY);
    column->setSpacing(design::Space::pt16);

    // An amber disc; 30 pt type draws a symbol about 26 pt tall. Decoration, hidden from screen readers.
    icon_ = new design::ZRSymbolTile(iconSymbol(),
                                     {60, 30, design::withOpacity(ZRPalette::warning(), 0.12), 26, ZRPalette::warning()},
                                     this);
    column->addWidget(icon_, 0, Qt::AlignHCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(design::Space::pt7);
    title_ =
        new detail::MiddleElidedText(QString::fromStdString(failure_.title), design::TextStyle::cardTitle(), 2, this);
    texts->addWidget(title_);
    reason_ = wrappingLabel(failure_.reason, design::TextStyle::explanation(), this);
    texts->addWidget(reason_);
    advice_ = wrappingLabel(failure_.advice, design::TextStyle::note(), this);
    // A hidden label takes neither height nor spacing in the layout, so a failure without advice
    // leaves no gap under the reason.
    advice_->setVisible(!failure_.advice.empty());
    texts->addWidget(advice_);
    column->addLayout(texts);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(design::Space::pt8);
    buttons->addStretch(1);
    retry_ = new design::ZRSymbolButton(QStringLiteral("arrow.clockwise"), tr("Повторить"),
                                        {ZRButtonKind::primary, false, false}, this);
    connect(retry_, &QAbstractButton::clicked, this, &OpenFailureCard::retryRequested);
    buttons->addWidget(retry_);
    // Goes by the state recorded with the failure; the disk is not checked here. Otherwise reveal_
    // stays null, which sizeHint() and callers of revealButton() must allow for.
    if (failure_.fileExists) {
        reveal_ =
            new design::ZRButton(tr("Показать в файловом менеджере"), {ZRButtonKind::secondary, false, false}, this);
        connect(reveal_, &QAbstractButton::clicked, this, &OpenFailureCard::revealRequested);
        buttons->addWidget(reveal_);
    }
    remove_ = new design::ZRButton(tr("Убрать из списка"), {ZRButtonKind::secondary, false, false}, this);
    connect(remove_, &QAbstractButton::clicked, this, &OpenFailureCard::removeRequested);
    buttons->addWidget(remove_);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // Set once here and read back by showEvent() as the spoken notice, so what is announced
    // matches what a screen reader finds on the card.
    setAccessibleName(QString::fromStdString(failure_.title));
    QString description = QString::fromStdString(failure_.reason);
    if (!failure_.advice.empty()) description += QStringLiteral(" ") + QString::fromStdString(failure_.advice);
    setAccessibleDescription(description);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The labels wrap, so a narrower card needs more height; this tells the parent layout to ask
    // for it.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void OpenFailureCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as a minimized window being
    // restored, and must not repeat the announcement.
    if (event->spontaneous()) return;
    // Spoken whatever has focus, a moment after it shows: it comes with a burst of changes (the
    // photo stepped to, the tools following it) during which a screen reader drops what appears.
    QTimer::singleShot(spokenAfter, this, [this] {
        // The timer is tied to the card, so it does not fire once the card is destroyed; this
        // check covers a card that was only hidden during the wait.
        if (isVisible()) design::speakNotice(this, accessibleName() + QStringLiteral(". ") + accessibleDescription());
    });
}

QString OpenFailureCard::iconSymbol() const {
    return failure_.fileExists ? QStringLiteral("exclamationmark.triangle.fill")
                               : QStringLiteral("questionmark.folder.fill");
}

QRect OpenFailureCard::cardRect() const { return rect().marginsRemoved(shadowRoom()); }

QSize OpenFailureCard::sizeHint() const {
    const QMargins room = shadowRoom();
    int natural = 0;
    for (const QWidget* line : std::initializer_list<const QWidget*>{title_, reason_, advice_})
        natural = std::max(natural, line->sizeHint().width());
    // The buttons at their natural widths, 8 pt apart.
    int row = -8;
    // Starting at -8 cancels the one gap too many: three buttons 100 wide give -8 + 3 * 108 = 316,
    // which is 300 plus two gaps.
    for (const QWidget* button : std::initializer_list<const QWidget*>{retry_, reveal_, remove_})
        if (button != nullptr) row += button->sizeHint().width() + 8;
    // Wider than the usual limit only when the buttons need it: their labels are never cut.
    const int widest = std::max(maximumWidth, row + 2 * paddingX);
    // With a row of 316 and text 300 wide, 316 + 56 = 372 is raised to 380. Text 700 wide is held
    // to 500 and has to wrap, while a row of 500 widens the card to 556. The upper limit is at
    // least maximumWidth, so the clamp's bounds stay in order.
    const int card = std::clamp(std::max(natural, row) + 2 * paddingX, minimumWidth, widest);
    const int width = card + room.left() + room.right();
    return {width, heightForWidth(width)};
}

// The layout's margins already contain the shadow room, so both the width taken and the height
// returned are those of the whole widget, not of the card.
int OpenFailureCard::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

void OpenFailureCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    design::CardBody body;
    body.radius = design::Radius::pt18;
    body.shadow = ZRPalette::shadow();
    body.shadowBlur = 24;
    body.shadowOffset = QPointF(0, 10);
    body.fill = ZRPalette::raised();
    body.edge = ZRPalette::border();
    design::paintCardBody(painter, card, body);
}

}  // namespace zr::ui::editor
