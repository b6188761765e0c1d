/*
 * Builds a card listing what is new and what changed, and lets a shared WhatsNewState decide
 * whether it shows. The constructor translates the texts once and lays out a row for each. The
 * close button only stores the version in the state; the state's signal then brings refresh(),
 * which hides, fades out or brings back the card according to isWanted(). Other cards connected to
 * the same state follow by the same route.
 */
#include "ui/updates/WhatsNewCard.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <chrono>
#include <utility>

#include "ui/design/CardBody.h"
#include "ui/design/Metrics.h"
#include "ui/design/ZREyebrow.h"
#include "ui/design/ZRFade.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRIconButton.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"
#include "ui/updates/WhatsNewState.h"

namespace zr::ui::updates {

namespace {

using design::ZRFont;
using design::ZRPalette;

// A symbol before a text that wraps onto as many lines as it needs.
QWidget* labelRow(const QString& symbol, const QColor& tint, const QString& text, const QFont& font,
                  const QColor& color, QWidget* parent) {
    // The icon side follows the font: a font height of 15 gives a 13 pixel symbol, centred in a
    // label 15 high. With the top alignment below, the symbol stays beside the first line when the
    // text wraps.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(design::Space::pt6);
    auto* icon = new QLabel(row);
    const int side = QFontMetrics(font).height() - 2;
    // The pixmap is rendered for the parent's pixel ratio, so it stays sharp on a scaled screen.
    const qreal ratio = parent->devicePixelRatioF();
    icon->setPixmap(design::ZRSymbol::pixmap(symbol, side, tint, ratio));
    icon->setFixedSize(side, QFontMetrics(font).height());
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* label = new QLabel(text, row);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // The text takes the remaining width, which the word wrap needs to decide where lines break.
    layout->addWidget(label, 1);
    return row;
}

}  // namespace

// Uses the built-in sections; the other constructor accepts any list, including an empty one,
// which leaves the card unwanted.
WhatsNewCard::WhatsNewCard(WhatsNewState& state, QWidget* parent)
    : WhatsNewCard(state, WhatsNewSection::content(), parent) {}

// The sections are owned by the card, but the state is held by reference and must outlive it.
WhatsNewCard::WhatsNewCard(WhatsNewState& state, std::vector<WhatsNewSection> sections, QWidget* parent)
    : QWidget(parent), state_(state), sections_(std::move(sections)) {
    setMaximumWidth(780);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(design::Space::pt14, design::Space::pt12, design::Space::pt14, design::Space::pt12);
    column->setSpacing(design::Space::pt8);

    auto* header = new QHBoxLayout;
    header->setSpacing(design::Space::pt8);
    auto* sparkles = new QLabel(this);
    sparkles->setPixmap(
        design::ZRSymbol::pixmap(QStringLiteral("sparkles"), 14, ZRPalette::accent(), devicePixelRatioF()));
    header->addWidget(sparkles, 0, Qt::AlignVCenter);
    auto* heading = new QLabel(title(), this);
    heading->setFont(ZRFont::title());
    QPalette palette = heading->palette();
    palette.setColor(QPalette::WindowText, ZRPalette::textPrimary());
    heading->setPalette(palette);
    header->addWidget(heading, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addSpacing(design::Space::pt6);
    close_ = new design::ZRIconButton(QStringLiteral("xmark"), tr("Закрыть"), false, 26, this);
    // Nothing is hidden here: the change signal of the state leads to refresh(), in this card and
    // in others on that state.
    connect(close_, &QAbstractButton::clicked, this, [this] { state_.setShownVersion(WhatsNewSection::version); });
    header->addWidget(close_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    const QFont text = ZRFont::caption();
    // The context has to match the one the texts were marked with in WhatsNewSection.cpp, or no
    // translation is found.
    for (const char* item : WhatsNewSection::allItems(sections_)) {
        items_.append(QCoreApplication::translate("WhatsNewCard", item));
        column->addWidget(labelRow(QStringLiteral("checkmark.circle.fill"), ZRPalette::accent(), items_.back(), text,
                                   ZRPalette::textPrimary(), this));
    }
    const auto changes = WhatsNewSection::allChanges(sections_);
    // Without changes neither the gap nor the heading is made, and heading_ stays null.
    if (!changes.empty()) {
        column->addSpacing(design::Space::pt2);
        heading_ = new design::ZREyebrow(tr("Изменилось"), this);
        column->addWidget(heading_);
        for (const char* change : changes) {
            changes_.append(QCoreApplication::translate("WhatsNewCard", change));
            column->addWidget(labelRow(QStringLiteral("arrow.triangle.2.circlepath"), design::ZRPalette::textTertiary(),
                                       changes_.back(), text, design::ZRPalette::textSecondary(), this));
        }
    }
    setAccessibleName(title());
    connect(&state_, &WhatsNewState::shownVersionChanged, this, &WhatsNewCard::refresh);
    // Applies the stored version at once, so an already closed card is explicitly hidden before
    // its parent shows its children.
    refresh();
}

QString WhatsNewCard::title() const { return tr("Что нового в %1").arg(QString::fromLatin1(WhatsNewSection::version)); }

// Versions are compared for being different, not older or newer: with program version 1.2, a
// stored 1.1 shows the card and a stored 1.2 does not.
bool WhatsNewCard::isWanted() const {
    const bool hasNews =
        !WhatsNewSection::allItems(sections_).empty() || !WhatsNewSection::allChanges(sections_).empty();
    return hasNews && state_.shownVersion() != WhatsNewSection::version;
}

QStringList WhatsNewCard::itemTexts() const { return items_; }
QStringList WhatsNewCard::changeTexts() const { return changes_; }

// Runs at construction and after each stored change. An unwanted card that is not on screen is
// hidden without a fade, and a fade already under way is not started again.
void WhatsNewCard::refresh() {
    if (!isWanted()) {
        if (!isVisible()) {
            hide();
        } else if (closing_ == nullptr) {
            // Closing on screen fades the card out, what stands below moving up as it goes.
            closing_ = new design::ZRFade(this, this, design::ZRFade::Room::follows);
            // The fade may also settle on the way back to shown; then refresh() is the one that
            // releases it, so closing_ must stay set. After a finished fade-out it goes by
            // deleteLater(), because it is the sender of this very signal.
            connect(closing_, &design::ZRFade::settled, this, [this] {
                if (closing_->isShown()) return;
                closing_->deleteLater();
                closing_ = nullptr;
            });
            closing_->setShown(false, std::chrono::milliseconds(180), QEasingCurve(QEasingCurve::OutQuad));
        }
        return;
    }
    if (closing_ != nullptr) {
        // Wanted again while fading out: back at once.
        closing_->setShown(true);
        closing_->deleteLater();
        closing_ = nullptr;
    }
    // Shown again only after being hidden here: a card without a parent never opens as a window.
    if (isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide)) show();
}

// Paints only the rounded body over the whole widget; the labels and the button are child widgets
// drawn on top.
void WhatsNewCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    design::CardBody body;
    body.radius = design::Radius::pt14;
    body.fill = ZRPalette::card();
    design::paintCardBody(painter, QRectF(rect()), body);
}

}  // namespace zr::ui::updates
