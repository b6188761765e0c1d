/*
 * Lays out one line of text and three buttons, and turns each click into a call on the centre.
 * Whether the strip is up is worked out in refresh(), which runs on the centre's signal and
 * whenever a caller asks. The text is cut again each time its label is resized, while the
 * accessible name keeps the whole message.
 */
#include "ui/feedback/FeedbackBanner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <utility>

#include "feedback/FeedbackCenter.h"
#include "ui/design/Metrics.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRIconButton.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"

namespace zr::ui::feedback {

namespace {

using design::ZRButton;
using design::ZRButtonKind;
using design::ZRPalette;

}  // namespace

FeedbackBanner::FeedbackBanner(zr::feedback::FeedbackCenter& centre, std::function<bool()> inEditor, QWidget* parent)
    : ZRBanner(bannerHeight, {0.14, 0.08}, parent), centre_(centre), inEditor_(std::move(inEditor)) {
    setAccessibleName(tr("Помогите нам улучшить продукт"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(design::Space::pt14, 0, design::Space::pt14, 0);
    row->setSpacing(design::Space::pt10);
    icon_ = new QLabel(this);
    const int side = 16;
    icon_->setPixmap(design::ZRSymbol::pixmap(QStringLiteral("bubble.left.and.text.bubble.right.fill"), side,
                                              ZRPalette::accentGradient(QRectF(0, 0, side, side)),
                                              devicePixelRatioF()));
    row->addWidget(icon_);
    text_ = new QLabel(this);
    text_->setFont(design::ZRFont::callout());
    QPalette palette = text_->palette();
    palette.setColor(QPalette::WindowText, design::ZRPalette::textPrimary());
    text_->setPalette(palette);
    text_->setMinimumWidth(0);
    // The long message must not set the banner's width or push the buttons out, so the label
    // ignores its hint and takes the room that is left.
    text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text_->setAccessibleName(message());
    text_->installEventFilter(this);
    row->addWidget(text_, 1);
    row->addSpacing(design::Space::pt8);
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

    // An explicit hide also keeps the parent's show() from bringing the banner up with it.
    setVisible(false);
    refresh();
}

QString FeedbackBanner::message() { return tr("Помогите нам улучшить Zorvika Davurod AI — это займёт минуту"); }

void FeedbackBanner::refresh() {
    // An empty inEditor_ counts as being in the editor.
    const bool wanted = centre_.showBanner() && (!inEditor_ || inEditor_());
    // Both tests are needed: under a parent that is not shown yet, isVisible() is false even for a
    // banner that is not hidden, and an unwanted one must still be concealed there.
    if (wanted == isVisible() && wanted == !isHidden()) return;
    if (wanted)
        reveal();
    else
        conceal();
}

QString FeedbackBanner::shownMessage() const { return text_->text(); }

void FeedbackBanner::elide() {
    const QFontMetrics metrics(text_->font());
    text_->setText(metrics.elidedText(message(), Qt::ElideRight, std::max(0, text_->width())));
}

bool FeedbackBanner::eventFilter(QObject* watched, QEvent* event) {
    // The new text does not change the label's width, since its policy ignores the hint, so one
    // resize does not cause another.
    if (watched == text_ && event->type() == QEvent::Resize) elide();
    return ZRBanner::eventFilter(watched, event);
}

}  // namespace zr::ui::feedback
