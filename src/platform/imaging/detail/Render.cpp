#include "platform/imaging/detail/Render.h"

#include "platform/imaging/Errors.h"
#include "platform/imaging/SimdLevel.h"
#include "platform/imaging/detail/AlignedMemory.h"
#include "platform/imaging/detail/RenderLogSink.h"
#include "platform/imaging/detail/SamplerRows.h"

#include <immintrin.h>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace zr::imaging::detail {

namespace {

// Bands are never smaller than this many pixels, so scheduling stays cheap.
constexpr int kMinBandPixels = 32 * 1024;
// Nor, cut finer to give every worker bands of a small pass, smaller than this.
constexpr int kMinSmallBandPixels = 4 * 1024;
// Up to this many rows when the image is tall enough to keep every thread busy: a streamed
// neighbourhood pass reads its window of rows once per band, so taller bands read less.
// Measured on a 6000 × 4000 blur at sigma 4, 8 threads: 390 ms of CPU with 5-row bands, 360 ms
// with 32-row bands.
constexpr int kPreferredBandRows = 32;

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Clamping a region into a box per axis (the box is not empty).
PixelRect clampInto(const PixelRect& r, const PixelRect& box) {
    int x0 = clampInt(r.x, box.x, box.maxX() - 1), x1 = clampInt(r.maxX() - 1, box.x, box.maxX() - 1);
    int y0 = clampInt(r.y, box.y, box.maxY() - 1), y1 = clampInt(r.maxY() - 1, box.y, box.maxY() - 1);
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

const PixelRect kEverywhere{-PixelRect::kLimit, -PixelRect::kLimit, 2 * PixelRect::kLimit, 2 * PixelRect::kLimit};

// How a consumer reads a producer through the views (crops, clamps, translations) between
// them. A consumer pixel p reads: transparent outside `window`; otherwise p clamped into
// `clampBox` when `clamp`; then the producer's pixel p - (dx, dy).
struct Ref {
    const Node* producer = nullptr;
    int dx = 0;
    int dy = 0;
    PixelRect window;
    bool clamp = false;
    PixelRect clampBox;
};

Ref resolve(const Node* node) {
    switch (node->view()) {
        case ViewKind::None:
            return Ref{node, 0, 0, node->domain(), false, {}};
        case ViewKind::Crop: {
            Ref r = resolve(node->inputs()[0].get());
            r.window = r.window.intersected(node->domain());
            return r;
        }
        case ViewKind::Translate: {
            Ref r = resolve(node->inputs()[0].get());
            const int tx = node->translationX(), ty = node->translationY();
            r.dx += tx;
            r.dy += ty;
            if (!r.window.isEmpty() && r.window != kEverywhere) r.window = r.window.offsetBy(tx, ty);
            if (r.clamp) r.clampBox = r.clampBox.offsetBy(tx, ty);
            return r;
        }
        case ViewKind::Clamp: {
            Ref r = resolve(node->inputs()[0].get());
            if (r.window.isEmpty()) return Ref{};
            // Clamping into the window first, then into an inner clamp box, is clamping into
            // the window's corners clamped into that box.
            r.clampBox = r.clamp ? clampInto(r.window, r.clampBox) : r.window;
            r.clamp = true;
            r.window = kEverywhere;
            return r;
        }
    }
    return Ref{};
}

PixelRect producerRegion(const Ref& r, const PixelRect& want) {
    if (!r.producer) return {};
    PixelRect q = want.intersected(r.window);
    if (q.isEmpty()) return {};
    if (r.clamp) q = clampInto(q, r.clampBox);
    return q.offsetBy(-r.dx, -r.dy);
}

struct Stage;

class Render;

class StageReader final : public InputReader {
public:
    StageReader(const Render* render, Ref ref, Stage* producer, bool inPlace)
        : render_(render), ref_(ref), producer_(producer), inPlace_(inPlace) {}
    const float* row(int y, int x0, int width) const override;
    const Sampler& sampler() const override { return sampler_; }
    void buildSampler();

private:
    const Render* render_;
    Ref ref_;
    Stage* producer_;
    bool inPlace_;  // the consumer reads stored half pixels where they lie
    Sampler sampler_;
};

// One node of the recipe within one render.
struct Stage {
    const Node* node = nullptr;
    std::vector<Ref> refs;
    std::vector<Stage*> producers;
    std::vector<std::pair<Stage*, std::size_t>> consumers;  // (consumer, its input index)
    int edges = 0;            // reads of this stage by consumers (the render's output counts)
    ChannelSet channels = 0;  // read by any consumer (all by the render's output)
    bool randomConsumer = false;
    PixelRect request;  // union of what consumers need, within the domain
    bool streamed = false;
    // Computed tile by tile into scratch memory inside each of its (stored, random-access)
    // consumers instead of being stored whole: see Render::planTiles.
    bool tiled = false;
    bool external = false;
    // Stored pixels: pixel (x, y) at base + (y - originY) * stride + 4 * (x - originX), for x, y in held.
    const float* base = nullptr;
    std::ptrdiff_t stride = 0;
    int originX = 0;
    int originY = 0;
    PixelRect held;
    // Stored as half floats instead (a half render keeps no more than that): pixel (x, y) at
    // halfBase + (y - originY) * halfStride + 4 * (x - originX). Rows readers convert the spans
    // they read; random-access readers convert what each of their bands or tiles reads.
    bool half = false;
    // A bitmap in a narrower layout whose random-access readers read it in place (external).
    bool inPlace = false;
    // A constant read at random: one row of it held across its request, read with stride 0
    // (external).
    bool constant = false;
    float4 color{0, 0, 0, 0};
    Node::StoredPixels storedPixels;
    std::uint16_t* halfBase = nullptr;  // set before evaluation when the stage writes the output's memory
    std::ptrdiff_t halfStride = 0;
    AlignedMemory memory;
    std::vector<Stage*> deps;  // stored stages read while this one is evaluated
    int remaining = 0;         // stored consumers that still have to run
    std::vector<std::unique_ptr<StageReader>> readers;
    std::vector<const InputReader*> readerPtrs;
    bool visited = false;
    int tileRows = 0;  // rows of the tiles of a consumer of tiled stages (0: whole-width bands)
    // Tiles chosen for what the consumer reads of inputs it reads in place (see planTiles): kept
    // without tiled inputs.
    bool tilesForReach = false;
    // A streamed random-access stage whose tiled inputs are computed block by block: rows of its
    // blocks (0: computed a row span at a time, reading stored inputs).
    int blockRows = 0;
    // A stored random-access stage that reads half stages: rows of its bands, each reading a
    // float copy of what it needs (0: it reads no half stage).
    int halfBandRows = 0;

    int waiting = 0;   // producers not yet done in this render (see Render::run)
    int position = 0;  // in the plan's order

    bool stored() const { return !streamed && !tiled; }
};

// A block of rows of a streamed stage computed by one thread, kept while its rows are read. A
// block being computed is not reused (its inputs may read blocks of other stages).
struct RowBlock {
    const Stage* stage = nullptr;
    PixelRect rect;
    bool busy = false;
    AlignedMemory memory;
};

// Adds the milliseconds a band took on its thread to a pass's busy time (nothing without one).
class BusySpan {
public:
    explicit BusySpan(std::atomic<double>* busy);
    ~BusySpan();
    BusySpan(const BusySpan&) = delete;
    BusySpan& operator=(const BusySpan&) = delete;

private:
    std::atomic<double>* busy_;
    double started_;
};

class Render {
public:
    Render(const Image& image, const PixelRect& region, const Destination& destination, bool half, std::stop_token stop)
        : region_(region), destination_(destination), half_(half), stop_(std::move(stop)), log_(currentPassLog()) {
        rootRef_ = resolve(image.node());
        plan();
    }

    void run();

    // Row span of a stage as its consumer reads it through `ref` (see Ref).
    const float* fetch(const Ref& ref, Stage* p, int y, int x0, int w, float* hint) const;

private:
    Stage* stageOf(const Node* node);
    void visit(Stage* s);
    void plan();
    void planTiles();
    void holdConstantRow(Stage* s);
    void planHalfStorage();
    // Lets a half root stage that covers the region keep its pixels in the destination itself.
    void planRootInDestination();
    void collectDeps(Stage* s, std::vector<Stage*>& out);
    void evaluate(Stage* s);
    void evaluateTiles(Stage* s);
    void evaluateHalfBands(Stage* s);
    // Writes computed rows of `rect` into the stage's storage (float rounded to half in a half
    // render, or half).
    void keep(Stage* s, const PixelRect& rect, float* pixels, std::ptrdiff_t stride) const;
    void buildReaders(Stage* s);
    const float* producerRow(Stage* p, int y, int x0, int w, float* hint) const;
    // Row span of a blocked stage, copied out of the calling thread's blocks of it.
    const float* blockedRow(Stage* p, int y, int x0, int w, float* hint) const;
    // Computes `rect` of a consumer whose tiled inputs are computed over what the rect reads.
    void computeWithTiles(Stage* s, const PixelRect& rect, float* out, std::ptrdiff_t stride) const;
    void writeOutput();
    // Throws RenderCancelled once stop was requested; called before each stage, band and tile.
    void stopIfRequested() const {
        if (stop_.stop_requested()) throw RenderCancelled();
    }
    // Bytes of stored or bitmap pixels that evaluating the stage reads.
    std::size_t bytesRead(const Stage* s) const;
    void logPass(const char* node, const PixelRect& r, std::string format, double started, double busyAtStart,
                 std::size_t read, std::size_t written) const;
    // Where bands add their time while passes are logged: the workers' idle time of a pass is its
    // wall time on every worker less what bands took meanwhile, its own and those of passes run
    // beside it (in this render or another).
    std::atomic<double>* busyCounter() const { return log_ ? &workersBusy() : nullptr; }
    static std::atomic<double>& workersBusy() {
        static std::atomic<double> busy{0};
        return busy;
    }
    // Evaluates a stored stage and logs its pass.
    void evaluateStage(Stage* s);
    // After a stage is done (held, or its readers built): the stored buffers it read are freed
    // after their last reader, and consumers with no producer left become ready. Called under
    // the scheduler's lock.
    void stageDone(Stage* s, std::vector<Stage*>& ready);

    PixelRect region_;
    Destination destination_;
    bool half_;
    std::stop_token stop_;
    Ref rootRef_;
    Stage* rootStage_ = nullptr;
    bool rootInDestination_ = false;  // the root's storage is the destination: no output pass
    std::vector<Stage*> rootDeps_;
    std::unordered_map<const Node*, std::unique_ptr<Stage>> stages_;
    std::vector<Stage*> order_;  // producers before consumers
    std::shared_ptr<const std::function<void(const PassRecord&)>> log_;
    // Each thread's blocks of streamed stages (std::deque: blocks stay where they are as more come).
    mutable tbb::enumerable_thread_specific<std::deque<RowBlock>> rowBlocks_;
};

double nowMilliseconds() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

BusySpan::BusySpan(std::atomic<double>* busy) : busy_(busy), started_(busy ? nowMilliseconds() : 0) {}

BusySpan::~BusySpan() {
    if (busy_) busy_->fetch_add(nowMilliseconds() - started_, std::memory_order_relaxed);
}

std::size_t Render::bytesRead(const Stage* s) const {
    std::size_t bytes = 0;
    for (const Stage* p : s->producers) {
        if (!p) continue;
        if (p->streamed || p->tiled)
            bytes += p->node->heldBytes() + bytesRead(p);
        else if (p->inPlace)
            bytes += p->node->heldBytes();
        else if (p->constant)
            bytes += std::size_t(p->held.width) * 4 * sizeof(float);
        else
            bytes += std::size_t(p->held.area()) * (p->half ? 8 : 16);
    }
    return bytes;
}

void Render::logPass(const char* node, const PixelRect& r, std::string format, double started, double busyAtStart,
                     std::size_t read, std::size_t written) const {
    PassRecord pass;
    pass.node = node;
    pass.width = r.width;
    pass.height = r.height;
    pass.format = std::move(format);
    pass.milliseconds = nowMilliseconds() - started;
    pass.bytesRead = read;
    pass.bytesWritten = written;
    pass.workers = tbb::this_task_arena::max_concurrency();
    pass.idleMilliseconds =
        std::max(0.0, pass.milliseconds * pass.workers - (workersBusy().load(std::memory_order_relaxed) - busyAtStart));
    (*log_)(pass);
}

Stage* Render::stageOf(const Node* node) {
    auto& slot = stages_[node];
    if (!slot) {
        slot = std::make_unique<Stage>();
        slot->node = node;
    }
    return slot.get();
}

void Render::visit(Stage* s) {
    if (s->visited) return;
    s->visited = true;
    const auto& inputs = s->node->inputs();
    s->refs.reserve(inputs.size());
    for (const NodePtr& in : inputs) {
        Ref r = resolve(in.get());
        Stage* p = r.producer ? stageOf(r.producer) : nullptr;
        s->refs.push_back(r);
        s->producers.push_back(p);
        if (p) {
            visit(p);
            ++p->edges;
            p->channels |= s->node->channelsRead(s->producers.size() - 1);
            p->consumers.emplace_back(s, s->producers.size() - 1);
            if (s->node->access() == Access::Random) p->randomConsumer = true;
        }
    }
    order_.push_back(s);
}

void Render::collectDeps(Stage* s, std::vector<Stage*>& out) {
    for (Stage* p : s->producers) {
        if (!p) continue;
        if (p->streamed || p->tiled) {
            collectDeps(p, out);
        } else if (std::find(out.begin(), out.end(), p) == out.end()) {
            out.push_back(p);
        }
    }
}

// A narrow bitmap is read where it lies when every reader at random samples it pixel by pixel;
// readers of whole rows convert the spans they read, as they would stream it. A half render
// rounds what random readers read to half: bytes are read in place only in float renders.
bool readInPlace(Stage* s, bool halfRender) {
    if (!s->randomConsumer || !narrowStorageEnabled() || !s->node->storedPixels(s->storedPixels)) return false;
    if (halfRender && s->storedPixels.layout == Sampler::StoredLayout::R8) return false;
    for (const auto& [c, i] : s->consumers)
        if (c->node->access() == Access::Random && !c->node->readsInPlace()) return false;
    return true;
}

void Render::plan() {
    if (!rootRef_.producer) return;
    rootStage_ = stageOf(rootRef_.producer);
    visit(rootStage_);
    ++rootStage_->edges;
    rootStage_->channels = channels::all;

    for (Stage* s : order_) {
        const float* base;
        std::ptrdiff_t stride;
        int ox, oy;
        if (s->node->directPixels(base, stride, ox, oy)) {
            s->external = true;
            s->base = base;
            s->stride = stride;
            s->originX = ox;
            s->originY = oy;
            s->held = s->node->domain();
        } else if (readInPlace(s, half_)) {
            s->external = true;
            s->inPlace = true;
            s->originX = s->storedPixels.originX;
            s->originY = s->storedPixels.originY;
        } else if (s->randomConsumer && s->node->constantColor(s->color)) {
            s->external = true;
            s->constant = true;
        } else {
            s->streamed = s->node->streamable() && !s->randomConsumer && (s->edges == 1 || s->node->cheap());
        }
    }

    // Regions of interest, consumers first.
    rootStage_->request = producerRegion(rootRef_, region_).intersected(rootStage_->node->domain());
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
        Stage* s = *it;
        const PixelRect out = s->request.intersected(s->node->domain());
        s->request = out;
        if (out.isEmpty()) continue;
        for (std::size_t i = 0; i < s->refs.size(); ++i) {
            Stage* p = s->producers[i];
            if (!p) continue;
            PixelRect need = producerRegion(s->refs[i], s->node->inputRegion(i, out));
            p->request = p->request.united(need.intersected(p->node->domain()));
        }
    }

    // Readers of a bitmap read in place hold what they asked for, as from a stored copy.
    for (Stage* s : order_) {
        if (s->inPlace) s->held = s->request;
        if (s->constant) holdConstantRow(s);
    }

    planTiles();
    planHalfStorage();
    planRootInDestination();

    // Which stored buffers each evaluation reads, so they are freed after their last reader.
    for (Stage* s : order_) {
        if (s->streamed || s->tiled || s->external || s->request.isEmpty()) continue;
        collectDeps(s, s->deps);
        for (Stage* d : s->deps) ++d->remaining;
    }
    // The output is written last: what it reads stays until the end.
    if (rootStage_->streamed)
        collectDeps(rootStage_, rootDeps_);
    else
        rootDeps_.push_back(rootStage_);
    for (Stage* d : rootDeps_) ++d->remaining;
}

// Every row of a constant is the same: readers at random read one row across the request for
// all of them (stride 0), so no tile or band fills, rounds or converts a copy of it. Rounded to
// half in a half render, as a stored copy would be.
void Render::holdConstantRow(Stage* s) {
    const PixelRect R = s->request;
    if (R.isEmpty()) return;
    s->memory = AlignedMemory(std::size_t(R.width) * 4 * sizeof(float));
    float* row = static_cast<float*>(s->memory.data());
    for (int i = 0; i < R.width; ++i) store4(row + 4 * std::ptrdiff_t(i), s->color);
    if (half_) roundToHalf(row, 4 * std::size_t(R.width));
    s->base = row;
    s->stride = 0;
    s->originX = R.x;
    s->originY = R.y;
    s->held = R;
}

void StageReader::buildSampler() {
    Stage* p = producer_;
    if (!p || !p->stored() || p->held.isEmpty()) {
        sampler_ = Sampler(nullptr, 0, 0, 0, PixelRect{}, p ? ref_.window : PixelRect{}, ref_.clamp, ref_.clampBox);
        return;
    }
    // In consumer coordinates.
    const PixelRect valid = p->held.offsetBy(ref_.dx, ref_.dy);
    if (p->half && inPlace_) {
        sampler_ = Sampler::inPlace(p->halfBase, 2 * p->halfStride, Sampler::StoredLayout::RGBAh, p->originX + ref_.dx,
                                    p->originY + ref_.dy, valid, ref_.window, ref_.clamp, ref_.clampBox);
        return;
    }
    if (p->inPlace) {
        const Node::StoredPixels& m = p->storedPixels;
        sampler_ = Sampler::inPlace(m.base, m.rowBytes, m.layout, p->originX + ref_.dx, p->originY + ref_.dy, valid,
                                    ref_.window, ref_.clamp, ref_.clampBox);
        return;
    }
    sampler_ = Sampler(p->base, p->stride, p->originX + ref_.dx, p->originY + ref_.dy, valid, ref_.window, ref_.clamp,
                       ref_.clampBox);
}

const float* StageReader::row(int y, int x0, int width) const {
    return render_->fetch(ref_, producer_, y, x0, width, nullptr);
}

void Render::buildReaders(Stage* s) {
    s->readers.clear();
    s->readerPtrs.clear();
    for (std::size_t i = 0; i < s->refs.size(); ++i) {
        auto r = std::make_unique<StageReader>(this, s->refs[i], s->producers[i], s->node->readsInPlace());
        if (s->node->access() == Access::Random) r->buildSampler();
        s->readerPtrs.push_back(r.get());
        s->readers.push_back(std::move(r));
    }
}

const float* Render::producerRow(Stage* p, int y, int x0, int w, float* hint) const {
    if (p->stored()) {
        assert(p->held.contains(PixelRect{x0, y, w, 1}) && "stored tile does not cover its request");
        // A constant's rows readers get its pixels as it would stream them (not rounded to half).
        if (p->inPlace || p->constant) {
            float* out = hint ? hint : ScratchScope::allocate(4 * std::size_t(w));
            ScratchScope scope;
            p->node->compute(PixelRect{x0, y, w, 1}, out, 0, nullptr);
            return out;
        }
        if (p->half) {
            float* out = hint ? hint : ScratchScope::allocate(4 * std::size_t(w));
            halfToFloat(
                p->halfBase + std::ptrdiff_t(y - p->originY) * p->halfStride + 4 * std::ptrdiff_t(x0 - p->originX), out,
                4 * std::size_t(w));
            return out;
        }
        return p->base + std::ptrdiff_t(y - p->originY) * p->stride + 4 * std::ptrdiff_t(x0 - p->originX);
    }
    assert(p->request.contains(PixelRect{x0, y, w, 1}) && "streamed span outside its request");
    if (p->blockRows) return blockedRow(p, y, x0, w, hint);
    float* out = hint ? hint : ScratchScope::allocate(4 * std::size_t(w));
    ScratchScope scope;
    p->node->computeChannels(PixelRect{x0, y, w, 1}, out, 0, p->readerPtrs.data(), p->channels);
    return out;
}

const float* Render::fetch(const Ref& r, Stage* p, int y, int x0, int w, float* hint) const {
    float* out = nullptr;
    auto target = [&] {
        if (!out) out = hint ? hint : ScratchScope::allocate(4 * std::size_t(w));
        return out;
    };
    auto zeros = [&](float* at, int n) {
        if (n > 0) std::memset(at, 0, std::size_t(n) * 4 * sizeof(float));
    };
    if (!p || y < r.window.y || y >= r.window.maxY()) {
        zeros(target(), w);
        return out;
    }
    const int a = std::max(x0, r.window.x), b = std::min(x0 + w, r.window.maxX());
    if (a >= b) {
        zeros(target(), w);
        return out;
    }
    int yy = y, ma = a, mb = b;
    if (r.clamp) {
        const PixelRect& c = r.clampBox;
        yy = clampInt(y, c.y, c.maxY() - 1);
        ma = std::max(a, c.x);
        mb = std::min(b, c.maxX());
        if (ma >= mb) {  // the whole span lies beside the box: one edge column
            ma = b <= c.x ? c.x : c.maxX() - 1;
            mb = ma + 1;
        }
    }
    if (a == x0 && b == x0 + w && ma == a && mb == b) return producerRow(p, yy - r.dy, ma - r.dx, mb - ma, hint);

    float* o = target();
    zeros(o, a - x0);
    zeros(o + 4 * (b - x0), x0 + w - b);
    if (mb <= a || ma >= b) {  // edge column only
        float px[4];
        const float* s = producerRow(p, yy - r.dy, ma - r.dx, 1, nullptr);
        std::memcpy(px, s, sizeof px);
        for (int x = a; x < b; ++x) std::memcpy(o + 4 * (x - x0), px, sizeof px);
        return o;
    }
    float* dst = o + 4 * (ma - x0);
    const float* s = producerRow(p, yy - r.dy, ma - r.dx, mb - ma, dst);
    if (s != dst) std::memcpy(dst, s, std::size_t(mb - ma) * 4 * sizeof(float));
    for (int x = a; x < ma; ++x) std::memcpy(o + 4 * (x - x0), dst, 4 * sizeof(float));
    const float* last = dst + 4 * (mb - ma - 1);
    for (int x = mb; x < b; ++x) std::memcpy(o + 4 * (x - x0), last, 4 * sizeof(float));
    return o;
}

// The most rows a streamed root computes at once in the output pass (see writeOutput).
constexpr int kOutputBandRows = 64;

int bandRows(const PixelRect& r) {
    const int byPixels = std::max(1, kMinBandPixels / std::max(1, r.width));
    const int byThreads = std::max(1, r.height / (4 * tbb::info::default_concurrency()));
    return std::max(byPixels, std::min(kPreferredBandRows, byThreads));
}

// The bands a pass runs in: bandRows, cut finer where that leaves fewer than four bands a
// worker, down to kMinSmallBandPixels a band. A pass on a reduced grid (645 × 430 made nine
// bands of 50 rows for eight workers) otherwise leaves most workers waiting for the last one.
// Plans (tiles, half copies) keep bandRows: only how the rows are handed out changes.
int runBandRows(const PixelRect& r) {
    const int wanted = 4 * tbb::info::default_concurrency();
    const int even = (r.height + wanted - 1) / wanted;
    const int smallest = std::max(1, kMinSmallBandPixels / std::max(1, r.width));
    return std::min(bandRows(r), std::max(even, smallest));
}

// Tiles of a consumer that computes tiled inputs: this wide at most, so that the inputs' pixels
// of one tile stay in the core's cache.
constexpr int kTileWidth = 1024;
// How much more of a tiled input a tile may compute than it covers (the overlap of neighbouring
// tiles is computed by both): cheap sources (a half texture converted to float) against the
// rest (a chain of kernels). Beyond these the input is stored whole, as before.
constexpr double kCheapOverlap = 2.0;
constexpr double kOverlap = 1.5;
// Storing a pixel and reading it back, per byte stored, in multiply-adds of whole pixels (see
// Node::workPerPixel): fresh memory faulted in, written, and read again from memory. Chosen on
// the 24-megapixel process: a 38-tap blur chain computed again over 1.4 times the pixels it
// would store (compose strips reading 51 pixels round) measured slower than storing it, while
// a 34-tap coarse blur over 1.25 times them (in its expansion's tiles) stays computed there.
constexpr double kStoreWorkPerByte = 1.5;

// Pixels of the producer that one tile of the consumer reads through input `i`.
PixelRect tileNeed(const Stage* c, std::size_t i, const PixelRect& tile) {
    const Stage* p = c->producers[i];
    return producerRegion(c->refs[i], c->node->inputRegion(i, tile)).intersected(p->node->domain());
}

// How much more of input `i` a tile of `rows` rows (and at most `width` wide) in the middle of
// the consumer's request reads than it covers.
double tileOverlap(const Stage* c, std::size_t i, int rows, int width) {
    const PixelRect& R = c->request;
    const PixelRect tile = PixelRect{R.x, R.y + (R.height - rows) / 2, std::min(width, R.width), rows}.intersected(R);
    if (tile.isEmpty()) return 1e9;
    return double(tileNeed(c, i, tile).area()) / double(tile.area());
}

// The bands a stage runs in: runBandRows, unless its bands would then compute noticeably more
// of a streamed input than bandRows' (a reduction by 8 reads 14 rows past each band, computed
// again for the next; its column strips share out a few tall bands instead).
int stageRunRows(const Stage* s) {
    const PixelRect& R = s->request;
    const int fine = runBandRows(R), coarse = bandRows(R);
    if (fine >= coarse) return coarse;
    for (std::size_t i = 0; i < s->producers.size(); ++i) {
        const Stage* p = s->producers[i];
        if (p && p->streamed && tileOverlap(s, i, fine, R.width) > 1.1 * tileOverlap(s, i, coarse, R.width))
            return coarse;
    }
    return fine;
}

// Pixels of input `i` that the tiles of `rows` rows (and at most `width` wide) covering the
// consumer's request read together: the overlap of neighbouring tiles and the margins of short
// tiles at the edges count as often as they are computed.
double gridNeed(const Stage* c, std::size_t i, int rows, int width) {
    const PixelRect& R = c->request;
    double sum = 0;
    for (int y = R.y; y < R.maxY(); y += rows)
        for (int x = R.x; x < R.maxX(); x += width)
            sum += double(
                tileNeed(c, i, PixelRect{x, y, std::min(width, R.maxX() - x), std::min(rows, R.maxY() - y)}).area());
    return sum;
}

// Work per pixel of a stage computed where it is read: its own and that of the streamed stages
// it pulls, each for as many of its pixels as one of the stage's pixels reads.
double chainWork(const Stage* s) {
    double work = s->node->workPerPixel();
    const double area = double(s->request.area());
    if (area <= 0) return work;
    for (std::size_t i = 0; i < s->producers.size(); ++i) {
        const Stage* p = s->producers[i];
        if (!p || !p->streamed) continue;
        const PixelRect need =
            producerRegion(s->refs[i], s->node->inputRegion(i, s->request)).intersected(p->node->domain());
        work += chainWork(p) * double(need.area()) / area;
    }
    return work;
}

// Inputs that random-access consumers would otherwise read from whole stored copies (a half
// texture converted to float, a kernel with one reader) are computed tile by tile inside each
// consumer instead, when the tiles' overlap stays small: no full-size buffer is written, faulted
// in and read back, and the tile's pixels are still in cache when the consumer reads them.
// Half rounding is applied to each tile as it is to a stored stage, so the pixels are the same.
// What the tiles compute again must also cost less than storing and reading back: a blur read
// 51 pixels round the tiles of a strip a few hundred rows tall, computed again in every tile,
// took the reader twice its time with the blur stored.
void Render::planTiles() {
    if (!tileFusionEnabled()) return;
    const int threads = tbb::info::default_concurrency();
    auto candidate = [&](const Stage* p) {
        return p != rootStage_ && !p->external && !p->streamed && p->randomConsumer && p->node->streamable() &&
               (p->edges == 1 || p->node->cheap()) && !p->request.isEmpty();
    };
    auto overlap = [](const Stage* c, std::size_t i, int rows) { return tileOverlap(c, i, rows, kTileWidth); };
    // Consumers first: a consumer's tile height is the lowest that keeps the overlap of every
    // candidate input within bounds, while there are still tiles for every thread. A streamed
    // consumer (its one reader pulls it a row at a time) computes blocks of rows instead, so that
    // a stored image it reads is not copied whole to float first. Only cheap inputs are read that
    // way: with kernel chains as inputs, the recomputed overlap and the rows of blocks past a
    // reader's band cost more than storing (a cold process of the 24-megapixel portrait went from
    // 30 s to 40 s of CPU).
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
        Stage* p = *it;
        if (!candidate(p)) continue;
        const double limit = p->node->cheap() ? kCheapOverlap : kOverlap;
        bool ok = true;
        double computed = 0;  // pixels of p that its readers compute, tiled
        // Tile and block heights the consumers take if p is tiled.
        std::vector<std::pair<Stage*, int>> tileRows, blockRows;
        for (const auto& [c, i] : p->consumers) {
            if (c->node->access() != Access::Random) {  // rows readers stream it
                if (!c->request.isEmpty())
                    computed += double(producerRegion(c->refs[i], c->node->inputRegion(i, c->request))
                                           .intersected(p->node->domain())
                                           .area());
                continue;
            }
            const bool blocked = c->streamed && p->node->cheap();
            if ((c->streamed && !blocked) || c->tiled || c->external || c->request.isEmpty()) {
                ok = false;
                break;
            }
            const PixelRect& R = c->request;
            if (blocked) {
                int rows = c->blockRows ? c->blockRows : bandRows(R);
                while (overlap(c, i, rows) > limit && rows < R.height && rows < 2 * bandRows(R)) rows *= 2;
                if (overlap(c, i, rows) > limit) {
                    ok = false;
                    break;
                }
                blockRows.emplace_back(c, rows);
                computed += gridNeed(c, i, rows, R.width);
                continue;
            }
            const int tilesAcross = (R.width + kTileWidth - 1) / kTileWidth;
            int rows = c->tileRows ? c->tileRows : bandRows(R);
            while (overlap(c, i, rows) > limit && rows < R.height &&
                   tilesAcross * ((R.height + 2 * rows - 1) / (2 * rows)) >= 2 * threads)
                rows *= 2;
            if (overlap(c, i, rows) > limit) {
                ok = false;
                break;
            }
            tileRows.emplace_back(c, rows);
            computed += gridNeed(c, i, std::max(c->tileRows, rows), kTileWidth);
        }
        if (ok) {
            const double work = chainWork(p);
            const double stored = double(p->request.area()) * (work + (half_ ? 8 : 16) * kStoreWorkPerByte);
            ok = computed * work <= stored;
        }
        if (ok) {
            for (const auto& [c, rows] : tileRows) c->tileRows = std::max(c->tileRows, rows);
            for (const auto& [c, rows] : blockRows) c->blockRows = std::max(c->blockRows, rows);
        }
        p->tiled = ok;
    }
    // A gather kernel may copy the window it reads of an input held in memory: full-width bands
    // of few rows then read several times their area round them. Tiles as tall as the threads
    // allow read less, when that lowers the most any such input is read round them.
    for (Stage* c : order_) {
        if (!c->stored() || c->external || c->request.isEmpty() || c->tileRows || c->blockRows ||
            c->node->access() != Access::Random || !c->node->readsInPlace())
            continue;
        const PixelRect& R = c->request;
        const int bands = bandRows(R);
        double banded = 0;
        for (std::size_t i = 0; i < c->producers.size(); ++i) {
            const Stage* p = c->producers[i];
            if (p && !p->constant) banded = std::max(banded, tileOverlap(c, i, bands, R.width));
        }
        if (banded <= kCheapOverlap) continue;
        auto tiled = [&](int rows) {
            double most = 0;
            for (std::size_t i = 0; i < c->producers.size(); ++i) {
                const Stage* p = c->producers[i];
                if (p && !p->constant) most = std::max(most, overlap(c, i, rows));
            }
            return most;
        };
        const int tilesAcross = (R.width + kTileWidth - 1) / kTileWidth;
        int rows = bands;
        while (tiled(rows) > kCheapOverlap && rows < R.height &&
               tilesAcross * ((R.height + 2 * rows - 1) / (2 * rows)) >= 2 * threads)
            rows *= 2;
        if (tiled(rows) >= banded) continue;
        c->tileRows = rows;
        c->tilesForReach = true;
    }
    // A consumer whose inputs all stayed stored keeps its bands or rows.
    for (Stage* c : order_) {
        if (c->tilesForReach || (!c->tileRows && !c->blockRows)) continue;
        bool any = false;
        for (Stage* p : c->producers) any = any || (p && p->tiled);
        if (!any) c->tileRows = c->blockRows = 0;
    }
}

