/*
 * Lays the batch's photographs out in centred columns and keeps pictures and animation limited to
 * the rows on screen. The model supplies the rows, the delegate paints them with pictures from the
 * thumbnail store, and layoutColumns() fits margins and cell size to the width on resize and show.
 * Painting drives the rest: a paint queues followVisibleRows(), which drops pictures no longer
 * needed and starts or stops the sweep. While it runs, sweep() repaints the processing cells and
 * stops itself when none is in view.
 */
#include "ui/batch/BatchGrid.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "batch/BatchController.h"
#include "desktop/FileManager.h"
#include "ui/batch/BatchCellDelegate.h"
#include "ui/batch/BatchGridModel.h"
#include "ui/batch/BatchThumbnails.h"
#include "ui/batch/GroundBands.h"
#include "ui/design/Motion.h"
#include "ui/design/ZRPalette.h"
#include "workspace/WorkspaceModel.h"

namespace zr::ui::batch {
namespace {

using Kind = workspace::PhotoItem::Status::Kind;

// One sweep there and back.
constexpr auto sweepLoop = std::chrono::milliseconds(2200);
// Pixels held back from the right margin, so the viewport is wider than its columns by this much.
constexpr int wrapSlack = 2;

}  // namespace

// The delegate keeps a reference to the thumbnails, so thumbnails_ has to stay declared before
// delegate_ in the class: members are initialised in that order.
BatchGrid::BatchGrid(workspace::WorkspaceModel& workspace, zr::batch::BatchController& batch,
                     desktop::FileManager* fileManager, session::ThumbnailCache& thumbnails, QWidget* parent)
    : QListView(parent), workspace_(workspace), batch_(batch), fileManager_(fileManager),
      model_(new BatchGridModel(workspace, batch, this)), thumbnails_(new BatchThumbnails(thumbnails, this)),
      delegate_(new BatchCellDelegate(*thumbnails_, this)), sweep_(new design::ZRLoop(sweepLoop, this)) {
    setAccessibleName(tr("Фото"));
    setViewMode(QListView::ListMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setUniformItemSizes(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(400);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the bar always there, the width does not change when the list outgrows the height, so
    // the columns do not jump.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    // The gaps are part of the grid size set in layoutColumns(); spacing here would add to them.
    setSpacing(0);
    setMouseTracking(false);
    viewport()->setAutoFillBackground(false);
    // A promise that the viewport paints every pixel it is asked for; paintEvent() keeps it by
    // filling the ground first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setItemDelegate(delegate_);
    setModel(model_);
    verticalScrollBar()->setSingleStep(24);

    connect(this, &QAbstractItemView::doubleClicked, this, &BatchGrid::openInEditor);
    connect(thumbnails_, &BatchThumbnails::changed, this, &BatchGrid::repaintPhoto);
    connect(sweep_, &design::ZRLoop::changed, this, &BatchGrid::sweep);
    layoutColumns();
}

BatchGrid::~BatchGrid() = default;

// n columns have n - 1 gaps, so one gap is added to the room before dividing. A width of 800
// leaves 768: 780 / 192 gives 4 columns of (768 - 36) / 4 = 183. A width of 403 leaves 371, enough
// for one column, cut to 210. Below one column's width the result stays 1 column of 180.
std::pair<int, int> BatchGrid::columnsFor(int viewportWidth) {
    const int room = std::max(minColumn, viewportWidth - 2 * inset);
    const int columns = std::max(1, (room + columnGap) / (minColumn + columnGap));
    const int width = std::clamp((room - columnGap * (columns - 1)) / columns, minColumn, maxColumn);
    return {columns, width};
}

void BatchGrid::layoutColumns() {
    // A grid cell carries half a column gap on each side and the row gap below; the items sit at
    // the top of their cells, centred across. The viewport's margins make up the inset and centre
    // the columns when the widest ones leave room.
    const int outer = viewport()->width() + viewportMargins().left() + viewportMargins().right();
    // Measured with the margins added back, so the result does not depend on those set last time.
    // For 800 the cells are 195 wide, side is 10 and right is 800 - 10 - 780 - 2 = 8, which leaves
    // a viewport of 782 for 780 of cells.
    const auto [columns, width] = columnsFor(outer);
    columnWidth_ = width;
    const int used = columns * width + (columns - 1) * columnGap;
    const int spare = std::max(0, outer - 2 * inset - used);
    const int side = inset - columnGap / 2 + spare / 2;
    // The list wraps a row unless its last cell fits with room to spare: leave it a little.
    const int right = std::max(0, outer - side - columns * (width + columnGap) - wrapSlack);
    const QMargins margins(side, inset, right, inset - rowGap);
    // New margins resize the viewport and bring resizeEvent() back here; the comparison ends that
    // round once the values agree.
    if (viewportMargins() != margins) setViewportMargins(margins);
    const int height = int(std::ceil(BatchCellDelegate::cellHeight()));
    const QSize grid(width + columnGap, height + rowGap);
    if (gridSize() != grid) {
        // The delegate gets the cell's width with the gap, not the column's, and gets it before
        // setGridSize lays the items out anew.
        delegate_->setItemWidth(grid.width());
        setGridSize(grid);
    }
}

void BatchGrid::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    layoutColumns();
}

void BatchGrid::openInEditor(const QModelIndex& index) {
    if (!index.isValid()) return;
    const QUuid id = model_->idAt(index.row());
    // Selected before the mode changes, so the editor comes up with this photograph already
    // chosen.
    workspace_.selectPhoto(id, false);
    workspace_.setMode(workspace::WorkspaceMode::editor);
}

QMenu* BatchGrid::menuFor(const QModelIndex& index) {
    if (!index.isValid()) return nullptr;
    const workspace::PhotoItem photo = model_->photoAt(index.row());
    auto* menu = new QMenu(this);
    // The menu stays open while the list may change: a persistent index moves with its row and
    // turns invalid if the row goes, and openInEditor() then does nothing.
    const QPersistentModelIndex row(index);
    menu->addAction(tr("Открыть в редакторе"), this, [this, row] { openInEditor(row); });
    if (photo.status.kind() == Kind::done) {
        QAction* reveal = menu->addAction(tr("Показать результат в файловом менеджере"), this,
                                          [this, output = photo.status.output()] {
                                              if (fileManager_ != nullptr) fileManager_->reveal({output});
                                          });
        reveal->setEnabled(fileManager_ != nullptr);
    }
    QAction* remove =
        menu->addAction(tr("Убрать из списка"), this, [this, id = photo.id] { workspace_.requestRemovePhotos({id}); });
    remove->setEnabled(!batch_.isBusy());
    return menu;
}

void BatchGrid::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = menuFor(indexAt(event->pos()));
    if (menu == nullptr) return;
    // popup() returns at once, so the menu has to delete itself on closing; shownMenu_ is a
    // QPointer and becomes null with it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    shownMenu_ = menu;
    menu->popup(event->globalPos());
}

void BatchGrid::repaintPhoto(const QUuid& id) {
    const int row = model_->rowOf(id);
    if (row >= 0) update(model_->index(row));
}

void BatchGrid::paintEvent(QPaintEvent* event) {
    {
        // The viewport paints its own ground, so the window and the screen behind it skip
        // filling what the grid covers.
        QPainter painter(viewport());
        // The block around this painter ends it before QListView::paintEvent opens its own on the
        // same viewport.
        fillGround(painter, event->region(), design::ZRPalette::base());
    }
    QListView::paintEvent(event);
    if (followQueued_) return;
    // Several paints before the event loop turns share one call, and the work runs outside
    // painting.
    followQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        followQueued_ = false;
        followVisibleRows();
    });
}

