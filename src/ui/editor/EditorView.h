#pragma once
// The editor's working area: the stage in the backdrop's grey with the canvas and what floats
// over it, beside the inspector column. While there are no photographs the stage holds the empty
// workspace instead. Everything shown is read from the workspace; the view keeps no state of its
// own besides which of its layers exist. The photo keys cover the whole area.
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "ui/editor/EmptyWorkspaceView.h"
#include "ui/editor/OpenFailureCard.h"
#include "ui/toolcolumn/ToolColumnView.h"
#include "workspace/PhotoItem.h"
#include "workspace/WorkspaceValues.h"

namespace zr::desktop {
class Clock;
class Lane;
}  // namespace zr::desktop
namespace zr::platform {
class UserDefaults;
}
namespace zr::workspace {
class WorkspaceModel;
}
namespace zr::ui::canvas {
class CanvasView;
class PhotoKeys;
struct CanvasKey;
}  // namespace zr::ui::canvas

namespace zr::ui::editor {

class BrushCanvasHUD;
class CanvasHUD;
class CanvasStatusRow;
class SplitKnob;

namespace detail {
class ProgressCard;
class Stage;
class StageLabels;
}  // namespace detail

class EditorView : public QWidget {
    Q_OBJECT
public:
    using WidgetFactory = std::function<QWidget*(QWidget* parent)>;
    struct Setup {
        platform::UserDefaults* defaults = nullptr;  // required: the view preferences
        desktop::Lane* canvasLane = nullptr;         // required: the canvas renders its tiles here
        desktop::Clock* clock = nullptr;             // required
        WidgetFactory whatsNew;                      // the what's-new card; none: no card
        PluginOfferCard::Installer plugins;
        session::ThumbnailCache* thumbnails = nullptr;
        ResumeCard::WallClock now;
        // The inspector's looks and questions.
        looks::LookCatalog* lookCatalog = nullptr;
        desktop::Lane* lookListLane = nullptr;
        bool looksEnabled = true;
        presets::QuestionPort* questions = nullptr;
    };
    // Where the floating bars sit from the stage's edges.
    static constexpr int edgePadding = 14;
    static constexpr int failurePadding = 24;

    // The backdrop's grey level.
    static double backdropGray(workspace::CanvasBackdrop backdrop);

    EditorView(workspace::WorkspaceModel& model, Setup setup, QWidget* parent = nullptr);
    ~EditorView() override;

    // ---- Its layers, for tests; none while not shown.
    QWidget* stage() const;
    canvas::CanvasView* canvasView() const { return canvas_; }
    // What a screen reader calls the canvas: the photo's file name and what it shows
    // ("a.jpg, обработано, кисть включена"), "Фото" without a photo.
    QString canvasName() const;
    EmptyWorkspaceView* emptyWorkspace() const { return empty_; }
    toolcolumn::ToolColumnView* inspector() const { return inspector_; }
    canvas::PhotoKeys* photoKeys() const { return keys_; }
    CanvasStatusRow* statusRow() const { return status_; }
    OpenFailureCard* failureCard() const { return failure_; }
    BrushCanvasHUD* brushHud() const;
    SplitKnob* splitKnob() const;
    CanvasHUD* canvasHud() const;
    // The progress card's text; empty while it is not shown.
    QString progressText() const;
    // The labels over the stage; empty strings when not shown.
    QString originalLabel() const;
    QString afterLabel() const;
    QString maskLabel() const;

    // The canvas's key handling, as its key handler runs it.
    void handleCanvasKey(const canvas::CanvasKey& key);

private:
    void refresh();
    void refreshFailure();
    void stepByKey(int offset);
    void nameCanvas();
    void focusShownPhoto();
    void layOutStage();
    void restack();
    void showEmpty(bool empty);

    workspace::WorkspaceModel& model_;
    Setup setup_;
    detail::Stage* stage_;
    canvas::CanvasView* canvas_;
    detail::StageLabels* labels_;
    CanvasStatusRow* status_;
    detail::ProgressCard* progress_;
    QPointer<OpenFailureCard> failure_;
    std::optional<workspace::OpenFailure> shownFailure_;
    // A step through the photos by key is spoken once the next photo is selected.
    bool steppedByKey_ = false;
    std::optional<QUuid> namedPhoto_;
    // The photograph the canvas last took the keyboard for.
    std::optional<QUuid> focusedPhoto_;
    BrushCanvasHUD* brushHud_;
    SplitKnob* knob_;
    CanvasHUD* hud_;
    QPointer<EmptyWorkspaceView> empty_;
    toolcolumn::ToolColumnView* inspector_;
    canvas::PhotoKeys* keys_;
    std::vector<QWidget*> stacked_;
};

}  // namespace zr::ui::editor