// Stored stages of a half render keep half floats: their values are rounded to half anyway, so
// the pixels are the same and the memory half. Rows readers convert each span they read. A
// stored random-access reader converts what each of its bands or tiles reads into scratch, when
// that stays within kCheapOverlap of the band; where it does not (a wide neighbourhood, a
// streamed or tiled reader) the stage stays float. Readers that sample pixel by pixel (general
// kernels, resamplings) or convert the rows they read (blurs, morphology) read the half pixels
// where they lie and set no such bound.
void Render::planHalfStorage() {
    if (!half_ || !narrowStorageEnabled()) return;
    const int threads = tbb::info::default_concurrency();
    for (Stage* p : order_) {
        if (!p->stored() || p->external || p->request.isEmpty()) continue;
        bool ok = true;
        for (const auto& [c, i] : p->consumers) {
            if (c->node->access() != Access::Random) continue;
            if (c->node->readsInPlace()) continue;  // samples the half pixels where they lie
            if (!c->stored() || c->external || c->request.isEmpty()) {
                ok = false;
                break;
            }
            if (c->tileRows) {
                ok = tileOverlap(c, i, c->tileRows, kTileWidth) <= kCheapOverlap;
            } else {
                const PixelRect& R = c->request;
                int rows = c->halfBandRows ? c->halfBandRows : bandRows(R);
                while (tileOverlap(c, i, rows, R.width) > kCheapOverlap && rows < R.height &&
                       (R.height + 2 * rows - 1) / (2 * rows) >= 2 * threads)
                    rows *= 2;
                ok = tileOverlap(c, i, rows, R.width) <= kCheapOverlap;
                if (ok) c->halfBandRows = rows;
            }
            if (!ok) break;
        }
        p->half = ok;
    }
    // A reader whose inputs all stayed float keeps its bands.
    for (Stage* c : order_) {
        if (!c->halfBandRows) continue;
        bool any = false;
        for (Stage* p : c->producers) any = any || (p && p->half);
        if (!any) c->halfBandRows = 0;
    }
}

