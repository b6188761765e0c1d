/*
 * Draws a caption itself and holds one content widget below it in a layout. The layout's top
 * margin keeps the content clear of the caption, so it comes from the same captionHeight that
 * paintEvent draws in. The title is stored as given and serves as the accessible name; upper case
 * is applied only for drawing.
 */
#include "ui/design/ZRSection.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "ui/design/Accessibility.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::design {
namespace {

constexpr int captionGap = 10;

QFont captionFont() {
    // Built on first use and kept, since both measuring and painting ask for it.
    static const QFont font = [] {
        QFont made = ZRFont::tinyBold();
        made.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        return made;
    }();
    return font;
}

int captionHeight() { return int(std::ceil(QFontMetricsF(captionFont()).height())); }

}  // namespace

ZRSection::ZRSection(const QString& title, QWidget* content, QWidget* parent)
    : QWidget(parent), title_(title), layout_(new QVBoxLayout(this)) {
    // Its caption is drawn, not a child: the section is a group named by it.
    setAccessibleRole(this, QAccessible::Grouping);
    layout_->setSpacing(0);
    updateCaptionSpace();
    setAccessibleName(title);
    if (content != nullptr) setContent(content);
}

QString ZRSection::caption() const { return title_.toUpper(); }

void ZRSection::setTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    setAccessibleName(title);
    update();
}

void ZRSection::setContent(QWidget* content) {
    // Passing the current widget again must stop here, or it would be deleted below and then put
    // back as a dangling pointer.
    if (content == content_) return;
    if (content_ != nullptr) {
        layout_->removeWidget(content_);
        // Deleted at once, so pointers to the old content are invalid after this call. Passing
        // null leaves the section empty.
        delete content_;
    }
    content_ = content;
    if (content_ != nullptr) layout_->addWidget(content_);
}

void ZRSection::updateCaptionSpace() { layout_->setContentsMargins(0, captionHeight() + captionGap, 0, 0); }

void ZRSection::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) updateCaptionSpace();
    QWidget::changeEvent(event);
}

void ZRSection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFont font = captionFont();
    painter.setFont(font);
    painter.setPen(ZRPalette::textTertiary());
    const QRect line(0, 0, width(), captionHeight());
    // A caption wider than the section ends in an ellipsis, as it is held to a single line.
    const QString shown = QFontMetricsF(font).elidedText(caption(), Qt::ElideRight, width());
    painter.drawText(line, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, shown);
}

}  // namespace zr::ui::design
