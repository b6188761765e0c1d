#pragma once
// The canvas's tiles and where they come from: generations of the picture, the recipes fetched
// for them, the cache, and the tiles wanted by a pass, pending, under way on the lane or failed.
// A pass says which tiles it lacks; the supply asks the lane for them, newest generation first,
// visible ones from the centre out, and says `changed` when what a pass would show has changed
// (tiles arrived, a retry is due, a zoom came to rest). Nothing here paints or renders on the
// main thread. Main thread.
#include <QObject>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <tuple>
#include <utility>
#include <vector>

#include "desktop/Clock.h"
#include "desktop/Coalescer.h"
#include "desktop/Lane.h"
#include "platform/imaging/Image.h"
#include "platform/imaging/Rect.h"
#include "ui/canvas/TileCache.h"
#include "ui/canvas/TileLayerKey.h"
#include "ui/canvas/TilePlacement.h"
#include "ui/canvas/ZoomModel.h"
#include "ui/canvas/rendering/TileRendering.h"
#include "workspace/CanvasImageProvider.h"

namespace zr::ui::canvas {

class TileSupply : public QObject {
    Q_OBJECT

public:
    static constexpr int tileSize = 256;
    // The rest a zoom needs before tiles at its scale are rendered, and the wait before a failed
    // render is tried again.
    static constexpr std::chrono::milliseconds zoomRestDelay{120};
    static constexpr std::chrono::milliseconds retryDelay{50};
    static constexpr int maxRetries = 10;
    // Lane items rendering at once, and tiles per item.
    static constexpr int itemsInFlight = 2;
    static constexpr int tilesPerItem = 128;

    // Renders on `lane` (the canvas's own work queue) and times its waits on `clock`.
    TileSupply(desktop::Lane& lane, desktop::Clock& clock, QObject* parent = nullptr);
    ~TileSupply() override;

    // ---- Where pictures come from; each change starts a generation.
    void setProvider(workspace::CanvasImageProvider* provider);
    workspace::CanvasImageProvider* provider() const { return provider_; }
    void setTileRenderer(TileRenderer renderer);
    // The picture's size in source pixels; a new one keeps no older generation in its place.
    void setImageSize(ZoomSize size);
    ZoomSize imageSize() const { return imageSize_; }

    // ---- Generations.
    // The provider's picture changed: its recipes are fetched again. A picture drawn before (its
    // picture key) takes up that picture's generation and the tiles still cached for it.
    void startGeneration();
    std::int64_t generation() const { return generation_; }
    // Generations by when they were last made current, latest last.
    const std::vector<std::int64_t>& generationOrder() const { return generationOrder_; }

    // ---- Zoom.
    // The pass draws at `scale`; a change from the last one is a zoom, under way until it rests.
    void noteScale(double scale);
    bool zoomMoving() const { return zoomMoving_; }

    // ---- A pass.
    // Starts a pass: what the last one wanted is forgotten.
    void beginPass() { wanted_.clear(); }
    // Whether the layer has a picture to draw; while a zoom moves, one known for its generation
    // answers.
    bool hasPicture(const TileLayerKey& layer);
    // Whether the layer's recipe is at hand (fetched from the provider when not yet asked).
    bool hasRecipe(const TileLayerKey& layer) { return recipe(layer).has_value(); }
    // Tiles of the layer under the device rectangle of the pass at `placement` (whole squares
    // with `wholeTiles`) not yet rendered, nor under way, nor failed, are wanted at `phase`
    // (lower first; nearer the drawable's centre first within a phase).
    void want(const TilePlacement& placement, const TileLayerKey& layer, const QRect& clip, int phase, bool wholeTiles);
    // Hands the wanted tiles to the lane in order; the ones wanted by the last pass before
    // replace what was pending.
    void schedule();

    // ---- State, for the pass and for tests.
    // Tiles waiting for the lane or being rendered, or a zoom yet to rest before its tiles are
    // asked for.
    bool rendering() const { return !pending_.empty() || itemsRunning_ > 0 || zoomMoving_; }
    const TileCache& cache() const { return cache_; }
    TileCache& cache() { return cache_; }

signals:
    // What a pass would show has changed.
    void changed();

private:
    struct TileJob {
        TileLayerKey layer;
        TileCache::Position position;
        imaging::PixelRect region;
        int phase = 0;
        double distance = 0;
    };
    using TileId = std::tuple<TileLayerKey, int, int>;

    const std::optional<imaging::Image>& recipe(const TileLayerKey& layer);
    void pump();
    void deliver(const std::vector<TileJob>& jobs, std::vector<RenderedTile> outcomes);
    // Stops the renders under way: their tiles are no longer what the view needs.
    void supersedeRenders();
    void retrySoon();
    void retry();

    desktop::Lane& lane_;
    workspace::CanvasImageProvider* provider_ = nullptr;
    TileRenderer renderer_;
    ZoomSize imageSize_;
    double lastScale_ = 0;
    bool zoomMoving_ = false;

    std::int64_t generation_ = 1;
    std::int64_t lastGeneration_ = 1;
    std::vector<std::int64_t> generationOrder_{1};
    // The picture keys generations were made for.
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

    std::unique_ptr<desktop::Clock::Timer> restTimer_;
    // Failures in a row wait once for their retry.
    desktop::Coalescer retry_;
};

}  // namespace zr::ui::canvas
