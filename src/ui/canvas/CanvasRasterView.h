#pragma once
// The canvas: shows the workspace's picture at the zoom of its zoom model, with the backdrop, a
// thin frame, the before/after split and registered overlays. It never renders on the main
// thread: each pass composes tiles already rendered (256 device pixels square, on a grid fixed to
// the image so that pans reuse them) and asks a lane for the missing ones, newest generation
// first, visible ones from the centre out. A missing tile shows the best older one, scaled.
//
// Every redraw the workspace asks for starts a generation: its recipe is fetched again and the
// previous generation stays on screen, whole, until the new one covers the view; tiles of two
// generations are never shown side by side. A redraw back to a picture drawn before (the
// provider's picture key) takes up that picture's generation and the tiles still cached for it.
// While a zoom changes, the pass draws what it has with the fast transform; tiles at the new
// scale are rendered once the zoom has rested (at half resolution first on a high-density
// screen), and renders still under way at the scale it left are stopped.
//
// A pass decides what the frame shows and hands it to a presenter, which puts it on screen
// (QPainter on the widget unless another is set).
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <tuple>
#include <vector>

#include "desktop/Clock.h"
#include "desktop/Lane.h"
#include "platform/imaging/Image.h"
#include "platform/imaging/Rect.h"
#include "ui/canvas/CanvasPresenter.h"
#include "ui/canvas/TileCache.h"
#include "ui/canvas/TileLayerKey.h"
#include "ui/canvas/ZoomModel.h"
#include "workspace/CanvasController.h"
#include "workspace/CanvasControllerView.h"
#include "workspace/CanvasImageProvider.h"

namespace zr::engine {
class PerformanceMonitor;
}

namespace zr::ui::canvas {

class CanvasOverlay;

class CanvasRasterView : public QWidget, public workspace::CanvasControllerView {
    Q_OBJECT

public:
    static constexpr int tileSize = 256;
    // The label of the work queue the application gives the canvas.
    static constexpr const char* laneLabel = "net.zorvika.davurod.canvas";
    // The follow-up of a redraw request, the rest a zoom needs before tiles at its scale are
    // rendered, and the wait before a failed render is tried again.
    static constexpr std::chrono::milliseconds followUpDelay{120};
    static constexpr std::chrono::milliseconds zoomRestDelay{120};
    static constexpr std::chrono::milliseconds retryDelay{50};
    static constexpr int maxRetries = 10;
    // Lane items rendering at once, and tiles per item.
    static constexpr int itemsInFlight = 2;
    static constexpr int tilesPerItem = 128;
    // The backdrop's grey for the dark choice.
    static constexpr double defaultBackgroundGray = 0.11;

    // Renders one region of a recipe (y up) as ARGB32 premultiplied pixels, top row first; runs
    // on the lane.
    using TileRenderer =
        std::function<QImage(const imaging::Image& recipe, const imaging::PixelRect& region, std::stop_token stop)>;

    // Renders on `lane` (the canvas's own work queue) and times its follow-ups on `clock`.
    CanvasRasterView(desktop::Lane& lane, desktop::Clock& clock, QWidget* parent = nullptr);
    ~CanvasRasterView() override;

