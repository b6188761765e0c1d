#pragma once
// The whole content of the main window: from the top the header bar, the banners that come and
// go, a hairline and the working area chosen by the workspace's mode. Over the working area lie
// the transient layers (notice toast, drop overlay), which take no mouse; the view is the
// window's drop target and presents the settings synchronisation sheet while the workspace asks
// for it. It handles no keys itself: the menu commands and the editor own them.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "workspace/WorkspaceModel.h"

class QStackedWidget;
class QVBoxLayout;
class QGridLayout;

namespace zr::app {

class MainView : public QWidget {
    Q_OBJECT
public:
    static constexpr int headerHeight = 50;

    explicit MainView(workspace::WorkspaceModel& workspace, QWidget* parent = nullptr);
    ~MainView() override;

    workspace::WorkspaceModel& workspace() const { return workspace_; }

    // The header bar's place at the top, headerHeight points high; the view takes the widget
    // and drops the one it replaces.
    void setHeader(QWidget* header);
    QWidget* header() const { return header_; }

    // Banners (update progress, feedback invitation) between the header and the hairline, in
    // the order they are added; each shows and hides itself.
    void addBanner(QWidget* banner);

    // The working area of a mode; the view takes the widget and drops the one it replaces. The
    // modes start with an empty area.
    void setModeView(workspace::WorkspaceMode mode, QWidget* view);
    QWidget* modeView(workspace::WorkspaceMode mode) const;
    // The one shown now, following the workspace's mode.
    QWidget* currentModeView() const;

    // A widget over the working area, taking no mouse, placed in the area by `alignment` (none:
    // it fills the area). The notice toast goes bottom-centred, the drop overlay fills.
    void addOverlay(QWidget* overlay, Qt::Alignment alignment);
    // The layer holding the overlays; it always covers the working area.
    QWidget* overlayLayer() const { return overlayLayer_; }

    // The window's drop target: the handler's event filter receives this view's drag enter,
    // move, leave and drop events (and those its children do not accept). Replaces an earlier
    // handler.
    void installDropTarget(QObject* handler);
    QObject* dropTarget() const { return dropTarget_; }

    // Called with the request each time the workspace asks for the synchronisation sheet (its
    // syncRequest becomes set or changes to another request). Dismissing the sheet sets the
    // request back to none through the workspace.
    using SyncSheetPresenter = std::function<void(const workspace::SyncRequest&)>;
    void setSyncSheetPresenter(SyncSheetPresenter presenter);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showMode();
    void syncRequestDidChange();
    void placeOverlayLayer();

    workspace::WorkspaceModel& workspace_;
    QVBoxLayout* layout_ = nullptr;
    QPointer<QWidget> header_;
    QVBoxLayout* banners_ = nullptr;
    QStackedWidget* area_ = nullptr;
    QWidget* modeViews_[3] = {nullptr, nullptr, nullptr};
    QWidget* overlayLayer_ = nullptr;
    QGridLayout* overlays_ = nullptr;
    QPointer<QObject> dropTarget_;
    SyncSheetPresenter presentSyncSheet_;
    std::optional<QUuid> presentedSync_;
};

}  // namespace zr::app
