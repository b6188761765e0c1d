#pragma once
// The canvas: shows the workspace's picture at the zoom of its zoom model, with the backdrop, a
// thin frame, the before/after split and registered overlays. It never renders on the main
// thread: each pass composes tiles already rendered (256 device pixels square, on a grid fixed to
// the image so that pans reuse them) and tells its tile supply which ones it lacks. A missing
// tile shows the best older one, scaled.
//
// Every redraw the workspace asks for starts a generation, and the previous generation stays on
// screen, whole, until the new one covers the view; tiles of two generations are never shown
// side by side. While a zoom changes, the pass draws what it has with the fast transform; tiles
// at the new scale are asked for once the zoom has rested (at half resolution first on a
// high-density screen).
//
// A pass gathers the view's state, has its frame planner decide what the frame shows, and hands
// the plan to a presenter, which puts it on screen (QPainter on the widget unless another is set).
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/Clock.h"
#include "desktop/Coalescer.h"
#include "desktop/Lane.h"
#include "platform/imaging/Rect.h"
#include "ui/canvas/CanvasPresenter.h"
#include "ui/canvas/FramePlanner.h"
#include "ui/canvas/TileCache.h"
#include "ui/canvas/TileLayerKey.h"
#include "ui/canvas/TilePlacement.h"
#include "ui/canvas/TileSupply.h"
#include "ui/canvas/ZoomModel.h"
#include "ui/design/ZRPalette.h"
#include "workspace/CanvasController.h"
#include "workspace/CanvasControllerView.h"
#include "workspace/CanvasImageProvider.h"

namespace zr::ui::canvas {

class CanvasOverlay;

class CanvasRasterView : public QWidget, public workspace::CanvasControllerView {
    Q_OBJECT

public:
    static constexpr int tileSize = TileSupply::tileSize;
    // The label of the work queue the application gives the canvas.
    static constexpr const char* laneLabel = "net.zorvika.davurod.canvas";
    // The follow-up of a redraw request.
    static constexpr std::chrono::milliseconds followUpDelay{120};
    static constexpr std::chrono::milliseconds zoomRestDelay = TileSupply::zoomRestDelay;
    static constexpr std::chrono::milliseconds retryDelay = TileSupply::retryDelay;
    static constexpr int maxRetries = TileSupply::maxRetries;
    // The backdrop's grey for the dark choice.
    static constexpr double defaultBackgroundGray = design::backdropLevel::standard;

    // Renders one region of a recipe (y up); runs on the lane.
    using TileRenderer = canvas::TileRenderer;

    // Renders on `lane` (the canvas's own work queue) and times its follow-ups on `clock`.
    CanvasRasterView(desktop::Lane& lane, desktop::Clock& clock, QWidget* parent = nullptr);
    ~CanvasRasterView() override;

    // ---- What it draws and reports to; none of them owned.
    void setProvider(workspace::CanvasImageProvider* provider);
    workspace::CanvasImageProvider* provider() const { return supply_.provider(); }
    // Registers the view with the controller, which holds it weakly.
    void setController(workspace::CanvasController* controller);
    // Draw passes are timed with `seconds` (monotonic seconds; the steady clock when empty).
    void setDrawClock(std::function<double()> seconds);
    void setTileRenderer(TileRenderer renderer);
    void setCacheLimit(std::size_t bytes) { supply_.cache().setLimit(bytes); }
    // Replaces the presenter the frames go to.
    void setPresenter(std::unique_ptr<CanvasPresenter> presenter);

    // ---- The view fields; each repaints when it changes.
    double backgroundGray() const { return backgroundGray_; }
    void setBackgroundGray(double gray);
    bool showOriginal() const { return showOriginal_; }
    void setShowOriginal(bool value);
    bool splitEnabled() const { return splitEnabled_; }
    void setSplitEnabled(bool value);
    // Mirrored to the controller when it moves by more than 0.0005.
    double splitFraction() const { return splitFraction_; }
    void setSplitFraction(double fraction);
    void addOverlay(CanvasOverlay* overlay);
    void removeOverlay(CanvasOverlay* overlay);

    // ---- Zoom.
    const ZoomModel& zoomModel() const { return zoom_; }
    // Zooms about `anchor` (view points, y down), or about the centre.
    void setZoom(double pointsPerPixel, std::optional<QPointF> anchor = std::nullopt);
    // Puts the image point `focus` at the view's centre, as far as the image covers the view.
    void panTo(ZoomPoint focus);
    // Hands the zoom as drawn to the controller.
    void reportZoom();

    // ---- The controller's view.
    QObject* viewObject() override { return this; }
    void fitImage() override;
    void zoomAboutCentre(double pointsPerPixel) override { setZoom(pointsPerPixel); }
    double effectiveZoom() const override { return zoom_.effectiveZoom(); }
    double backingScale() const override;
    // Repaints now and makes sure a pass really runs soon; starts a generation.
    void requestDraw() override;
    // The same without a new generation: the tiles on hand stay valid.
    void requestOverlayDraw() override;

    // ---- What the passes did, for tests and measurements.
    std::int64_t generation() const { return supply_.generation(); }
    int drawCount() const { return drawCount_; }
    const TileCache& tileCache() const { return supply_.cache(); }
    TileCache& tileCache() { return supply_.cache(); }
    const TileSupply& tileSupply() const { return supply_; }
    // Tiles waiting for the lane or being rendered, or a zoom yet to rest before its tiles are
    // asked for.
    bool rendering() const { return supply_.rendering(); }
    // The last pass's geometry in device pixels.
    using Placement = TilePlacement;
    const Placement& placement() const { return placement_; }
    // What the pass under way repaints, in points (overlays draw only what meets it); empty
    // between passes.
    const QRegion& exposedRegion() const { return exposed_; }
    // The layer the last pass drew its picture from.
    TileLayerKey shownLayer() const { return shownLayer_; }

signals:
    // A draw pass has ended; it began at `drawStart` on the draw clock (the performance figures).
    void drawPassTimed(double drawStart);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void screenChanged();
    // Repaints soon, and once more after the follow-up delay when no pass ran meanwhile.
    void scheduleDraw();
    void followUp();

    // ---- The pass: the planner decides what the frame shows, the presenter puts it on screen.
    void drawPass();
    void takeImageSize();

    TileSupply supply_;
    FramePlanner planner_{supply_};
    QPointer<workspace::CanvasController> controller_;
    std::function<double()> seconds_;
    std::vector<CanvasOverlay*> overlays_;
    std::unique_ptr<CanvasPresenter> presenter_;

    double backgroundGray_ = defaultBackgroundGray;
    bool showOriginal_ = false;
    bool splitEnabled_ = false;
    double splitFraction_ = 0.5;

    ZoomModel zoom_;
    ZoomSize lastImageSize_;
    double reportedRatio_ = 0;
    Placement placement_;
    QRegion exposed_;
    TileLayerKey shownLayer_;

    int drawCount_ = 0;
    // The passes drawn when the follow-up under way was asked for.
    int drawCountAtRequest_ = 0;
    desktop::Coalescer followUp_;
};

}  // namespace zr::ui::canvas