// A stored half root read as it is over exactly the region, into a half RGBA destination that
// takes values unchanged, would be copied pixel for pixel by the output pass (half to float to
// the same half). Its storage points into the destination instead, rows in the destination's
// order, and the output pass is skipped.
void Render::planRootInDestination() {
    Stage* s = rootStage_;
    const Destination& d = destination_;
    const Ref& r = rootRef_;
    if (!s || !s->stored() || s->external || !s->half || s->request != region_ || region_.isEmpty()) return;
    if (r.dx != 0 || r.dy != 0 || r.clamp || !r.window.contains(region_)) return;
    if (d.format != PixelFormat::RGBA16F && d.format != PixelFormat::RGBAh) return;
    if (d.alphaMode == AlphaMode::Unpremultiplied || d.clamped || !d.data) return;
    const std::size_t rowBytes = std::size_t(region_.width) * 4 * sizeof(std::uint16_t);
    if (d.rowBytes < rowBytes || d.rowBytes % sizeof(std::uint16_t) != 0 ||
        reinterpret_cast<std::uintptr_t>(d.data) % alignof(std::uint16_t) != 0)
        return;
    const std::ptrdiff_t pitch = std::ptrdiff_t(d.rowBytes / sizeof(std::uint16_t));
    auto* first = static_cast<std::uint16_t*>(d.data);
    // Pixel (x, y) lies at halfBase + (y - originY) * halfStride: the region's first row is the
    // destination's last when rows run top first.
    s->halfBase = d.topRowFirst ? first + std::ptrdiff_t(region_.height - 1) * pitch : first;
    s->halfStride = d.topRowFirst ? -pitch : pitch;
    rootInDestination_ = true;
}

