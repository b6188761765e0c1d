#pragma once
// The bar over the batch grid: the number of photographs, the last run's counts once a run has
// been started, and "Убрать все…", which asks the workspace to clear the list (not while a run
// goes, nor with nothing to clear).
#include <QWidget>

class QLabel;

namespace zr::batch {
class BatchController;
}
namespace zr::workspace {
class WorkspaceModel;
}
namespace zr::ui::design {
class ZRButton;
}

namespace zr::ui::batch {

class BatchListHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 40;

    BatchListHeader(workspace::WorkspaceModel& workspace, zr::batch::BatchController& batch, QWidget* parent = nullptr);

    QLabel* countLabel() const { return count_; }
    QLabel* resultsLabel() const { return results_; }
    design::ZRButton* clearButton() const { return clear_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    workspace::WorkspaceModel& workspace_;
    zr::batch::BatchController& batch_;
    QLabel* count_;
    QLabel* results_;
    design::ZRButton* clear_;
};

}  // namespace zr::ui::batch
