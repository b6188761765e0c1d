#pragma once
// The capsule over the canvas while the brush is on: the mode's symbol and title, the size and,
// until dismissed, the keyboard hints. It always takes its ideal size.
#include <QWidget>

#include "ui/editor/ViewPreference.h"

namespace zr::workspace {
class WorkspaceModel;
}

namespace zr::ui::design {
class ZRPlainButton;
}

namespace zr::ui::editor {

namespace detail {
class SymbolLabel;
}  // namespace detail

class BrushCanvasHUD : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* coachKey = "didSeeBrushHUDCoach";
    // Room around the capsule for its shadow.
    static constexpr int shadowRoom = 14;

    BrushCanvasHUD(workspace::WorkspaceModel& model, ViewPreference coach, QWidget* parent = nullptr);

    QString modeTitle() const;
    QString sizeText() const;
    bool hintShown() const;
    design::ZRPlainButton* hintDismiss() const { return close_; }
    // The capsule inside the widget.
    QRectF capsule() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    workspace::WorkspaceModel& model_;
    ViewPreference coach_;
    detail::SymbolLabel* symbol_;
    detail::SymbolLabel* title_;
    detail::SymbolLabel* size_;
    detail::SymbolLabel* hint_;
    design::ZRPlainButton* close_;
};

}  // namespace zr::ui::editor
