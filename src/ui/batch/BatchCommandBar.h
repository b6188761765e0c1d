#pragma once
// The foot of the batch panel, by phase: start ("Обработать N фото", disabled with no photos)
// when no run goes; pause and stop while running; continue and stop while paused. Stopping only
// asks: the run goes on until the question is confirmed.
#include <QWidget>

namespace zr::batch {
class BatchController;
}
namespace zr::workspace {
class WorkspaceModel;
}
namespace zr::ui::design {
class ZRButton;
}
namespace zr::ui::design {
class ZRSymbolButton;
}

namespace zr::ui::batch {

class BatchCommandBar : public QWidget {
    Q_OBJECT
public:
    BatchCommandBar(workspace::WorkspaceModel& workspace, zr::batch::BatchController& batch, QWidget* parent = nullptr);

    design::ZRSymbolButton* startButton() const { return start_; }
    design::ZRButton* pauseButton() const { return pause_; }
    design::ZRButton* resumeButton() const { return resume_; }
    design::ZRButton* stopButton() const { return stop_; }

private:
    void refresh();

    workspace::WorkspaceModel& workspace_;
    zr::batch::BatchController& batch_;
    design::ZRSymbolButton* start_;
    design::ZRButton* pause_;
    design::ZRButton* resume_;
    design::ZRButton* stop_;
};

}  // namespace zr::ui::batch
