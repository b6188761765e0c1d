/*
 * Keeps one segment per option and marks as selected those whose value equals the selection. A
 * click goes through pick, which stores the value, restyles the segments and then tells the owner;
 * setSelection takes the same path without the signal or the animation. The segments are placed by
 * hand in layOut, not by a Qt layout, so whatever changes a label, its weight, the direction or
 * the widget's size has to end there. Segment i belongs to option i, and both lists have the same
 * length whenever refresh runs.
 */
#include "ui/design/ZRChoice.h"

#include "ui/design/PaintCache.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>

#include "ui/design/StrokeInside.h"
#include "ui/design/ZRChoiceSegment.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::design {
namespace {

constexpr int padding = 2;
constexpr int spacing = 2;
constexpr double cornerRadius = 7;
constexpr double disabledOpacity = 0.45;

// Widths that fit `available`: short labels keep their natural width, the longest give way
// first, none below its minimum.
QList<int> fitted(const QList<int>& natural, const QList<int>& minimum, int available) {
    // Seeks the largest cap on the label widths that still fits. Natural widths 50, 80 and 120
    // with 200 available give a cap of 75, hence 50, 75 and 75. If even the minimums do not fit,
    // the cap falls to 0 and the minimums are returned, wider in sum than `available`. Both lists
    // need the same length, and `natural` an entry if `available` can be negative.
    int total = 0;
    for (int width : natural) total += width;
    if (total <= available) return natural;
    int low = 0;
    int high = *std::max_element(natural.begin(), natural.end());
    const auto usedAt = [&](int cap) {
        int used = 0;
        for (int i = 0; i < natural.size(); ++i) used += std::max(minimum[i], std::min(natural[i], cap));
        return used;
    };
    while (low < high) {
        // Rounded up so that the search ends: with low 4 and high 5, rounding down would try 4
        // again and again.
        const int cap = (low + high + 1) / 2;
        if (usedAt(cap) <= available) {
            low = cap;
        } else {
            high = cap - 1;
        }
    }
    QList<int> widths;
    for (int i = 0; i < natural.size(); ++i) widths.append(std::max(minimum[i], std::min(natural[i], low)));
    return widths;
}

}  // namespace

// The height is fixed because the pill is drawn over the whole widget; only the width may be
// squeezed.
ZRChoice::ZRChoice(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); }

ZRChoice::ZRChoice(const QList<Option>& options, const QVariant& selection, QWidget* parent) : ZRChoice(parent) {
    // Stored before the segments exist, so that the refresh in setOptions already finds the right
    // one to select.
    selection_ = selection;
    setOptions(options);
}

void ZRChoice::setOptions(const QList<Option>& options) {
    if (options == options_) return;
    options_ = options;
    // Segments are relabelled in place: one made anew would drop the keyboard focus it holds.
    while (segments_.size() > options_.size()) delete segments_.takeLast();
    for (int index = 0; index < options_.size(); ++index) {
        if (index < segments_.size()) {
            segments_[index]->setText(options_[index].second);
            segments_[index]->updateGeometry();
            continue;
        }
        auto* segment = new ZRChoiceSegment(options_[index].second, this);
        // The click carries the position, not the value, so a relabelled segment reports its new
        // option without being connected again.
        connect(segment, &QAbstractButton::clicked, this, [this, index] { pick(index); });
        // A child added to a parent that is already visible stays hidden until it is shown.
        segment->show();
        segments_.append(segment);
    }
    refresh(false);
    updateGeometry();
    layOut();
    update();
}

void ZRChoice::setSelection(const QVariant& selection) {
    if (selection == selection_) return;
    selection_ = selection;
    refresh(false);
}

void ZRChoice::pick(int index) {
    if (index >= options_.size()) return;
    // A copy, so the value sent stays valid even if a listener replaces the options.
    const QVariant value = options_[index].first;
    if (value == selection_) return;  // the selected segment writes nothing
    // Stored before the signal, so an owner that answers with setSelection of the same value
    // changes nothing.
    selection_ = value;
    refresh(true);
    emit selectionWritten(value);
}

void ZRChoice::refresh(bool animated) {
    for (int index = 0; index < segments_.size(); ++index) {
        segments_[index]->setSelected(options_[index].first == selection_, animated);
    }
    // The selected label has another weight, so the widths can shift although the widget's own
    // size did not.
    updateGeometry();
    layOut();
}

QSize ZRChoice::sizeHint() const {
    // Two segments of 40 and 50 give 4 + 2 + 90 = 96. With no segments there is no gap to count,
    // and the padding alone remains.
    int width = 2 * padding + spacing * std::max(0, int(segments_.size()) - 1);
    int height = 0;
    for (const ZRChoiceSegment* segment : segments_) {
        width += segment->sizeHint().width();
        height = std::max(height, segment->sizeHint().height());
    }
    return {width, height + 2 * padding};
}

QSize ZRChoice::minimumSizeHint() const {
    int width = 2 * padding + spacing * std::max(0, int(segments_.size()) - 1);
    int height = 0;
    for (const ZRChoiceSegment* segment : segments_) {
        width += segment->minimumSizeHint().width();
        height = std::max(height, segment->minimumSizeHint().height());
    }
    return {width, height + 2 * padding};
}

void ZRChoice::layOut() {
    if (segments_.isEmpty()) return;
    QList<int> natural;
    QList<int> minimum;
    for (const ZRChoiceSegment* segment : segments_) {
        natural.append(segment->sizeHint().width());
        minimum.append(segment->minimumSizeHint().width());
    }
    // The inverse of sizeHint: a width of 96 with two segments leaves 90 for the labels.
    const int available = width() - 2 * padding - spacing * (int(segments_.size()) - 1);
    const QList<int> widths = fitted(natural, minimum, available);
    int x = padding;
    for (int index = 0; index < segments_.size(); ++index) {
        const int segmentHeight = segments_[index]->sizeHint().height();
        const QRect place(x, (height() - segmentHeight) / 2, widths[index], segmentHeight);
        // Places are computed from the left and mirrored here when the layout runs right to left.
        segments_[index]->setGeometry(QStyle::visualRect(layoutDirection(), rect(), place));
        x += widths[index] + spacing;
    }
}

void ZRChoice::resizeEvent(QResizeEvent*) { layOut(); }

void ZRChoice::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) {
        updateGeometry();
        layOut();
    }
    QWidget::changeEvent(event);
}

void ZRChoice::paintEvent(QPaintEvent*) {
    QPainter target(this);
    PaintKey key;
    // Besides the rectangle and the palette, the drawing depends on the enabled state alone.
    key << double(isEnabled());
    look_.draw(target, *this, std::move(key), [&](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) painter.setOpacity(disabledOpacity);
        const QRectF shape(rect());
        QPainterPath path;
        path.addRoundedRect(shape, cornerRadius, cornerRadius);
        painter.fillPath(path, withOpacity(QColor(Qt::black), 0.3));
        strokeInside(painter, shape, cornerRadius, QPen(ZRPalette::hairline(), 1));
    });
}

}  // namespace zr::ui::design
