#pragma once
// The panel's progress card: the phase title, the bar, "N из M" with the remaining time while a
// run goes with an estimate, and the number of failures from the first one on. The counts of the
// last run stay until the next start.
#include "ui/design/ZRCard.h"

class QLabel;

namespace zr::batch {
class BatchController;
}
namespace zr::ui::design {
class ZRProgressBar;
}

namespace zr::ui::batch {

class BatchSymbolLabel;

class BatchProgressCard : public design::ZRCard {
    Q_OBJECT
public:
    explicit BatchProgressCard(zr::batch::BatchController& batch, QWidget* parent = nullptr);

    QLabel* phaseLabel() const { return phase_; }
    design::ZRProgressBar* bar() const { return bar_; }
    QLabel* countLabel() const { return count_; }
    QLabel* remainingLabel() const { return remaining_; }
    BatchSymbolLabel* failuresLabel() const { return failures_; }

private:
    void refresh();

    zr::batch::BatchController& batch_;
    QLabel* phase_;
    design::ZRProgressBar* bar_;
    QLabel* count_;
    QLabel* remaining_;
    BatchSymbolLabel* failures_;
    bool announcedEnd_ = false;
};

}  // namespace zr::ui::batch
