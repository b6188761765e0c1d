#pragma once
// The invitation to drop portraits on the empty workspace: the brand mark, the two lines of
// text, the add button with the new-photo preset chip and three feature chips, on a rounded
// plate whose dashed accent border keeps moving (two dash periods every 2.4 s) and brightens
// while the pointer is over it. The moving dashes repaint only the border.
#include <QWidget>

#include <chrono>

#include "ui/design/Metrics.h"
#include "ui/design/PaintCache.h"

namespace zr::workspace {
class WorkspaceModel;
}
namespace zr::ui::design {
class ZRLoop;
class ZRMotion;
class ZRSymbolButton;
}  // namespace zr::ui::design
namespace zr::ui::presets {
class NewPhotoPresetChooser;
}  // namespace zr::ui::presets

namespace zr::ui::editor {

class DropZone : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds dashPeriod{2400};
    static constexpr double dashTravel = 34;
    static constexpr double dashLength = 9;
    static constexpr double gapLength = 8;
    static constexpr double lineWidth = 1.6;
    static constexpr double radius = design::Radius::pt28;

    // The chip follows the model's preset for new photographs.
    explicit DropZone(workspace::WorkspaceModel& model, QWidget* parent = nullptr);

    // 0…1 of the dash travel; the animation sets it while the zone is shown.
    double phase() const { return phase_; }
    void setPhase(double phase);
    bool isHovering() const { return hovering_; }
    // 0 idle … 1 hovered, as drawn.
    double hoverProgress() const;
    bool isAnimating() const;
    design::ZRSymbolButton* addButton() const { return add_; }
    presets::NewPhotoPresetChooser* presetChooser() const { return chooser_; }
    // What one step of the dashes repaints.
    QRegion borderRegion() const;

signals:
    // The add button asks for the panel that adds photographs.
    void addRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setHovering(bool hovering);

    double phase_ = 0;
    bool hovering_ = false;
    design::ZRMotion* hover_;
    design::ZRLoop* dashes_ = nullptr;
    design::ZRSymbolButton* add_;
    presets::NewPhotoPresetChooser* chooser_;
    design::PaintCache plate_;
};

}  // namespace zr::ui::editor
