/*
 * Builds the batch screen from a header over a stack of two bodies, with the settings panel at the
 * right, and lets the workspace decide which body shows. The photosChanged signal drives refresh,
 * and the constructor runs it once itself so that the first state is right before any signal. Each
 * showing asks for the window's presenters, and painting fills the exposed region with the ground
 * colour.
 */
#include "ui/batch/BatchView.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "batch/BatchController.h"
#include "session/cache/ThumbnailCache.h"
#include "ui/batch/BatchGrid.h"
#include "ui/batch/BatchListHeader.h"
#include "ui/batch/BatchSettingsPanel.h"
#include "ui/batch/GroundBands.h"
#include "ui/design/ZRPalette.h"
#include "ui/presets/ConfirmationHost.h"
#include "ui/presets/PresetSheetsHost.h"
#include "workspace/WorkspaceModel.h"

namespace zr::ui::batch {

// The parameter `services` is moved from first, so later initialisers read services_; that works
// because it is declared before empty_ and grid_.
BatchView::BatchView(workspace::WorkspaceModel& workspace, zr::batch::BatchController& batch,
                     BatchViewServices services, QWidget* parent)
    : QWidget(parent), workspace_(workspace), services_(std::move(services)),
      header_(new BatchListHeader(workspace, batch)), body_(new QStackedWidget),
      empty_(services_.makeEmptyBody ? services_.makeEmptyBody() : new QWidget),
      grid_(new BatchGrid(workspace, batch, services_.fileManager,
                          services_.thumbnails ? *services_.thumbnails : session::ThumbnailCache::shared())),
      panel_(new BatchSettingsPanel(workspace, batch)) {
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header_);
    // The window's minimum width holds the panel and a narrow list: the empty workspace fits in.
    empty_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    body_->addWidget(empty_);
    body_->addWidget(grid_);
    column->addWidget(body_, 1);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(list, 1);
    row->addWidget(panel_);
    // It paints its whole ground: the window need not paint its own beneath.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&workspace_, &workspace::WorkspaceModel::photosChanged, this, &BatchView::refresh);
    refresh();
}

QWidget* BatchView::body() const { return body_->currentWidget(); }

void BatchView::refresh() { body_->setCurrentWidget(workspace_.photos().empty() ? empty_ : grid_); }

void BatchView::attachPresenters() {
    // The window's one pair, shared with the editor: made here when the editor has none yet.
    presets::ConfirmationHost::of(this, workspace_, services_.questions);
    presets::PresetSheetsHost::of(this, workspace_, services_.questions);
}

// Done on showing, not in the constructor, where the view may not yet sit in its window.
void BatchView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    attachPresenters();
}

void BatchView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // WA_OpaquePaintEvent makes Qt skip erasing the background, so this fill must cover the whole
    // exposed region or stale pixels would remain.
    fillGround(painter, event->region(), design::ZRPalette::base());
}

}  // namespace zr::ui::batch
