/*
 * Ties a photograph to its loaded picture and its animations. Showing the cell starts the loader
 * and hiding it stops the loader. The loader, the spinner and the two motions each signal changes
 * that end in update(), and paintEvent() hands a snapshot from look() to ThumbnailCellPainter.
 * Pointer moves and setSelected() only give the motions a new target; the painted values follow
 * from there.
 */
#include "ui/photo/ThumbnailCell.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <utility>

#include "ui/design/ZRSpinner.h"
#include "ui/design/Motion.h"
#include "ui/photo/ThumbnailLoader.h"

namespace zr::ui::photo {
namespace {

using namespace std::chrono_literals;
using Kind = workspace::PhotoItem::Status::Kind;

QEasingCurve easeOut() { return QEasingCurve(QEasingCurve::OutQuad); }

}  // namespace

// The selection motion begins at its end value, so a cell created selected does not animate into
// that state. Nothing is loaded here; showEvent() does that.
ThumbnailCell::ThumbnailCell(workspace::PhotoItem item, bool selected, QSizeF size, int revision,
                             session::ThumbnailCache& cache, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), selected_(selected), size_(size), revision_(revision),
      loader_(new ThumbnailLoader(cache, this)), spinner_(new design::SpinnerTurn(this)),
      hover_(new design::ZRMotion(this, 140ms, easeOut())),
      selection_(new design::ZRMotion(this, 180ms, easeOut(), selected ? 1 : 0)) {
    // Without tracking, move events come only while a button is held and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(loader_, &ThumbnailLoader::changed, this, &ThumbnailCell::followLoader);
    connect(spinner_, &design::SpinnerTurn::changed, this, qOverload<>(&QWidget::update));
    connect(hover_, &design::ZRMotion::changed, this, qOverload<>(&QWidget::update));
    connect(selection_, &design::ZRMotion::changed, this, qOverload<>(&QWidget::update));
    describe();
}

ThumbnailCell::~ThumbnailCell() = default;

QString ThumbnailCell::fileName(const workspace::PhotoItem& item) {
    return QString::fromStdString(item.url.filename().string());
}

// Saved is tested before edited, as in ThumbnailBadge::of, so the spoken state and the badge
// agree.
QString ThumbnailCell::statusText(const workspace::PhotoItem& item) {
    switch (item.status.kind()) {
        case Kind::done:
            return tr("Готово");
        case Kind::failed:
            return tr("Ошибка");
        case Kind::queued:
            return tr("В очереди");
        case Kind::processing:
            return tr("Обрабатывается");
        case Kind::skipped:
            return tr("Пропущено");
        case Kind::idle:
            if (item.isSaved) return tr("Сохранено");
            if (item.isEdited) return tr("Изменено");
            return {};
    }
    return {};
}

void ThumbnailCell::describe() {
    const QString name = fileName(item_);
    setToolTip(name);
    setAccessibleName(name);
    setAccessibleDescription(statusText(item_));
}

void ThumbnailCell::setItem(workspace::PhotoItem item, int revision) {
    if (item == item_ && revision == revision_) return;
    item_ = std::move(item);
    revision_ = revision;
    describe();
    // A hidden cell only remembers the new item; showEvent() later loads it with the current url
    // and revision.
    if (isVisible()) loader_->load(item_.url, revision_);
    update();
}

void ThumbnailCell::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    selection_->moveTo(selected ? 1 : 0);
}

QRectF ThumbnailCell::cellRect() const {
    const double outset = ThumbnailCellPainter::outset;
    return {outset, outset, size_.width(), size_.height()};
}

QSize ThumbnailCell::sizeHint() const {
    // The outset lies on both sides; rounding up keeps room for a fractional size.
    const double outset = 2 * ThumbnailCellPainter::outset;
    return {int(std::ceil(size_.width() + outset)), int(std::ceil(size_.height() + outset))};
}

ThumbnailCellLook ThumbnailCell::look() const {
    ThumbnailCellLook look;
    look.fileName = fileName(item_);
    look.badge = ThumbnailBadge::of(item_);
    look.image = loader_->image();
    look.unavailable = loader_->isUnavailable();
    look.hover = hover_->value();
    look.selection = selection_->value();
    look.spinnerPhase = spinner_->phase();
    return look;
}

void ThumbnailCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ThumbnailCellPainter::paint(painter, cellRect(), look());
}

void ThumbnailCell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    loader_->load(item_.url, revision_);
}

void ThumbnailCell::hideEvent(QHideEvent* event) {
    loader_->stop();
    QWidget::hideEvent(event);
}

void ThumbnailCell::followLoader() {
    // Turns only while there is no picture to show: a reload with one still at hand goes on
    // without the spinner.
    spinner_->setRunning(loader_->isLoading() && loader_->image().isNull() && isVisible());
    update();
}

void ThumbnailCell::mouseMoveEvent(QMouseEvent* event) {
    // Tested against the cell, not the widget, so the outset margin does not count as hovering.
    setHovering(cellRect().contains(event->position()));
    QWidget::mouseMoveEvent(event);
}

void ThumbnailCell::leaveEvent(QEvent* event) {
    // Once the pointer is outside, no move event comes to end the hover.
    setHovering(false);
    QWidget::leaveEvent(event);
}

void ThumbnailCell::setHovering(bool hovering) {
    // Moves arrive in a stream; only a real change may start the motion again.
    if (hovering == hovering_) return;
    hovering_ = hovering;
    hover_->moveTo(hovering ? 1 : 0);
}

}  // namespace zr::ui::photo
