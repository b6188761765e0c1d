/*
 * Shows one button per option and marks those whose value equals the selection. An option is a
 * pair: its first part is the value, its second the label. setOptions keeps buttons_ as long as
 * options_, which refresh relies on when it indexes both. A click runs through activate, which
 * stores the value, refreshes and emits selectionWritten; setSelection changes the mark without
 * the signal. There is no QLayout, so changes that can affect a button's size end in layOut.
 */
#include "ui/design/ZRSegmented.h"

#include "ui/design/PaintCache.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>

#include "ui/design/StrokeInside.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSegmentedButton.h"

namespace zr::ui::design {
namespace {

constexpr int padding = 2;
constexpr int spacing = 2;
constexpr double cornerRadius = 8;

}  // namespace

ZRSegmented::ZRSegmented(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }

ZRSegmented::ZRSegmented(const QList<Option>& options, const QVariant& selection, QWidget* parent)
    : ZRSegmented(parent) {
    // Set before the options, so that the refresh inside setOptions already marks the right
    // button.
    selection_ = selection;
    setOptions(options);
}

void ZRSegmented::setOptions(const QList<Option>& options) {
    if (options == options_) return;
    options_ = options;
    // Buttons are relabelled in place: one made anew would drop the keyboard focus it holds.
    while (buttons_.size() > options_.size()) delete buttons_.takeLast();
    for (int index = 0; index < options_.size(); ++index) {
        if (index < buttons_.size()) {
            buttons_[index]->setText(options_[index].second);
            continue;
        }
        auto* button = new ZRSegmentedButton(options_[index].second, this);
        // Symbols may have been set before the options, so a new button picks up its own here.
        if (index < symbols_.size()) button->setSymbol(symbols_[index]);
        // The index is captured, not the value: activate looks the value up at click time, so a
        // button reused for new options reports the new one.
        connect(button, &QAbstractButton::clicked, this, [this, index] { activate(index); });
        // A child added to a parent that is already visible stays hidden until it is shown.
        button->show();
        buttons_.append(button);
    }
    refresh();
    update();
}

void ZRSegmented::setSymbols(const QStringList& symbols) {
    if (symbols == symbols_) return;
    symbols_ = symbols;
    for (int index = 0; index < buttons_.size(); ++index)
        buttons_[index]->setSymbol(index < symbols_.size() ? symbols_[index] : QString());
    updateGeometry();
    layOut();
    update();
}

void ZRSegmented::setSelection(const QVariant& selection) {
    if (selection == selection_) return;
    selection_ = selection;
    refresh();
}

void ZRSegmented::activate(int index) {
    if (index >= options_.size()) return;
    // Written at once, the selected value again included.
    selection_ = options_[index].first;
    refresh();
    // Emitted last, so a slot finds the new selection stored and the row up to date.
    emit selectionWritten(selection_);
}

// A selection that matches no option leaves all buttons unmarked, and options with equal values
// are marked together.
void ZRSegmented::refresh() {
    for (int index = 0; index < buttons_.size(); ++index) {
        buttons_[index]->setSelected(options_[index].first == selection_);
    }
    updateGeometry();
    // Called directly because the row may keep its size, and then no resizeEvent would place the
    // buttons.
    layOut();
}

QSize ZRSegmented::sizeHint() const {
    // Three buttons 50 wide need 4 + 2 * 2 + 150 = 158. The max keeps an empty row from counting a
    // negative gap.
    int width = 2 * padding + spacing * std::max(0, int(buttons_.size()) - 1);
    int height = 0;
    for (const ZRSegmentedButton* button : buttons_) {
        width += button->sizeHint().width();
        height = std::max(height, button->sizeHint().height());
    }
    return {width, height + 2 * padding};
}

QSize ZRSegmented::minimumSizeHint() const {
    int width = 2 * padding + spacing * std::max(0, int(buttons_.size()) - 1);
    for (const ZRSegmentedButton* button : buttons_) width += button->minimumSizeHint().width();
    return {width, sizeHint().height()};
}

void ZRSegmented::layOut() {
    // Narrower than natural, each button gives up its padding in proportion to what it can spare.
    const int room = width() - 2 * padding - spacing * std::max(0, int(buttons_.size()) - 1);
    int natural = 0;
    int spare = 0;
    for (const ZRSegmentedButton* button : buttons_) {
        natural += button->sizeHint().width();
        spare += button->sizeHint().width() - button->minimumSizeHint().width();
    }
    // Take buttons of 60 and 40 that can shrink to 48 and 32, in a room of 90. The deficit is 10
    // and the spare 20, so the first gives 10 * 12 / 20 = 6 and the last the remaining 4, leaving
    // 54 and 36.
    const int deficit = std::max(0, natural - room);
    int x = padding;
    int given = 0;
    for (int index = 0; index < buttons_.size(); ++index) {
        ZRSegmentedButton* button = buttons_[index];
        const QSize size = button->sizeHint();
        int buttonWidth = size.width();
        // No button goes below its minimum, so when the deficit exceeds the spare the row runs
        // past the room.
        if (deficit > 0 && spare > 0) {
            const int own = size.width() - button->minimumSizeHint().width();
            // The last button takes the remainder, so the row ends where the room does.
            const int share = index + 1 == buttons_.size() ? std::min(own, deficit - given)
                                                           : std::min(own, deficit * own / spare);
            given += share;
            buttonWidth -= share;
        }
        const QRect place(x, (height() - size.height()) / 2, buttonWidth, size.height());
        // x is counted from the left in either direction; visualRect mirrors the place for
        // right-to-left layouts.
        button->setGeometry(QStyle::visualRect(layoutDirection(), rect(), place));
        x += buttonWidth + spacing;
    }
}

void ZRSegmented::resizeEvent(QResizeEvent*) { layOut(); }

void ZRSegmented::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) {
        updateGeometry();
        layOut();
    }
    QWidget::changeEvent(event);
}

void ZRSegmented::paintEvent(QPaintEvent*) {
    QPainter target(this);
    PaintKey key;
    // The drawing fades when disabled, so the flag belongs in the key; without it a cached picture
    // could show the wrong state. Any further state the drawing reads needs to join it.
    key << double(isEnabled());
    look_.draw(target, *this, std::move(key), [&](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) painter.setOpacity(0.45);
        const QRectF shape(rect());
        QPainterPath path;
        path.addRoundedRect(shape, cornerRadius, cornerRadius);
        painter.fillPath(path, ZRPalette::base());
        strokeInside(painter, shape, cornerRadius, QPen(ZRPalette::hairline(), 1));
    });
}

}  // namespace zr::ui::design
