/*
 * Shows the progress of a batch run and speaks its end. The constructor builds the rows once; from
 * then on refresh rereads everything from the controller whenever its phase, counts or times
 * change. The one thing remembered between calls is announcedEnd_, which keeps the later signals
 * of an ended run from speaking the notice again.
 */
#include "ui/batch/BatchProgressCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "batch/BatchController.h"
#include "ui/batch/BatchSymbolLabel.h"
#include "ui/design/Accessibility.h"
#include "ui/design/Metrics.h"
#include "ui/design/TextStyle.h"
#include "ui/design/ZREyebrow.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRProgressBar.h"

namespace zr::ui::batch {
BatchProgressCard::BatchProgressCard(zr::batch::BatchController& batch, QWidget* parent)
    : design::ZRCard(nullptr, parent), batch_(batch), phase_(design::styledLabel({}, design::TextStyle::detail())),
      bar_(new design::ZRProgressBar(0.0, 6)), count_(design::styledLabel({}, design::TextStyle::counter())),
      remaining_(design::styledLabel({}, design::TextStyle::detail())),
      failures_(
          new BatchSymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), {}, design::ZRPalette::warning())) {
    contentLayout()->setSpacing(design::Space::pt10);
    auto* title = new QWidget;
    auto* top = new QHBoxLayout(title);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(new design::ZREyebrow(tr("Прогресс")));
    top->addStretch(1);
    // The layout hands the label to title as its parent; count_ and remaining_ are adopted by
    // counts in the same way.
    top->addWidget(phase_);
    addContent(title);
    bar_->setAccessibleName(tr("Прогресс"));
    addContent(bar_);
    auto* counts = new QWidget;
    auto* row = new QHBoxLayout(counts);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(count_);
    row->addStretch(1);
    row->addWidget(remaining_);
    addContent(counts);
    addContent(failures_);

    connect(&batch_, &zr::batch::BatchController::phaseChanged, this, &BatchProgressCard::refresh);
    connect(&batch_, &zr::batch::BatchController::countsChanged, this, &BatchProgressCard::refresh);
    connect(&batch_, &zr::batch::BatchController::timesChanged, this, &BatchProgressCard::refresh);
    refresh();
}

void BatchProgressCard::refresh() {
    // The running title carries the parallelism of the moment, which the gate may have lowered.
    phase_->setText(batch_.phaseTitle());
    // The end of a run is spoken at once, whatever has focus.
    using Phase = zr::batch::BatchController::Phase;
    const bool ended = batch_.phase() == Phase::finished || batch_.phase() == Phase::cancelled;
    // Speaks on the step into an ended phase only. A countsChanged after finished finds
    // announcedEnd_ true and stays silent; a refresh in a phase that is not an end clears it for
    // the next run. The label's text must be set before this, as it is what gets spoken.
    if (ended && !announcedEnd_) design::speakNotice(this, phase_->text());
    announcedEnd_ = ended;
    // With a total of 0 the bar is held at 0.0 and progress() is not asked.
    bar_->setValue(batch_.total() >= 1 ? batch_.progress() : 0.0);
    count_->setText(batch_.countText());
    const QString remaining = batch_.remainingText();
    remaining_->setText(remaining);
    // An empty text means there is no estimate to show, so the label is hidden.
    remaining_->setVisible(!remaining.isEmpty());
    failures_->setText(tr("Ошибок: %1").arg(batch_.failed()));
    failures_->setVisible(batch_.failed() >= 1);
}

}  // namespace zr::ui::batch