// One tiled input as a consumer's tile sees it.
class TileReader final : public InputReader {
public:
    const float* row(int y, int x0, int width) const override {
        return samplerRow(sampler_, y, x0, width, ScratchScope::allocate(4 * std::size_t(width)));
    }
    const Sampler& sampler() const override { return sampler_; }
    Sampler sampler_;
};

// Gives the stage storage for its whole request to fill; the float address, or null for a half stage.
float* holdWhole(Stage* s) {
    const PixelRect R = s->request;
    s->originX = R.x;
    s->originY = R.y;
    s->held = R;
    if (s->half) {
        if (s->halfBase) return nullptr;  // the destination's memory
        s->memory = AlignedMemory(std::size_t(R.area()) * 4 * sizeof(std::uint16_t));
        s->halfBase = static_cast<std::uint16_t*>(s->memory.data());
        s->halfStride = std::ptrdiff_t(R.width) * 4;
        return nullptr;
    }
    s->memory = AlignedMemory(std::size_t(R.area()) * 4 * sizeof(float));
    float* base = static_cast<float*>(s->memory.data());
    s->base = base;
    s->stride = std::ptrdiff_t(R.width) * 4;
    return base;
}

void Render::keep(Stage* s, const PixelRect& rect, float* pixels, std::ptrdiff_t stride) const {
    const std::size_t n = 4 * std::size_t(rect.width);
    for (int y = rect.y; y < rect.maxY(); ++y) {
        float* row = pixels + std::ptrdiff_t(y - rect.y) * stride;
        if (s->half)
            floatToHalf(
                row,
                s->halfBase + std::ptrdiff_t(y - s->originY) * s->halfStride + 4 * std::ptrdiff_t(rect.x - s->originX),
                n);
        else if (half_)
            roundToHalf(row, n);
    }
}