void BatchGrid::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    layoutColumns();
}

void BatchGrid::hideEvent(QHideEvent* event) {
    // A hidden grid is not painted, so nothing else would stop the sweep or let go of the
    // pictures. The first paint after showing starts both again.
    sweep_->setRunning(false);
    thumbnails_->keepOnly({});
    QListView::hideEvent(event);
}

std::pair<int, int> BatchGrid::visibleRows() const {
    const QRect area = viewport()->rect();
    const int rows = model_->rowCount();
    // Also guards the divisions below against a grid size not yet set.
    if (rows == 0 || gridSize().isEmpty()) return {0, 0};
    // Uniform cells: the first row follows from the scroll position, then rows run until one
    // lies below the viewport.
    const int columns = std::max(1, area.width() / gridSize().width());
    const int firstLine = std::max(0, verticalOffset() / gridSize().height());
    int first = std::min(rows, firstLine * columns);
    while (first > 0 && visualRect(model_->index(first - 1)).bottom() >= area.top()) first -= columns;
    // Stepping back by whole lines can pass zero when the start was capped at the row count: with
    // 5 rows in 4 columns, 5 goes to 1 and then to -3.
    first = std::max(0, first);
    int last = first;
    while (last < rows && visualRect(model_->index(last)).top() <= area.bottom()) ++last;
    return {first, last};
}

void BatchGrid::followVisibleRows() {
    QSet<QUuid> visible;
    bool processing = false;
    const auto [first, last] = visibleRows();
    for (int row = first; row < last; ++row) {
        const auto& kept = model_->rowAt(row);
        visible.insert(kept.id);
        processing = processing || kept.status.kind() == Kind::processing;
    }
    thumbnails_->keepOnly(visible);
    // This call was queued, and the grid may have been hidden since; isVisible() keeps the sweep
    // from starting again then.
    sweep_->setRunning(processing && isVisible());
}

void BatchGrid::sweep() {
    delegate_->setSweepPhase(sweep_->phase());
    const auto [first, last] = visibleRows();
    bool any = false;
    for (int row = first; row < last; ++row) {
        if (model_->rowAt(row).status.kind() != Kind::processing) continue;
        viewport()->update(visualRect(model_->index(row)));
        any = true;
    }
    // Stopping here is not final: a processing cell scrolled into view is painted, and
    // followVisibleRows() starts the sweep again.
    if (!any) sweep_->setRunning(false);
}

}  // namespace zr::ui::batch