    // ---- What it draws and reports to; none of them owned.
    void setProvider(workspace::CanvasImageProvider* provider);
    workspace::CanvasImageProvider* provider() const { return provider_; }
    // Registers the view with the controller, which holds it weakly.
    void setController(workspace::CanvasController* controller);
    // Draw-pass times go to the monitor, measured with `seconds` (its clock's monotonic seconds).
    void setPerformanceMonitor(engine::PerformanceMonitor* monitor, std::function<double()> seconds);
    void setTileRenderer(TileRenderer renderer);
    void setCacheLimit(std::size_t bytes) { cache_.setLimit(bytes); }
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
    std::int64_t generation() const { return generation_; }
    int drawCount() const { return drawCount_; }
    const TileCache& tileCache() const { return cache_; }
    TileCache& tileCache() { return cache_; }
    // Tiles waiting for the lane or being rendered, or a zoom yet to rest before its tiles are
    // asked for.
    bool rendering() const { return !pending_.empty() || itemsRunning_ > 0 || zoomMoving_; }
    // The last pass's geometry in device pixels: the scale, where image pixel (0, 0)'s grid corner
    // lies (y up from the drawable's bottom), the drawable and the visible part of the picture
    // (y down).
    struct Placement {
        double scale = 0;
        QPoint origin;
        QSize drawable;
        QRect visible;
    };
    const Placement& placement() const { return placement_; }
    // What the pass under way repaints, in points (overlays draw only what meets it); empty
    // between passes.
    const QRegion& exposedRegion() const { return exposed_; }
    // The layer the last pass drew its picture from.
    TileLayerKey shownLayer() const { return shownLayer_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void screenChanged();

    struct TileJob {
        TileLayerKey layer;
        TileCache::Position position;
        imaging::PixelRect region;
        int phase = 0;
        double distance = 0;
    };
    struct TileOutcome {
        QImage image;
        bool opaque = false;
        std::exception_ptr error;
    };
    using TileId = std::tuple<TileLayerKey, int, int>;

    // ---- The pass.
    void drawPass();
    // The layer's tiles inside the device rectangle, the stand-in where they are missing; the
    // missing ones are wanted at `phase`.
    CanvasPresenter::LayerDraw planLayer(const TileLayerKey& layer, const QRect& clip, int phase);
    // Older tiles for the missing region, of `generation` alone when given; what they leave
    // uncovered goes to `uncovered`.
    CanvasPresenter::StandIn planStandIn(const TileLayerKey& layer, const QRegion& missing,
                                         std::optional<std::int64_t> generation = std::nullopt,
                                         QRegion* uncovered = nullptr);
    // The stand-in of a layer with missing tiles: its own generation at other scales, else a
    // generation shown before that covers the whole clip in place of the layer's own tiles.
    void standInFor(CanvasPresenter::LayerDraw& draw);
    // A rectangle of a layer's pixels (y up) in device pixels (y down); `factor` is the drawn
    // scale over the layer's.
    QRectF deviceRect(const imaging::PixelRect& layerRect, double factor = 1) const;
    // The layer pixels, scale `factor` times below the drawn one, that cover a device rectangle.
    imaging::PixelRect layerRect(const QRect& device, double factor = 1) const;
    void takeImageSize();
    void noteScale(double scale);

    // ---- Tiles.
    const std::optional<imaging::Image>& recipe(const TileLayerKey& layer);
    bool hasPicture(const TileLayerKey& layer);
    // Tiles of the layer under the device rectangle (whole squares with `wholeTiles`) not yet
    // rendered, nor under way, nor failed.
    void want(const TileLayerKey& layer, const QRect& clip, int phase, bool wholeTiles);
    void schedule();
    void pump();
    // On the lane: the batch's tiles, rendered as one rectangle when they lie together.
    static std::vector<TileOutcome> renderBatch(const TileRenderer& renderer, const imaging::Image& recipe,
                                                const std::vector<TileJob>& batch, const std::stop_token& token);
    void deliver(const std::vector<TileJob>& jobs, std::vector<TileOutcome> outcomes);
    void startGeneration();
    // Stops the renders under way: their tiles are no longer what the view needs.
    void supersedeRenders();
    void retrySoon();

    desktop::Lane& lane_;
    desktop::Clock& clock_;
    workspace::CanvasImageProvider* provider_ = nullptr;
    QPointer<workspace::CanvasController> controller_;
    engine::PerformanceMonitor* monitor_ = nullptr;
    std::function<double()> seconds_;
    TileRenderer renderer_;
    std::vector<CanvasOverlay*> overlays_;
    std::unique_ptr<CanvasPresenter> presenter_;

    double backgroundGray_ = defaultBackgroundGray;
    bool showOriginal_ = false;
    bool splitEnabled_ = false;
    double splitFraction_ = 0.5;

    ZoomModel zoom_;
    ZoomSize lastImageSize_;
    double reportedRatio_ = 0;
    double lastScale_ = 0;
    bool zoomMoving_ = false;
    Placement placement_;
    QRegion exposed_;
    TileLayerKey shownLayer_;

    std::int64_t generation_ = 1;
    std::int64_t lastGeneration_ = 1;
    // Generations by when they were last made current, latest last, and the picture keys they
    // were made for.
    std::vector<std::int64_t> generationOrder_{1};
    std::vector<std::pair<std::uint64_t, std::int64_t>> pictureGenerations_;
    // Stopped with each generation and each change of scale.
    std::stop_source renderStop_;
    std::map<TileLayerKey, std::optional<imaging::Image>> recipes_;
    TileCache cache_;
    std::vector<TileJob> wanted_;
    std::vector<TileJob> pending_;
    std::set<TileId> inFlight_;
    std::set<TileId> failed_;
    int itemsRunning_ = 0;
    std::multiset<int> runningPhases_;
    int retries_ = 0;
    bool gaveUp_ = false;

    int drawCount_ = 0;
    bool drawScheduled_ = false;
    std::unique_ptr<desktop::Clock::Timer> followUpTimer_;
    std::unique_ptr<desktop::Clock::Timer> restTimer_;
    std::unique_ptr<desktop::Clock::Timer> retryTimer_;
};

}  // namespace zr::ui::canvas
