/*
 * Shows the row of batch buttons that fits the controller's phase and passes their clicks on to
 * the controller. A click changes nothing in the row itself: the buttons change when phaseChanged
 * or photosChanged calls refresh(), which reads phase and photo count afresh. Since refresh()
 * keeps no state of its own between calls, it may run at any time and in any order of signals.
 */
#include "ui/batch/BatchCommandBar.h"

#include <QHBoxLayout>

#include <utility>

#include "batch/BatchController.h"
#include "ui/design/Metrics.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZRSymbolButton.h"
#include "workspace/WorkspaceModel.h"

namespace zr::ui::batch {

BatchCommandBar::BatchCommandBar(workspace::WorkspaceModel& workspace, zr::batch::BatchController& batch,
                                 QWidget* parent)
    : QWidget(parent), workspace_(workspace), batch_(batch),
      start_(new design::ZRSymbolButton(QStringLiteral("play.fill"), QString(),
                                        {design::ZRButtonKind::primary, true, true}, this)),
      pause_(new design::ZRButton(tr("Пауза"), {design::ZRButtonKind::secondary, false, true}, this)),
      resume_(new design::ZRButton(tr("Продолжить"), {design::ZRButtonKind::primary, false, true}, this)),
      stop_(new design::ZRButton(tr("Остановить…"), {design::ZRButtonKind::destructive, false, true}, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(design::margins(design::Space::pt12));
    row->setSpacing(design::Space::pt8);
    row->addWidget(start_);
    row->addWidget(pause_);
    row->addWidget(resume_);
    row->addWidget(stop_);
    connect(start_, &QPushButton::clicked, this, [this] { batch_.requestStart(); });
    connect(pause_, &QPushButton::clicked, this, [this] { batch_.pause(); });
    connect(resume_, &QPushButton::clicked, this, [this] { batch_.resume(); });
    connect(stop_, &QPushButton::clicked, this, [this] { batch_.requestStop(); });
    connect(&batch_, &zr::batch::BatchController::phaseChanged, this, &BatchCommandBar::refresh);
    connect(&workspace_, &workspace::WorkspaceModel::photosChanged, this, &BatchCommandBar::refresh);
    // The signals tell of later changes; this first call fits the row to a run that may already be
    // going.
    refresh();
}

void BatchCommandBar::refresh() {
    using Phase = zr::batch::BatchController::Phase;
    const Phase phase = batch_.phase();
    const bool running = phase == Phase::running;
    const bool paused = phase == Phase::paused;
    const long long count = (long long)workspace_.photos().size();
    start_->setLabel(tr("Обработать %n фото", nullptr, int(count)));
    start_->setAccessibleName(start_->label());
    // Set before the focus is handed on below, which skips disabled buttons: with no photos, start
    // can be shown and still not take the focus.
    start_->setEnabled(count > 0);
    const std::pair<QWidget*, bool> buttons[] = {
        {start_, !running && !paused}, {pause_, running}, {resume_, paused}, {stop_, running || paused}};
    // The keyboard stays in the row: a button that goes while it has the focus hands it to the
    // first one shown in its stead, before it hides (Qt would pass it on down the window's chain).
    QWidget* focused = window()->focusWidget();
    bool handOver = false;
    for (const auto& [button, shown] : buttons) {
        if (shown) button->setVisible(true);
        if (button == focused && !shown) handOver = true;
    }
    if (handOver) {
        // The order of the array decides who gets the focus. Going from running to paused with the
        // focus on pause_, start_ is not shown, so resume_ takes it ahead of stop_.
        for (const auto& [button, shown] : buttons) {
            if (shown && button->isEnabled()) {
                button->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
    // Hiding comes last, when the focus has already moved.
    for (const auto& [button, shown] : buttons)
        if (!shown) button->setVisible(false);
}

}  // namespace zr::ui::batch
