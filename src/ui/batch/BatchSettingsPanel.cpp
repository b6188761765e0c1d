/*
 * Assembles the batch screen's side panel and locks its settings while the controller is busy. The
 * workspace is only passed on to the cards that need it, while the controller is kept for refresh,
 * which reads isBusy at construction and on each phase change. The cards follow the controller or
 * the workspace by themselves, so the panel decides nothing but the lock and the layout.
 */
#include "ui/batch/BatchSettingsPanel.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

#include "batch/BatchController.h"
#include "ui/batch/BatchCommandBar.h"
#include "ui/batch/BatchDestinationCard.h"
#include "ui/batch/BatchProgressCard.h"
#include "ui/batch/BatchSourceCard.h"
#include "ui/batch/BatchSymbolLabel.h"
#include "ui/batch/ExportOptionsCard.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Metrics.h"
#include "ui/design/ScrollFollowsFocus.h"
#include "ui/design/ZRHairline.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::batch {
namespace {

}  // namespace

BatchSettingsPanel::BatchSettingsPanel(workspace::WorkspaceModel& workspace, zr::batch::BatchController& batch,
                                       QWidget* parent)
    : design::ZRPanelBackground(parent), batch_(batch), scroll_(new QScrollArea),
      progress_(new BatchProgressCard(batch)),
      lockNote_(new BatchSymbolLabel(QStringLiteral("lock.fill"),
                                     tr("Настройки заблокированы до конца обработки, чтобы все фото сохранились "
                                        "одинаково. Чтобы изменить их, остановите обработку"),
                                     design::ZRPalette::textSecondary())),
      source_(new BatchSourceCard(workspace, batch)), destination_(new BatchDestinationCard(batch)),
      export_(new ExportOptionsCard(workspace)), commands_(new BatchCommandBar(workspace, batch)) {
    setFixedWidth(panelWidth);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(design::margins(design::Space::pt12));
    column->setSpacing(design::Space::pt16);
    column->addWidget(progress_);
    column->addWidget(lockNote_);
    column->addWidget(source_);
    column->addWidget(destination_);
    column->addWidget(export_);
    // Takes the spare height, so the cards stay together at the top when the column is shorter
    // than the scroll area.
    column->addStretch(1);
    // Sized by the scroll area as it is laid out: given a size now, the content is not measured
    // at its hint first, every wrapped label of the column shaped for nothing.
    scroll_->setWidgetResizable(true);
    // Has to come before setWidget, which resizes a widget to its size hint if it has never been
    // given a size. The height of 0 is provisional: the resizable scroll area sets the real one.
    content->resize(panelWidth, 0);
    scroll_->setWidget(content);
    scroll_->setAccessibleName(tr("Настройки обработки"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    design::FocusRingFrame::attach(scroll_, 0);
    design::scrollFollowsFocus(scroll_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The only item with a stretch: the scroll area takes the height that is left, and the command
    // bar stays at the foot outside the scrolled content.
    layout->addWidget(scroll_, 1);
    // The 1 pt line over the command bar.
    layout->addWidget(new design::ZRHairline(design::ZRPalette::shadow()));
    layout->addWidget(commands_);
    connect(&batch_, &zr::batch::BatchController::phaseChanged, this, &BatchSettingsPanel::refresh);
    refresh();
}

void BatchSettingsPanel::refresh() {
    const bool locked = batch_.isBusy();
    // The note shares its condition with the three cards below, so it is seen exactly while they
    // are disabled. The progress card and the command bar are left out of the lock, as they serve
    // the run itself.
    lockNote_->setVisible(locked);
    // As wholes: every control inside stops reacting, the rows' actions included.
    source_->setEnabled(!locked);
    destination_->setEnabled(!locked);
    export_->setEnabled(!locked);
}

}  // namespace zr::ui::batch
