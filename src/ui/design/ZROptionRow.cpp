/*
 * Draws an elided title and places a ZRChoice at the trailing edge without a QLayout. choiceRect
 * is the one source of the split: layOut gives it to the child, and paintEvent leaves the title
 * what remains. Anything that may change the split therefore has to call layOut.
 */
#include "ui/design/ZROptionRow.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::design {
namespace {

constexpr int rowHeight = 24;
constexpr int gap = 8;

}  // namespace

ZROptionRow::ZROptionRow(const QString& title, const QList<ZRChoice::Option>& options, const QVariant& selection,
                         const QString& help, QWidget* parent)
    : QWidget(parent), title_(title), choice_(new ZRChoice(options, selection, this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(title);
    setToolTip(help);
    setAccessibleDescription(help);
    // The choice's signal is passed on as the row's own, so owners need not connect to the child.
    connect(choice_, &ZRChoice::selectionWritten, this, &ZROptionRow::selectionWritten);
}

void ZROptionRow::setTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    setAccessibleName(title);
    updateGeometry();
    layOut();
    update();
}

void ZROptionRow::setHelp(const QString& help) {
    setToolTip(help);
    setAccessibleDescription(help);
}

QSize ZROptionRow::sizeHint() const {
    const double titleWidth = QFontMetricsF(ZRFont::label()).horizontalAdvance(title_);
    return {int(std::ceil(titleWidth)) + gap + choice_->sizeHint().width(), rowHeight};
}

QSize ZROptionRow::minimumSizeHint() const {
    const double ellipsis = QFontMetricsF(ZRFont::label()).horizontalAdvance(QStringLiteral("…"));
    // The least width still holds an ellipsis, the gap and the choice at its own minimum.
    return {int(std::ceil(ellipsis)) + gap + choice_->minimumSizeHint().width(), rowHeight};
}

QRect ZROptionRow::choiceRect() const {
    const QSize wanted = choice_->sizeHint();
    // The title gives way first, down to its ellipsis; then the choice shortens its labels.
    const int titleMinimum = minimumSizeHint().width() - choice_->minimumSizeHint().width() - gap;
    // Say the choice wants 120 and needs at least 60, and the ellipsis takes 12. A row 200 wide
    // gives it 120 and leaves the title 72; a row 100 wide gives it 80 and leaves the title 12.
    // Below 80 the choice stays at 60 and the title loses even its ellipsis room.
    const int width =
        std::max(choice_->minimumSizeHint().width(), std::min(wanted.width(), this->width() - gap - titleMinimum));
    const QRect place(this->width() - width, (height() - wanted.height()) / 2, width, wanted.height());
    return QStyle::visualRect(layoutDirection(), rect(), place);
}

void ZROptionRow::layOut() { choice_->setGeometry(choiceRect()); }

void ZROptionRow::resizeEvent(QResizeEvent*) { layOut(); }

bool ZROptionRow::event(QEvent* event) {
    switch (event->type()) {
        // Qt posts this to a visible parent without a layout when a child's size hint changes. The
        // row passes the news to its own parent and places the choice again, as no layout would do
        // it.
        case QEvent::LayoutRequest:
        case QEvent::FontChange:
        case QEvent::LayoutDirectionChange:
            updateGeometry();
            layOut();
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

void ZROptionRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFont font = ZRFont::label();
    painter.setFont(font);
    painter.setPen(ZRPalette::textSecondary());
    // In a very narrow row the choice can take all the width, so the title's share stops at 0.
    const int titleWidth = std::max(0, width() - choiceRect().width() - gap);
    const QRect title = QStyle::visualRect(layoutDirection(), rect(), QRect(0, 0, titleWidth, height()));
    const QString shown = QFontMetricsF(font).elidedText(title_, Qt::ElideRight, titleWidth);
    painter.drawText(title, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, shown);
}

}  // namespace zr::ui::design
