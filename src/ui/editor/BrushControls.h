#pragma once
// The brush panel of the heal card: the decision map's switch, the spot brush with its mode and
// size, the count of the person's own marks with their reset, and a coach hint until it is
// dismissed. The map and the brush exclude each other after a click here; both switches need
// an open photograph. Everything shown is the workspace's.
#include <QWidget>

#include "ui/editor/ViewPreference.h"

class QSlider;
class QLabel;

namespace zr::workspace {
class WorkspaceModel;
}
namespace zr::ui::design {
class ZRPlainButton;
class ZRSegmented;
class ZRSymbolButton;
}  // namespace zr::ui::design

namespace zr::ui::editor {

namespace detail {
class SymbolLabel;
}  // namespace detail

class BrushControls : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* coachKey = "didSeeBrushControlsCoach";
    // Slider steps over its travel.
    static constexpr int sliderSteps = 1000;

    BrushControls(workspace::WorkspaceModel& model, ViewPreference coach, QWidget* parent = nullptr);

    // ---- Its parts, for tests.
    // The map's button as it stands now.
    design::ZRSymbolButton* mapButton() const;
    design::ZRSymbolButton* brushButton() const;
    bool mapHintShown() const;
    QString editCountText() const;  // empty while absent
    design::ZRSegmented* modePicker() const { return modes_; }
    QSlider* sizeSlider() const { return slider_; }
    QString sizeText() const;
    bool brushRowsShown() const;
    bool coachShown() const;
    design::ZRPlainButton* coachDismiss() const { return coachClose_; }
    design::ZRPlainButton* resetButton() const { return reset_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggleMap();
    void toggleBrush();
    void refresh();
    int spotCount() const;

    workspace::WorkspaceModel& model_;
    ViewPreference coach_;
    design::ZRSymbolButton* mapOn_;
    design::ZRSymbolButton* mapOff_;
    detail::SymbolLabel* mapHint_;
    design::ZRSymbolButton* brushOn_;
    design::ZRSymbolButton* brushOff_;
    QLabel* count_;
    QWidget* brushRows_;
    design::ZRSegmented* modes_;
    QSlider* slider_;
    QLabel* size_;
    QWidget* coachRow_;
    design::ZRPlainButton* coachClose_;
    design::ZRPlainButton* reset_;
    QWidget* divider_;
};

}  // namespace zr::ui::editor