void Render::computeWithTiles(Stage* s, const PixelRect& tile, float* out, std::ptrdiff_t stride) const {
    const std::size_t n = s->producers.size();
    ScratchScope scope;
    std::vector<TileReader> tiles(n);
    std::vector<const InputReader*> readers(s->readerPtrs);
    for (std::size_t i = 0; i < n; ++i) {
        Stage* p = s->producers[i];
        if (!p || !(p->tiled || (p->half && s->node->access() == Access::Random && !s->node->readsInPlace()))) continue;
        const Ref& r = s->refs[i];
        const PixelRect need = tileNeed(s, i, tile);
        float* pixels = nullptr;
        if (!need.isEmpty()) {
            pixels = ScratchScope::allocate(4 * std::size_t(need.area()));
            if (p->tiled) {
                p->node->computeChannels(need, pixels, 4 * std::ptrdiff_t(need.width), p->readerPtrs.data(),
                                         p->channels);
                if (half_) roundToHalf(pixels, 4 * std::size_t(need.area()));
            } else {
                for (int y = need.y; y < need.maxY(); ++y)
                    halfToFloat(p->halfBase + std::ptrdiff_t(y - p->originY) * p->halfStride +
                                    4 * std::ptrdiff_t(need.x - p->originX),
                                pixels + 4 * std::ptrdiff_t(y - need.y) * need.width, 4 * std::size_t(need.width));
            }
        }
        tiles[i].sampler_ = Sampler(pixels, 4 * std::ptrdiff_t(need.width), need.x + r.dx, need.y + r.dy,
                                    need.offsetBy(r.dx, r.dy), r.window, r.clamp, r.clampBox);
        readers[i] = &tiles[i];
    }
    s->node->computeChannels(tile, out, stride, readers.data(), s->channels);
}

