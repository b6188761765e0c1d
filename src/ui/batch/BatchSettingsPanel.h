#pragma once
// The right-hand panel of the batch screen: progress, the settings source, the destination and
// the export options in a scroll area, and the command bar at its foot. The three settings
// groups are disabled as wholes, under a note saying why, while a run goes or is paused.
#include "ui/design/ZRPanelBackground.h"

class QScrollArea;

namespace zr::batch {
class BatchController;
}
namespace zr::workspace {
class WorkspaceModel;
}

namespace zr::ui::batch {

class BatchCommandBar;
class BatchDestinationCard;
class BatchProgressCard;
class BatchSourceCard;
class BatchSymbolLabel;
class ExportOptionsCard;

class BatchSettingsPanel : public design::ZRPanelBackground {
    Q_OBJECT
public:
    static constexpr int panelWidth = 340;

    BatchSettingsPanel(workspace::WorkspaceModel& workspace, zr::batch::BatchController& batch,
                       QWidget* parent = nullptr);

    BatchProgressCard* progressCard() const { return progress_; }
    BatchSymbolLabel* lockNote() const { return lockNote_; }
    BatchSourceCard* sourceCard() const { return source_; }
    BatchDestinationCard* destinationCard() const { return destination_; }
    ExportOptionsCard* exportCard() const { return export_; }
    BatchCommandBar* commandBar() const { return commands_; }
    QScrollArea* scrollArea() const { return scroll_; }

private:
    void refresh();

    zr::batch::BatchController& batch_;
    QScrollArea* scroll_;
    BatchProgressCard* progress_;
    BatchSymbolLabel* lockNote_;
    BatchSourceCard* source_;
    BatchDestinationCard* destination_;
    ExportOptionsCard* export_;
    BatchCommandBar* commands_;
};

}  // namespace zr::ui::batch
