// Which tiles a pass wants, in what order the lane renders them, and what comes back. The main
// thread decides; the lane renders a few tiles of one layer per item, side by side, and hands
// them back together.
#include "ui/canvas/TileSupply.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <utility>

#include "platform/PlatformError.h"
#include "platform/imaging/Errors.h"

namespace zr::ui::canvas {

namespace {

imaging::PixelRect squareOf(TileCache::Position position) {
    const int size = TileSupply::tileSize;
    return {position.first * size, position.second * size, size, size};
}

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::CancellationError&) {
        return true;
    } catch (const imaging::RenderCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

TileSupply::TileSupply(desktop::Lane& lane, desktop::Clock& clock, QObject* parent)
    : QObject(parent), lane_(lane),
      renderer_([](const imaging::Image& recipe, const imaging::PixelRect& region, std::stop_token stop) {
          return renderRegion(canvasContext(), recipe, region, std::move(stop));
      }),
      restTimer_(clock.makeTimer()), retry_(clock, retryDelay, [this] { retry(); }) {}

TileSupply::~TileSupply() { renderStop_.request_stop(); }

void TileSupply::setProvider(workspace::CanvasImageProvider* provider) {
    provider_ = provider;
    // Picture keys are the provider's own.
    pictureGenerations_.clear();
    startGeneration();
}

void TileSupply::setTileRenderer(TileRenderer renderer) {
    renderer_ = std::move(renderer);
    // Tiles made by the last renderer serve no picture again.
    pictureGenerations_.clear();
    startGeneration();
}

void TileSupply::setImageSize(ZoomSize size) {
    if (size == imageSize_) return;
    imageSize_ = size;
    // Older generations drew another geometry: none stays in place of the new picture.
    generationOrder_ = {generation_};
    // The scale change that follows is no zoom gesture.
    lastScale_ = 0;
}

const std::optional<imaging::Image>& TileSupply::recipe(const TileLayerKey& layer) {
    const auto found = recipes_.find(layer);
    if (found != recipes_.end()) return found->second;
    std::optional<imaging::Image> made;
    if (provider_ && layer.generation == generation_) {
        const auto picture = provider_->renderPreview(layer.original, layer.scale);
        if (picture && !picture->isEmpty())
            made = tileRecipe(*picture, layer.scale, imageSize_.width, imageSize_.height);
    }
    return recipes_[layer] = std::move(made);
}

bool TileSupply::hasPicture(const TileLayerKey& layer) {
    // While a zoom moves nothing renders at its scales: the workspace is not asked for their
    // recipes, one known for this generation answers.
    if (zoomMoving_)
        for (const auto& [key, made] : recipes_)
            if (key.generation == layer.generation && key.original == layer.original) return made.has_value();
    return recipe(layer).has_value();
}

void TileSupply::noteScale(double scale) {
    if (scale == lastScale_) return;
    const bool gesture = lastScale_ > 0;
    lastScale_ = scale;
    if (!gesture) return;
    // What is under way renders at the scale just left: the cores go to the new one.
    if (!zoomMoving_) supersedeRenders();
    zoomMoving_ = true;
    restTimer_->startOnce(zoomRestDelay, [this] {
        zoomMoving_ = false;
        // Recipes are per scale; those of the scales passed through are not needed again.
        recipes_.clear();
        emit changed();
    });
}

void TileSupply::want(const TilePlacement& placement, const TileLayerKey& layer, const QRect& clip, int phase,
                      bool wholeTiles) {
    const double factor = placement.scale / layer.scale;
    const imaging::PixelRect area = placement.layerRect(clip, factor);
    const imaging::PixelRect image{0, 0, int(std::ceil(imageSize_.width * layer.scale)),
                                   int(std::ceil(imageSize_.height * layer.scale))};
    const TileCache::Layer* tiles = cache_.layer(layer);
    const double centreX = placement.drawable.width() / 2.0, centreY = placement.drawable.height() / 2.0;
    const int c0 = int(std::floor(double(area.x) / tileSize)), c1 = int(std::floor(double(area.maxX() - 1) / tileSize));
    const int r0 = int(std::floor(double(area.y) / tileSize)), r1 = int(std::floor(double(area.maxY() - 1) / tileSize));
    for (int row = r0; row <= r1; ++row) {
        for (int column = c0; column <= c1; ++column) {
            const TileCache::Position position{column, row};
            const imaging::PixelRect square = squareOf(position);
            const imaging::PixelRect needed = (wholeTiles ? square : square.intersected(area)).intersected(image);
            if (needed.isEmpty()) continue;
            const TileCache::Tile* tile = nullptr;
            if (tiles)
                if (const auto found = tiles->find(position); found != tiles->end()) tile = &found->second;
            if (tile && tile->valid.contains(needed)) continue;
            const TileId id{layer, column, row};
            if (inFlight_.count(id) || failed_.count(id)) continue;
            // Rendered again with what it holds: a tile's valid part stays one rectangle.
            const imaging::PixelRect region = tile ? needed.united(tile->valid) : needed;
            const QRectF at = placement.deviceRect(square, factor);
            const double distance = std::hypot(at.center().x() - centreX, at.center().y() - centreY);
            wanted_.push_back({layer, position, region, phase, distance});
        }
    }
}

void TileSupply::schedule() {
    if (zoomMoving_) {
        pending_.clear();
        return;
    }
    std::stable_sort(wanted_.begin(), wanted_.end(), [](const TileJob& a, const TileJob& b) {
        return std::tie(a.phase, a.distance) < std::tie(b.phase, b.distance);
    });
    pending_.clear();
    std::set<TileId> seen;
    for (TileJob& job : wanted_)
        if (seen.insert({job.layer, job.position.first, job.position.second}).second)
            pending_.push_back(std::move(job));
    wanted_.clear();
    pump();
}

void TileSupply::pump() {
    while (itemsRunning_ < itemsInFlight && !pending_.empty()) {
        // A later phase waits for the earlier one under way: renders share the cores, and the
        // visible tiles would come in no sooner than with everything else.
        const int phase = pending_.front().phase;
        if (!runningPhases_.empty() && phase > *runningPhases_.begin()) return;
        std::vector<TileJob> batch;
        const TileLayerKey layer = pending_.front().layer;
        auto job = pending_.begin();
        while (job != pending_.end() && batch.size() < std::size_t(tilesPerItem) && job->layer == layer &&
               job->phase == phase) {
            const TileId id{job->layer, job->position.first, job->position.second};
            const TileCache::Layer* tiles = cache_.layer(job->layer);
            const auto found = tiles ? tiles->find(job->position) : TileCache::Layer::const_iterator{};
            const bool done = tiles && found != tiles->end() && found->second.valid.contains(job->region);
            if (job->layer.generation == generation_ && !done && !inFlight_.count(id)) {
                inFlight_.insert(id);
                batch.push_back(*job);
            }
            job = pending_.erase(job);
        }
        if (batch.empty()) continue;
        const auto& source = recipe(layer);
        if (!source) {
            for (const TileJob& j : batch) inFlight_.erase({j.layer, j.position.first, j.position.second});
            continue;
        }
        std::vector<TileRequest> requests;
        requests.reserve(batch.size());
        for (const TileJob& j : batch) requests.push_back({j.region, j.position.second});
        ++itemsRunning_;
        runningPhases_.insert(phase);
        const std::stop_token token = renderStop_.get_token();
        desktop::runThenDeliver(
            lane_, token, this,
            [renderer = renderer_, recipe = *source, requests = std::move(requests), token] {
                return renderTiles(renderer, recipe, requests, token);
            },
            [this, batch, phase](std::future<std::vector<RenderedTile>> outcome) {
                runningPhases_.erase(runningPhases_.find(phase));
                std::vector<RenderedTile> outcomes;
                try {
                    outcomes = outcome.get();
                } catch (...) {
                    outcomes.assign(batch.size(), RenderedTile{QImage(), false, std::current_exception()});
                }
                deliver(batch, std::move(outcomes));
            });
    }
}

void TileSupply::deliver(const std::vector<TileJob>& jobs, std::vector<RenderedTile> outcomes) {
    --itemsRunning_;
    bool arrived = false;
    bool failed = false;
    bool stopped = false;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const TileJob& job = jobs[i];
        const TileId id{job.layer, job.position.first, job.position.second};
        inFlight_.erase(id);
        // A stale generation's tiles are dropped.
        if (job.layer.generation != generation_) continue;
        RenderedTile& outcome = outcomes[i];
        if (outcome.error || outcome.image.size() != QSize(job.region.width, job.region.height)) {
            if (outcome.error && isCancellation(outcome.error)) {
                stopped = true;
                continue;
            }
            failed_.insert(id);
            failed = true;
            continue;
        }
        // Kept as rendered, without a copy: the region holds the tile's earlier part too (it was
        // asked for again with it), so its pixels and its opacity are the whole valid part's.
        QImage image = std::move(outcome.image);
        // Opaque pixels read the same as RGB32, which the raster engine blits onto an RGB32
        // window as a plain copy; with alpha it would blend every pixel.
        if (outcome.opaque && image.format() != QImage::Format_RGB32) image.reinterpretAsFormat(QImage::Format_RGB32);
        cache_.store(job.layer, job.position, std::move(image), job.region, outcome.opaque);
        arrived = true;
    }
    if (arrived) {
        retries_ = 0;
        gaveUp_ = false;
        emit changed();
    }
    if (failed) retrySoon();
    // Tiles stopped by a zoom were skipped while under way: a zoom back to their scale asks
    // for them again.
    if (stopped) emit changed();
    pump();
}

void TileSupply::supersedeRenders() {
    renderStop_.request_stop();
    renderStop_ = std::stop_source();
    pending_.clear();
}

void TileSupply::retrySoon() {
    if (retry_.pending() || gaveUp_) return;
    if (retries_ >= maxRetries) {
        // Ten failures in a row: the failed tiles wait for the next redraw request.
        retries_ = 0;
        gaveUp_ = true;
        return;
    }
    ++retries_;
    retry_.request();
}

void TileSupply::retry() {
    failed_.clear();
    emit changed();
}

void TileSupply::startGeneration() {
    const std::optional<std::uint64_t> key = provider_ ? provider_->pictureKey() : std::nullopt;
    const auto known = std::find_if(pictureGenerations_.begin(), pictureGenerations_.end(),
                                    [&](const auto& entry) { return key && entry.first == *key; });
    if (known != pictureGenerations_.end()) {
        generation_ = known->second;
    } else {
        generation_ = ++lastGeneration_;
        if (key) {
            // A few recent pictures: as many states as undo reaches back to at once.
            constexpr std::size_t keptPictures = 16;
            if (pictureGenerations_.size() == keptPictures) pictureGenerations_.erase(pictureGenerations_.begin());
            pictureGenerations_.emplace_back(*key, generation_);
        }
    }
    std::erase(generationOrder_, generation_);
    generationOrder_.push_back(generation_);
    constexpr std::size_t keptOrder = 32;
    if (generationOrder_.size() > keptOrder) generationOrder_.erase(generationOrder_.begin());
    supersedeRenders();
    recipes_.clear();
    pending_.clear();
    failed_.clear();
    retries_ = 0;
    gaveUp_ = false;
    retry_.cancel();
}

}  // namespace zr::ui::canvas