void Render::evaluateTiles(Stage* s) {
    const PixelRect R = s->request;
    float* base = holdWhole(s);
    const int rows = s->tileRows;
    const int across = (R.width + kTileWidth - 1) / kTileWidth;
    const int down = (R.height + rows - 1) / rows;
    tbb::parallel_for(0, across * down, [&](int t) {
        const int tx = R.x + (t % across) * kTileWidth, ty = R.y + (t / across) * rows;
        const PixelRect tile{tx, ty, std::min(kTileWidth, R.maxX() - tx), std::min(rows, R.maxY() - ty)};
        stopIfRequested();
        const BusySpan busy(busyCounter());
        ScratchScope scope;
        float* out = base ? base + std::ptrdiff_t(tile.y - R.y) * s->stride + 4 * std::ptrdiff_t(tile.x - R.x)
                          : ScratchScope::allocate(4 * std::size_t(tile.area()));
        const std::ptrdiff_t stride = base ? s->stride : 4 * std::ptrdiff_t(tile.width);
        computeWithTiles(s, tile, out, stride);
        keep(s, tile, out, stride);
    });
}

const float* Render::blockedRow(Stage* p, int y, int x0, int w, float* hint) const {
    float* out = hint ? hint : ScratchScope::allocate(4 * std::size_t(w));
    const PixelRect& R = p->request;
    std::deque<RowBlock>& kept = rowBlocks_.local();
    RowBlock* block = nullptr;
    for (RowBlock& b : kept)
        if (b.stage == p && !b.busy && (!block || b.rect.contains(x0, y))) block = &b;
    if (!block || !block->rect.contains(x0, y)) {
        if (!block) {
            kept.emplace_back();
            block = &kept.back();
            block->stage = p;
        }
        // From the row asked for: a reader's band starts a block, so blocks follow bands.
        const PixelRect rect{R.x, y, R.width, std::min(p->blockRows, R.maxY() - y)};
        block->rect = rect;
        block->busy = true;
        const std::size_t bytes = std::size_t(rect.area()) * 4 * sizeof(float);
        if (block->memory.size() < bytes) block->memory = AlignedMemory(bytes);
        computeWithTiles(p, rect, static_cast<float*>(block->memory.data()), 4 * std::ptrdiff_t(rect.width));
        block->busy = false;
    }
    const PixelRect& r = block->rect;
    std::memcpy(out,
                static_cast<const float*>(block->memory.data()) + 4 * (std::ptrdiff_t(y - r.y) * r.width + (x0 - r.x)),
                std::size_t(w) * 4 * sizeof(float));
    return out;
}

// Bands of a fixed height, each computed into scratch when the stage is half and each reading a
// float copy of the half stages it reads at random. Bands that read such copies keep the height
// their overlap was planned for; the others are evened out over the rounds the threads take, so
// that the last round does not leave most threads idle (430 rows in bands of 50 gave one thread
// two of nine bands; sixteen bands of 27 rows take the same two rounds on every thread).
void Render::evaluateHalfBands(Stage* s) {
    const PixelRect R = s->request;
    float* base = holdWhole(s);
    auto compute = [&](const PixelRect& band) {
        stopIfRequested();
        const BusySpan busy(busyCounter());
        ScratchScope scope;
        float* out = base ? base + std::ptrdiff_t(band.y - R.y) * s->stride
                          : ScratchScope::allocate(4 * std::size_t(band.area()));
        const std::ptrdiff_t stride = base ? s->stride : 4 * std::ptrdiff_t(band.width);
        if (s->halfBandRows)
            computeWithTiles(s, band, out, stride);
        else
            s->node->computeChannels(band, out, stride, s->readerPtrs.data(), s->channels);
        keep(s, band, out, stride);
    };
    int rows = s->halfBandRows;
    if (!rows) {
        const int threads = tbb::info::default_concurrency();
        const int run = stageRunRows(s);
        const int bands = (R.height + run - 1) / run;
        const int rounds = (bands + threads - 1) / threads;
        // No smaller than the halves a float stage's bands split into.
        rows = std::max((R.height + rounds * threads - 1) / (rounds * threads),
                        std::min(run, kMinBandPixels / 2 / std::max(1, R.width)));
    }
    const int count = (R.height + rows - 1) / rows;
    tbb::parallel_for(0, count, [&](int k) {
        compute(PixelRect{R.x, R.y + k * rows, R.width, std::min(rows, R.maxY() - (R.y + k * rows))});
    });
}

void Render::evaluate(Stage* s) {
    if (s->half || s->halfBandRows) return evaluateHalfBands(s);
    const PixelRect R = s->request;
    float* base = holdWhole(s);
    const bool round = half_;
    tbb::parallel_for(tbb::blocked_range<int>(R.y, R.maxY(), stageRunRows(s)), [&](const tbb::blocked_range<int>& b) {
        const PixelRect band{R.x, b.begin(), R.width, b.end() - b.begin()};
        stopIfRequested();
        const BusySpan busy(busyCounter());
        float* out = base + std::ptrdiff_t(band.y - R.y) * s->stride;
        ScratchScope scope;
        s->node->computeChannels(band, out, s->stride, s->readerPtrs.data(), s->channels);
        if (round) roundToHalf(out, std::size_t(band.area()) * 4);
    });
}

// Stored stages of one render whose storage together stays within this run beside one
// another: passes on reduced grids, which alone leave most workers waiting between their
// few bands. Larger stages fill the workers by themselves and run alone, in the plan's order,
// so that no more of them is held at once than before.
constexpr std::size_t kBesideBytes = std::size_t(16) << 20;

std::size_t storageBytes(const Stage* s) { return std::size_t(s->request.area()) * (s->half ? 8 : 16); }

bool evaluated(const Stage* s) { return !(s->streamed || s->tiled || s->external || s->request.isEmpty()); }

void Render::evaluateStage(Stage* s) {
    const bool logged = log_ && std::size_t(s->request.area()) >= kLoggedPassPixels;
    const double started = logged ? nowMilliseconds() : 0;
    const double busyAtStart = logged ? workersBusy().load(std::memory_order_relaxed) : 0;
    // Isolated: a thread waiting for the stage's bands takes no other stage's work, which would
    // hold this stage (and whatever waits for it) up until that is done.
    tbb::this_task_arena::isolate([&] {
        if (s->tileRows)
            evaluateTiles(s);
        else
            evaluate(s);
    });
    if (logged)
        logPass(s->node->name(), s->request, s->half ? "RGBAh" : (half_ ? "RGBAf/h" : "RGBAf"), started, busyAtStart,
                bytesRead(s), std::size_t(s->request.area()) * (s->half ? 8 : 16));
}

