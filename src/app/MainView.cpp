/*
 * Stacks the window's content and keeps two parts of it in step with the workspace: the page shown
 * follows its mode, and the sync sheet follows its request. Pages lie in area_ and in modeViews_
 * under the same index, which comes from pageIndex. The overlay layer is outside the main layout:
 * it is a sibling of the working area that copies its geometry through an event filter. The
 * setters for pages and for the presenter run the same update as the model's signals, so what is
 * set late catches up at once.
 */
#include "app/MainView.h"

#include <QEvent>
#include <QGridLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ui/design/ZRHairline.h"
#include "ui/design/ZRPalette.h"

namespace zr::app {
namespace {

// The result indexes both area_ and modeViews_, so a further mode needs a page number here and a
// larger array. A value outside the listed modes falls back to the editor's page.
int pageIndex(workspace::WorkspaceMode mode) {
    switch (mode) {
        case workspace::WorkspaceMode::editor:
            return 0;
        case workspace::WorkspaceMode::batch:
            return 1;
        case workspace::WorkspaceMode::review:
            return 2;
    }
    return 0;
}

}  // namespace

MainView::MainView(workspace::WorkspaceModel& workspace, QWidget* parent)
    : QWidget(parent), workspace_(workspace) {
    setObjectName(QStringLiteral("mainView"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // The header's place holds its height even before the header bar is put in.
    auto* headerPlace = new QWidget(this);
    headerPlace->setFixedHeight(headerHeight);
    header_ = headerPlace;
    layout_->addWidget(headerPlace);
    banners_ = new QVBoxLayout;
    banners_->setContentsMargins(0, 0, 0, 0);
    banners_->setSpacing(0);
    layout_->addLayout(banners_);
    layout_->addWidget(new ui::design::ZRHairline(ui::design::ZRPalette::shadow(), this));
    area_ = new QStackedWidget(this);
    area_->setObjectName(QStringLiteral("workingArea"));
    // The stretch of 1 gives the working area the height that the header, banners and hairline
    // leave over.
    layout_->addWidget(area_, 1);

    // The order of adding makes the page numbers: modeViews_[0] becomes page 0, and so on.
    for (QWidget*& view : modeViews_) {
        view = new QWidget;
        area_->addWidget(view);
    }

    overlayLayer_ = new QWidget(this);
    overlayLayer_->setObjectName(QStringLiteral("overlayLayer"));
    // The layer covers the whole area, so without this it would take the clicks meant for the page
    // below.
    overlayLayer_->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlays_ = new QGridLayout(overlayLayer_);
    overlays_->setContentsMargins(0, 0, 0, 0);
    area_->installEventFilter(this);
    placeOverlayLayer();

    connect(&workspace_, &workspace::WorkspaceModel::modeChanged, this, &MainView::showMode);
    connect(&workspace_, &workspace::WorkspaceModel::syncRequestChanged, this, &MainView::syncRequestDidChange);
    // The signals report only later changes, so the present mode is applied by hand.
    showMode();
}

MainView::~MainView() = default;

void MainView::setHeader(QWidget* header) {
    // The same header again must stop here: it would otherwise be deleted below as the one being
    // replaced.
    if (!header || header == header_) return;
    header->setFixedHeight(headerHeight);
    // header_ is a QPointer and turns null when the header is destroyed elsewhere. There is then
    // no item to replace, and the new header goes in at the top.
    if (header_) {
        // The layout hands back the placeholder's item; it is ours to delete.
        delete layout_->replaceWidget(header_, header);
        delete header_.data();
    } else {
        layout_->insertWidget(0, header);
    }
    header_ = header;
    header->setParent(this);
    // Qt hides a widget when its parent changes, so it has to be shown again.
    header->show();
    // A child added later lies above its older siblings and would cover the overlays.
    overlayLayer_->raise();
}

void MainView::addBanner(QWidget* banner) {
    if (!banner) return;
    banners_->addWidget(banner);
    overlayLayer_->raise();
}

void MainView::setModeView(workspace::WorkspaceMode mode, QWidget* view) {
    const int index = pageIndex(mode);
    if (!view || view == modeViews_[index]) return;
    QWidget* old = modeViews_[index];
    // For batch, index 1, the pages go from editor, old, review to editor, new, old, review, and
    // removing the old one restores the numbering.
    area_->insertWidget(index, view);
    area_->removeWidget(old);
    modeViews_[index] = view;
    // The old page may live on inside the new view; it is dropped only when it was the page.
    if (old != view && !old->isAncestorOf(view) && !view->isAncestorOf(old)) old->deleteLater();
    // Inserting and removing pages can move the stack's current index, so the page is chosen again
    // from the mode.
    showMode();
}

QWidget* MainView::modeView(workspace::WorkspaceMode mode) const { return modeViews_[pageIndex(mode)]; }

QWidget* MainView::currentModeView() const { return area_->currentWidget(); }

void MainView::addOverlay(QWidget* overlay, Qt::Alignment alignment) {
    if (!overlay) return;
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    // All overlays share the one grid cell, so they lie over each other and each is placed by its
    // own alignment.
    overlays_->addWidget(overlay, 0, 0, alignment);
    overlayLayer_->raise();
}

void MainView::installDropTarget(QObject* handler) {
    // Without this the earlier handler would go on receiving the view's events.
    if (dropTarget_) removeEventFilter(dropTarget_);
    dropTarget_ = handler;
    setAcceptDrops(handler != nullptr);
    if (handler) installEventFilter(handler);
}

void MainView::setSyncSheetPresenter(SyncSheetPresenter presenter) {
    presentSyncSheet_ = std::move(presenter);
    // Forgetting the id lets a request that is already waiting reach the new presenter.
    presentedSync_.reset();
    syncRequestDidChange();
}

void MainView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::design::ZRPalette::base());
}

bool MainView::eventFilter(QObject* watched, QEvent* event) {
    // A banner that appears moves and shrinks the area; the layer is in no layout with it and
    // follows only through this.
    if (watched == area_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) placeOverlayLayer();
    return QWidget::eventFilter(watched, event);
}

void MainView::showMode() { area_->setCurrentIndex(pageIndex(workspace_.mode())); }

void MainView::syncRequestDidChange() {
    const auto& request = workspace_.syncRequest();
    if (!request) {
        // Clearing the id lets a request with the same id be presented again after a dismissal.
        presentedSync_.reset();
        return;
    }
    // One presentation per request: the same request published again is already on screen.
    if (presentedSync_ == request->id || !presentSyncSheet_) return;
    // Stored before the call, so that a presenter which causes this method to run again does not
    // get the same request twice.
    presentedSync_ = request->id;
    presentSyncSheet_(*request);
}

void MainView::placeOverlayLayer() {
    // Both widgets are children of this view, so the geometry needs no mapping.
    overlayLayer_->setGeometry(area_->geometry());
    overlayLayer_->raise();
}

}  // namespace zr::app

// Its meta-object code compiles with this file, not in a unit of its own that parses Qt again.
#include "moc_MainView.cpp"
