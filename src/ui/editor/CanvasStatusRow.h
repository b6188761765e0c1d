#pragma once
// The layer along the canvas's bottom edge with its small status elements: the analysis chip at
// the leading end, and 190 pt kept free at the trailing end for the zoom bar. It takes no
// pointer events anywhere.
#include <QWidget>

namespace zr::workspace {
class WorkspaceModel;
}

namespace zr::ui::editor {

class GuardChipSlot;

class CanvasStatusRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int padding = 14;
    static constexpr int trailingReserve = 190;

    explicit CanvasStatusRow(workspace::WorkspaceModel& model, QWidget* parent = nullptr);

    GuardChipSlot* chip() const { return chip_; }

private:
    GuardChipSlot* chip_;
};

}  // namespace zr::ui::editor