void Render::stageDone(Stage* s, std::vector<Stage*>& ready) {
    if (evaluated(s))
        for (Stage* d : s->deps)
            if (--d->remaining == 0 && (!d->external || d->constant)) d->memory.reset();
    for (const auto& [c, i] : s->consumers) {
        if (--c->waiting != 0) continue;
        // A stage that is not evaluated is done once its readers are built.
        buildReaders(c);
        if (evaluated(c))
            ready.push_back(c);
        else
            stageDone(c, ready);
    }
}

void Render::run() {
    // Each stored stage runs once the stages it reads are done; stages on reduced grids run
    // beside one another (see kBesideBytes), the rest alone in the plan's order.
    std::vector<Stage*> ready;
    for (std::size_t i = 0; i < order_.size(); ++i) {
        Stage* s = order_[i];
        s->position = int(i);
        s->waiting = 0;
        for (const Stage* p : s->producers) s->waiting += p ? 1 : 0;
    }
    std::vector<Stage*> sources;  // taken first: finishing one makes others' counts zero
    for (Stage* s : order_)
        if (s->waiting == 0) sources.push_back(s);
    for (Stage* s : sources) {
        stopIfRequested();
        buildReaders(s);
        if (evaluated(s))
            ready.push_back(s);
        else
            stageDone(s, ready);
    }
    std::mutex lock;
    std::size_t running = 0, runningBytes = 0;
    bool aloneRunning = false;
    tbb::task_group group;
    // Starts what may start now (the lock held), the first in the plan's order first.
    std::function<void()> startReady = [&] {
        std::sort(ready.begin(), ready.end(), [](const Stage* x, const Stage* y) { return x->position < y->position; });
        while (!ready.empty() && !aloneRunning) {
            Stage* s = ready.front();
            const std::size_t bytes = storageBytes(s);
            const bool beside = bytes <= kBesideBytes;
            if (running != 0 && !(beside && runningBytes + bytes <= kBesideBytes)) break;
            ready.erase(ready.begin());
            ++running;
            runningBytes += beside ? bytes : 0;
            aloneRunning = !beside;
            group.run([&, s, bytes, beside] {
                stopIfRequested();
                evaluateStage(s);
                const std::lock_guard guard(lock);
                --running;
                runningBytes -= beside ? bytes : 0;
                if (!beside) aloneRunning = false;
                stageDone(s, ready);
                startReady();
            });
        }
    };
    {
        const std::lock_guard guard(lock);
        startReady();
    }
    group.wait();
    stopIfRequested();
    if (rootInDestination_) return;
    const bool logged = log_ && std::size_t(region_.area()) >= kLoggedPassPixels;
    const double started = logged ? nowMilliseconds() : 0;
    const double busyAtStart = logged ? workersBusy().load(std::memory_order_relaxed) : 0;
    writeOutput();
    if (logged) {
        std::size_t read = 0;
        if (rootStage_)
            read = rootStage_->stored() && !rootStage_->request.isEmpty()
                       ? std::size_t(rootStage_->request.area()) * 4 * sizeof(float)
                       : rootStage_->node->heldBytes() + bytesRead(rootStage_);
        const std::string name = std::string("output ") + (rootStage_ ? rootStage_->node->name() : "empty");
        logPass(name.c_str(), region_, std::string(formatName(destination_.format)), started, busyAtStart, read,
                std::size_t(region_.area()) * bytesPerPixel(destination_.format));
    }
}

void Render::writeOutput() {
    const Destination& d = destination_;
    const PixelRect R = region_;
    const bool direct = (d.format == PixelFormat::RGBAf || d.format == PixelFormat::RGBA32F) &&
                        d.alphaMode != AlphaMode::Unpremultiplied && !d.clamped;
    const std::size_t bpp = bytesPerPixel(d.format);
    auto rowOf = [&](int y) {
        const int index = d.topRowFirst ? R.maxY() - 1 - y : y - R.y;
        return static_cast<unsigned char*>(d.data) + std::size_t(index) * d.rowBytes;
    };
    Stage* root = rootStage_;
    // A streamed root that shares work between rows (morphology) computes a band's rows at once,
    // as a stored stage does: a row at a time it reads its window of input rows again for every
    // output row. Pieces of at most kOutputBandRows rows keep the scratch small however few
    // bands the loop makes.
    const Ref& ref = rootRef_;
    const bool inBands =
        root && root->streamed && root->node->sharesWorkAcrossRows() && !ref.clamp && ref.dx == 0 && ref.dy == 0;
    // Rows computed a band at a time read their window of input rows once per band.
    const int rows = !inBands ? runBandRows(R) : root->request == R ? stageRunRows(root) : bandRows(R);
    tbb::parallel_for(tbb::blocked_range<int>(R.y, R.maxY(), rows), [&](const tbb::blocked_range<int>& b) {
        stopIfRequested();
        const BusySpan busy(busyCounter());
        // Column chunks outside, rows inside: a streamed neighbourhood pass keeps its window of
        // input rows in cache.
        for (int x0 = R.x; x0 < R.maxX(); x0 += kSpanChunk) {
            const int w = std::min(kSpanChunk, R.maxX() - x0);
            const PixelRect band{x0, b.begin(), w, b.end() - b.begin()};
            if (inBands && ref.window.contains(band) && root->request.contains(band)) {
                for (int y0 = band.y; y0 < band.maxY(); y0 += kOutputBandRows) {
                    const PixelRect piece{x0, y0, w, std::min(kOutputBandRows, band.maxY() - y0)};
                    ScratchScope scope;
                    float* pixels = ScratchScope::allocate(4 * std::size_t(piece.area()));
                    computeWithTiles(root, piece, pixels, 4 * std::ptrdiff_t(w));
                    for (int y = piece.y; y < piece.maxY(); ++y) {
                        unsigned char* row = rowOf(y) + std::size_t(x0 - R.x) * bpp;
                        const float* px = pixels + 4 * std::ptrdiff_t(y - piece.y) * w;
                        if (direct)
                            std::memcpy(row, px, std::size_t(w) * 16);
                        else
                            writePixels(px, w, d, row);
                    }
                }
                continue;
            }
            for (int y = b.begin(); y < b.end(); ++y) {
                ScratchScope scope;
                unsigned char* row = rowOf(y) + std::size_t(x0 - R.x) * bpp;
                float* hint = direct ? reinterpret_cast<float*>(row) : nullptr;
                const float* px = fetch(rootRef_, root, y, x0, w, hint);
                if (direct) {
                    if (px != hint) std::memcpy(hint, px, std::size_t(w) * 16);
                } else {
                    writePixels(px, w, d, row);
                }
            }
        }
    });
}

// Limited to 0 … 1, NaN to 0. Plain comparisons, unlike fmin and fmax calls, vectorise: an
// 8-bit export of 24 megapixels spent a third of its render in those calls.
inline float unit(float v) {
    v = v > 0.0f ? v : 0.0f;
    return v < 1.0f ? v : 1.0f;
}

// One pixel's four unorm samples: limited to 0 … 1 (NaN to 0), scaled and rounded, in one
// register.
template <class T>
inline void storeUnorm4(const float* rgba, T* out, float scale) {
    typedef int int4 __attribute__((vector_size(16)));
    const int4 q = __builtin_convertvector(saturate4(load4(rgba)) * scale + 0.5f, int4);
    for (int c = 0; c < 4; ++c) out[c] = T(q[c]);
}

// Two pixels: max(v, 0) is v > 0 ? v : 0 and min(v, 1) is v < 1 ? v : 1, as saturate4 compares.
[[gnu::target("avx2")]] inline __m256i quantisedTwo(const float* p) {
    const __m256 v = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(p), _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(v, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

// Four pixels of unorm bytes at a time (AVX2): the operations of storeUnorm4 on each sample
// (limited by max and min with NaN to 0, scaled, rounded by truncation after + 0.5), packed
// without saturating since every value is within 0 … 255. Returns how many pixels it did.
[[gnu::target("avx2")]] std::size_t storeBytesFourAtATime(const float* rgba, std::size_t n, std::uint8_t* o) {
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256i words = _mm256_packus_epi32(quantisedTwo(rgba + 4 * i), quantisedTwo(rgba + 4 * i + 8));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4 * i), _mm256_castsi256_si128(bytes));
    }
    return i;
}

