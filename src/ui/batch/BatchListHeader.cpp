/*
 * Shows the photograph count, the run's results and the clear button in a bar of fixed height. The
 * controls hold no state of their own: refresh rewrites them from the workspace and the controller
 * when the list, the counts or the phase changes. The button only passes a request to the
 * workspace, and the bar follows once photosChanged arrives.
 */
#include "ui/batch/BatchListHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "batch/BatchController.h"
#include "ui/design/Metrics.h"
#include "ui/design/TextStyle.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "workspace/WorkspaceModel.h"

namespace zr::ui::batch {
BatchListHeader::BatchListHeader(workspace::WorkspaceModel& workspace, zr::batch::BatchController& batch,
                                 QWidget* parent)
    : QWidget(parent), workspace_(workspace), batch_(batch),
      count_(design::styledLabel({}, design::TextStyle::heading(), this)),
      results_(design::styledLabel({}, design::TextStyle::detail(), this)),
      clear_(new design::ZRButton(tr("Убрать все…"), {design::ZRButtonKind::ghost, false, false}, this)) {
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    // The bottom margin keeps the controls off the line that paintEvent draws along the lower
    // edge.
    row->setContentsMargins(design::Space::pt16, 0, design::Space::pt16, design::Space::pt1);
    row->setSpacing(design::Space::pt10);
    row->addWidget(count_);
    row->addWidget(results_);
    row->addStretch(1);
    row->addWidget(clear_);
    connect(clear_, &QPushButton::clicked, this, [this] { workspace_.requestClearList(); });
    connect(&workspace_, &workspace::WorkspaceModel::photosChanged, this, &BatchListHeader::refresh);
    connect(&batch_, &zr::batch::BatchController::countsChanged, this, &BatchListHeader::refresh);
    connect(&batch_, &zr::batch::BatchController::phaseChanged, this, &BatchListHeader::refresh);
    // Sets the first texts and states, as the signals report later changes only.
    refresh();
}

void BatchListHeader::refresh() {
    count_->setText(tr("Фото: %1").arg(workspace_.photos().size()));
    // The counts stay after a run until the next start.
    results_->setVisible(batch_.total() >= 1);
    results_->setText(tr("Готово %1 · ошибок %2").arg(batch_.completed()).arg(batch_.failed()));
    // Depends on both the list and the phase, hence the connections to photosChanged and
    // phaseChanged.
    clear_->setEnabled(!workspace_.photos().empty() && !batch_.isBusy());
}

void BatchListHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), design::ZRPalette::panel());
    // Drawn after the panel fill, which would otherwise cover it: with a height of 40 the line
    // takes y = 39 to 40.
    painter.fillRect(QRectF(0, height() - 1, width(), 1), design::ZRPalette::shadow());
}

}  // namespace zr::ui::batch