// The first one or two channels of RGBA pixels as halves, sixteen pixels a step (AVX-512):
// permutes take the channels out of four vectors, one conversion rounds them as floatToHalf
// does (to nearest even). Returns how many pixels it did; the rest go the plain way.
[[gnu::target("avx512f,avx512vl,avx512bw,avx512dq,avx2,f16c")]] std::size_t storeHalfChannelsAvx512(const float* rgba,
                                                                                                    std::size_t n,
                                                                                                    int channels,
                                                                                                    std::uint16_t* o) {
    // The zero-masked forms: the plain ones trip a false uninitialised warning in GCC 12.
    const __mmask16 all = 0xffff;
    std::size_t i = 0;
    if (channels == 1) {
        const __m512i pick = _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 0, 4, 8, 12, 16, 20, 24, 28);
        for (; i + 16 <= n; i += 16) {
            const float* p = rgba + 4 * i;
            const __m512 low = _mm512_permutex2var_ps(_mm512_loadu_ps(p), pick, _mm512_loadu_ps(p + 16));
            const __m512 high = _mm512_permutex2var_ps(_mm512_loadu_ps(p + 32), pick, _mm512_loadu_ps(p + 48));
            const __m512 reds = _mm512_maskz_shuffle_f32x4(all, low, high, _MM_SHUFFLE(1, 0, 1, 0));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + i),
                                _mm512_maskz_cvtps_ph(all, reds, _MM_FROUND_TO_NEAREST_INT));
        }
        return i;
    }
    const __m512i pick = _mm512_setr_epi32(0, 1, 4, 5, 8, 9, 12, 13, 16, 17, 20, 21, 24, 25, 28, 29);
    for (; i + 8 <= n; i += 8) {
        const float* p = rgba + 4 * i;
        const __m512 pairs = _mm512_permutex2var_ps(_mm512_loadu_ps(p), pick, _mm512_loadu_ps(p + 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 2 * i),
                            _mm512_maskz_cvtps_ph(all, pairs, _MM_FROUND_TO_NEAREST_INT));
    }
    return i;
}

// The same eight pixels a step (AVX2): in-lane shuffles gather the channel, one permute orders it.
[[gnu::target("avx2,f16c")]] std::size_t storeHalfChannelsAvx2(const float* rgba, std::size_t n, int channels,
                                                               std::uint16_t* o) {
    std::size_t i = 0;
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    if (channels == 1) {
        for (; i + 8 <= n; i += 8) {
            const float* p = rgba + 4 * i;
            // Each 128-bit lane holds one pixel: lane pairs (0, 2, 4, 6) and (1, 3, 5, 7).
            const __m256 a = _mm256_shuffle_ps(_mm256_loadu_ps(p), _mm256_loadu_ps(p + 8), _MM_SHUFFLE(0, 0, 0, 0));
            const __m256 b =
                _mm256_shuffle_ps(_mm256_loadu_ps(p + 16), _mm256_loadu_ps(p + 24), _MM_SHUFFLE(0, 0, 0, 0));
            const __m256 reds = _mm256_permutevar8x32_ps(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), order);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm256_cvtps_ph(reds, _MM_FROUND_TO_NEAREST_INT));
        }
        return i;
    }
    for (; i + 4 <= n; i += 4) {
        const float* p = rgba + 4 * i;
        const __m256 pairs = _mm256_shuffle_ps(_mm256_loadu_ps(p), _mm256_loadu_ps(p + 8), _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 ordered =
            _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(pairs), _MM_SHUFFLE(3, 1, 2, 0)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * i), _mm256_cvtps_ph(ordered, _MM_FROUND_TO_NEAREST_INT));
    }
    return i;
}

// The first `channels` channels of n pixels as halves: vector paths first, then the rest.
void storeHalfChannels(const float* rgba, std::size_t n, int channels, std::uint16_t* o) {
    std::size_t done = 0;
    if (simdLevel() >= SimdLevel::avx512)
        done = storeHalfChannelsAvx512(rgba, n, channels, o);
    else if (simdLevel() >= SimdLevel::avx2)
        done = storeHalfChannelsAvx2(rgba, n, channels, o);
    if (done == n) return;
    ScratchScope scope;
    const std::size_t rest = n - done;
    float* kept = ScratchScope::allocate(std::size_t(channels) * rest);
    for (std::size_t i = 0; i < rest; ++i)
        for (int c = 0; c < channels; ++c)
            kept[std::size_t(channels) * i + std::size_t(c)] = rgba[4 * (done + i) + std::size_t(c)];
    floatToHalf(kept, o + std::size_t(channels) * done, std::size_t(channels) * rest);
}

}  // namespace

void writePixels(const float* rgba, int width, const Destination& d, void* row) {
    const std::size_t n = std::size_t(width);
    // Opaque pixels are their own unpremultiplied colour: no copy to divide.
    const bool divide = d.alphaMode == AlphaMode::Unpremultiplied && !allOpaque(rgba, n);
    if (divide || (d.clamped && !isUnorm(d.format))) {
        float* tmp = ScratchScope::allocate(4 * n);
        std::memcpy(tmp, rgba, n * 16);
        if (divide) unpremultiply(tmp, n);
        if (d.clamped)
            for (std::size_t i = 0; i < 4 * n; ++i) tmp[i] = unit(tmp[i]);
        rgba = tmp;
    }
    switch (d.format) {
        case PixelFormat::RGBAf:
        case PixelFormat::RGBA32F:
            std::memcpy(row, rgba, n * 16);
            return;
        case PixelFormat::RGBAh:
        case PixelFormat::RGBA16F:
            floatToHalf(rgba, static_cast<std::uint16_t*>(row), 4 * n);
            return;
        case PixelFormat::RGBA8: {
            auto* o = static_cast<std::uint8_t*>(row);
            const std::size_t done = simdLevel() >= SimdLevel::avx2 ? storeBytesFourAtATime(rgba, n, o) : 0;
            for (std::size_t i = done; i < n; ++i) storeUnorm4(rgba + 4 * i, o + 4 * i, 255.0f);
            return;
        }
        case PixelFormat::RGBA16: {
            auto* o = static_cast<std::uint16_t*>(row);
            for (std::size_t i = 0; i < n; ++i) storeUnorm4(rgba + 4 * i, o + 4 * i, 65535.0f);
            return;
        }
        case PixelFormat::R8: {
            auto* o = static_cast<std::uint8_t*>(row);
            for (std::size_t i = 0; i < n; ++i) o[i] = std::uint8_t(unit(rgba[4 * i]) * 255.0f + 0.5f);
            return;
        }
        case PixelFormat::RG8: {
            auto* o = static_cast<std::uint8_t*>(row);
            for (std::size_t i = 0; i < n; ++i) {
                o[2 * i] = std::uint8_t(unit(rgba[4 * i]) * 255.0f + 0.5f);
                o[2 * i + 1] = std::uint8_t(unit(rgba[4 * i + 1]) * 255.0f + 0.5f);
            }
            return;
        }
        // The kept channels are gathered and converted together: one value at a time goes through
        // the compiler's software conversion, which cost more than the render of the pixels.
        case PixelFormat::R16F:
            storeHalfChannels(rgba, n, 1, static_cast<std::uint16_t*>(row));
            return;
        case PixelFormat::RG16F:
            storeHalfChannels(rgba, n, 2, static_cast<std::uint16_t*>(row));
            return;
    }
}

void renderImage(const Image& image, const PixelRect& region, const Destination& destination, bool halfIntermediates,
                 std::stop_token stop) {
    Render render(image, region, destination, halfIntermediates, std::move(stop));
    render.run();
}

}  // namespace zr::imaging::detail
