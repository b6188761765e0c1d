// The windows manual spots reach, and images and reads made over those windows alone on the
// base of a build without spots.
#include "corrections/heal/HealSpotWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <new>

#include <tbb/parallel_for.h>

#include "corrections/detail/FieldImages.h"
#include "corrections/heal/HealCaches.h"
#include "corrections/heal/detail/HealDetection.h"
#include "engine/EngineError.h"
#include "platform/SystemLog.h"
#include "platform/imaging/Context.h"
#include "platform/imaging/Filters.h"
#include "platform/imaging/PixelMemory.h"
#include "platform/imaging/RegionReads.h"
#include "platform/raster/Canvas.h"

namespace zr::corrections {

using imaging::Image;
using imaging::PixelFormat;
using imaging::PixelRect;
using imaging::Rect;

namespace {

// Spots are painted on at most this many canvases of their own.
constexpr std::size_t kMostSpotCanvases = 8;

// Empty rectangles are dropped here, so a list that leaves these functions empty means that no
// pixel is covered.
std::vector<Rect> asRects(const std::vector<PixelRect>& rects) {
    std::vector<Rect> out;
    for (const auto& r : rects)
        if (!r.isEmpty()) out.push_back(r.toRect());
    return out;
}

// Textures of one- and two-channel half formats take the values as they are, as in a
// materialisation.
imaging::Destination windowDestination(std::uint8_t* data, std::size_t rowBytes, const PixelRect& r,
                                       PixelFormat format) {
    // The row stride is passed apart from the window's width, so one function serves both a
    // tightly packed buffer and a corner inside larger rows, where the bytes beyond the window's
    // right edge belong to other pixels.
    imaging::Destination d = imaging::Destination::bitmap(data, rowBytes, r.width, r.height, format);
    d.alphaMode = (format == PixelFormat::R16F || format == PixelFormat::RG16F) ? imaging::AlphaMode::None
                                                                                : imaging::AlphaMode::Premultiplied;
    return d;
}

// Pixels of a splice, taken from the layer's pool of freed buffers: the renders write every
// byte that is read, so nothing is cleared, and no fresh pages fault in for each edit.
class PooledPixels {
public:
    // The block arrives uncleared, so whoever takes it must write each byte before reading it. The
    // size is kept because freeing the block needs it again, and copying is deleted because two
    // owners would free one block twice.
    explicit PooledPixels(std::size_t bytes) : data_(imaging::allocatePixelBlock(bytes, false)), bytes_(bytes) {}
    ~PooledPixels() { imaging::freePixelBlock(data_, bytes_); }
    PooledPixels(const PooledPixels&) = delete;
    PooledPixels& operator=(const PooledPixels&) = delete;
    std::uint8_t* data() const { return static_cast<std::uint8_t*>(data_); }

private:
    void* data_;
    std::size_t bytes_;
};

}  // namespace

// How many pixels round a change a blur of this sigma is taken to alter. Sigma 1 gives 16 and
// sigma 2.5 gives 28; at 0.35 or below the blur counts as reaching nowhere and the result is 0.
int blurReach(double sigma) { return sigma > 0.35 ? int(std::ceil(8 * sigma)) + 8 : 0; }

// Turns spots, whose centres are fractions of the width and height and whose radii are fractions
// of the longer side, into merged whole-pixel windows clipped to the work. `reach` widens each
// window by what a later filter spreads. No spots, or spots wholly outside the work, give an empty
// list.
std::vector<Rect> spotWindows(const std::vector<settings::HealSpot>& spots, const Rect& work, double reach) {
    const PixelRect bounds = PixelRect::fromRect(work);
    const double w = work.width, h = work.height, L = std::max(w, h);
    // No more than the last 600 spots count: with 650 of them the loop starts at index 50. The
    // painting loops start at firstPaintedSpot instead, and the two must agree or a painted spot
    // would lie outside its window.
    const std::size_t first = spots.size() > 600 ? spots.size() - 600 : 0;
    std::vector<PixelRect> rects;
    for (std::size_t i = first; i < spots.size(); ++i) {
        const auto& spot = spots[i];
        // The painted disc, a pixel of edge smoothing and a pixel of rounding beyond it.
        const double r = std::max(1.5, spot.radius * L) + 2 + reach;
        const double cx = work.x + spot.x * w, cy = work.y + spot.y * h;
        // Converting a NaN or infinite value to int is undefined, so this test has to come before
        // the casts. One such spot makes the whole work the single window, which costs time but
        // misses no pixel.
        if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r)) return {work};
        // The low edges round down and the high edges round up, so the window never cuts into the
        // disc. A centre at 100.5 with r 10 spans 90.5 to 110.5 and becomes x 90 to 111, 21 pixels
        // wide.
        const int x0 = int(std::floor(cx - r)), y0 = int(std::floor(cy - r));
        const int x1 = int(std::ceil(cx + r)), y1 = int(std::ceil(cy + r));
        const PixelRect rect = PixelRect{x0, y0, x1 - x0, y1 - y0}.intersected(bounds);
        if (!rect.isEmpty()) rects.push_back(rect);
    }
    return asRects(unitedRects(std::move(rects)));
}

// Widens windows by what a filter reads round each pixel, rounded up to whole pixels, so 0.2 grows
// them by 1. Neighbours may overlap once grown, so they are united again; windowShare would
// otherwise count the shared area twice.
std::vector<Rect> grownWindows(const std::vector<Rect>& windows, double by, const Rect& work) {
    const PixelRect bounds = PixelRect::fromRect(work);
    const int g = int(std::ceil(by));
    std::vector<PixelRect> rects;
    for (const auto& r : windows) {
        const PixelRect grown = PixelRect::fromRect(r).grownBy(g, g).intersected(bounds);
        if (!grown.isEmpty()) rects.push_back(grown);
    }
    return asRects(unitedRects(std::move(rects)));
}

// Merges rectangles into their common bounding box until no two meet within `gap`. The result may
// cover pixels that no input held, which costs extra rendering but loses nothing. With gap 0,
// rectangles that merely share an edge stay apart; with gap 1, x 0 to 10 and x 10 to 20 become
// one.
std::vector<PixelRect> unitedRects(std::vector<PixelRect> rects, int gap) {
    bool merged = true;
    // Each merge restarts the search from the first pair, because the larger box may now meet a
    // rectangle already passed over. Every round that merges also removes one rectangle, so the
    // loop ends.
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < rects.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                if (rects[i].grownBy(gap, gap).intersected(rects[j]).isEmpty()) continue;
                rects[i] = rects[i].united(rects[j]);
                // j lies above i, so erasing it leaves the merged rectangle in its place. The
                // indices behind j have shifted, and the break leaves the inner loop before they
                // are used.
                rects.erase(rects.begin() + std::ptrdiff_t(j));
                merged = true;
                break;
            }
        }
    }
    return rects;
}

// Adds up the areas without looking for overlaps, so the windows should be disjoint, as
// unitedRects leaves them. A work without area gives 1, the same as full coverage.
double windowShare(const std::vector<Rect>& windows, const Rect& work) {
    double area = 0;
    for (const auto& r : windows) area += r.intersected(work).width * r.intersected(work).height;
    const double whole = work.width * work.height;
    return whole > 0 ? area / whole : 1;
}

// Paints heal spots into red and protecting spots into green over opaque black, for one region of
// a canvas of width by height. `region` is counted from that canvas's corner. The result is
// nullopt when the canvas or the pixel copy cannot be had.
std::optional<Image> paintHealSpots(const std::vector<settings::HealSpot>& spots, int width, int height,
                                    const PixelRect& region, const std::function<bool(std::size_t)>& paints) {
    auto canvas = raster::Canvas::make(region.width, region.height, raster::PixelMode::RGBA);
    if (!canvas) return std::nullopt;
    // The fill makes alpha 1 everywhere, which drawSpotWindows relies on when it lays a window
    // over the black ground: the window then replaces what is below instead of mixing with it.
    canvas->setFillColor({0, 0, 0, 1});
    canvas->fillAll();
    // Overlapping spots keep the stronger value of each channel.
    canvas->setBlendMode(raster::BlendMode::Lighten);
    // Full strength out to 0.55 of the radius, then a fall to black at the rim. A radius of 20
    // pixels is solid to 11 and fades from there to 20.
    const std::vector<raster::GradientStop> heal = {{0, {1, 0, 0, 1}}, {0.55, {1, 0, 0, 1}}, {1, {0, 0, 0, 1}}};
    const std::vector<raster::GradientStop> protect = {{0, {0, 1, 0, 1}}, {0.55, {0, 1, 0, 1}}, {1, {0, 0, 0, 1}}};
    // Taken from the whole canvas and not from the region, as radii are fractions of the whole's
    // longer side. Using the region's size would change a spot's size with its window.
    const double L = std::max(width, height);
    // Each centre shifted by the region's whole-pixel corner: the distances to pixel centres
    // round as on the whole canvas.
    const double x0 = region.x, y0 = region.y;
    for (std::size_t i = firstPaintedSpot(spots); i < spots.size(); ++i) {
        // An empty `paints` means that every spot is painted; the filter can just skip spots that
        // do not meet the region.
        if (paints && !paints(i)) continue;
        const auto& spot = spots[i];
        const raster::Point c{spot.x * width - x0, spot.y * height - y0};
        // The least radius of 1.5 is the same one spotWindows uses. If one changes the other must
        // follow, or small discs could spill out of their windows.
        canvas->drawRadialGradient(spot.protect ? protect : heal, c, 0, c, std::max(1.5, spot.radius * L), false,
                                   false);
    }
    try {
        // The vector is held by a shared pointer that is handed to the image along with the raw
        // data, because the image outlives this function and its pixels must too.
        auto pixels = std::make_shared<std::vector<std::uint8_t>>(canvas->topRowFirst());
        return Image::fromMemory(pixels->data(), region.width, region.height, std::size_t(region.width) * 4,
                                 {imaging::SampleType::U8, imaging::ChannelLayout::RGBA}, pixels);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// Builds the spot map over the whole work while painting small canvases round the spots alone. It
// returns nullopt for no spots, an empty work or a canvas that fails. Spots that all lie outside
// the work still give an image, plain black.
std::optional<Image> drawSpotWindows(const std::vector<settings::HealSpot>& spots, const Rect& work) {
    if (spots.empty()) return std::nullopt;
    const PixelRect whole = PixelRect::fromRect(work);
    if (whole.isEmpty()) return std::nullopt;
    const std::size_t first = firstPaintedSpot(spots);
    // Black where no spot paints, as the whole canvas is filled before its spots.
    Image out = Image::constant(0, 0, 0, 1).cropped(Rect(whole.x, whole.y, whole.width, whole.height));
    // Where each spot paints; a window holds every pixel of the spots it meets.
    std::vector<PixelRect> reach(spots.size());
    for (std::size_t i = first; i < spots.size(); ++i) {
        // A single spot gives at most one rectangle, so the front is all of it. A spot outside the
        // work keeps an empty reach, meets no window and is not painted; one with non-finite
        // values reaches the whole work.
        const auto one = spotWindows({spots[i]}, work, 0);
        reach[i] = one.empty() ? PixelRect{} : PixelRect::fromRect(one.front());
    }
    std::vector<Rect> windows = spotWindows(spots, work, 0);
    // Every window is one more image over the next for whatever reads the spots: many scattered
    // spots are painted on one canvas round them all instead.
    if (windows.size() > kMostSpotCanvases) {
        // The bounding box starts from the first window, which exists because the count was just
        // found to be above the limit.
        Rect all = windows.front();
        for (const Rect& window : windows) all = all.united(window);
        windows = {all};
    }
    for (const Rect& window : windows) {
        const PixelRect r = PixelRect::fromRect(window);
        // paintHealSpots places spots from the corner of a canvas at zero, so the window is moved
        // by the work's corner here and the painted image is moved back to work coordinates below.
        const PixelRect onCanvas{r.x - whole.x, r.y - whole.y, r.width, r.height};
        const auto painted = paintHealSpots(spots, whole.width, whole.height, onCanvas,
                                            [&](std::size_t i) { return !reach[i].intersected(r).isEmpty(); });
        // One window that fails drops the whole map: going on would return an image in which some
        // spots are silently missing.
        if (!painted) return std::nullopt;
        try {
            // Opaque over opaque: the window's pixels as they are.
            out = painted->translated(r.x, r.y).compositedOver(out);
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
    }
    return out;
}

// Tells whether windows may be spliced into stored pixels at all. Engine faults, a materialize
// mode other than texture, or widenNarrow on the route answer no, and the callers then build or
// read the whole work instead.
bool rendersWindows(const engine::DavurodEngine& engine) {
    if (engine.faults()) return false;
    const auto route = engine.degradation().route;
    return route.materialize == engine::MaterializeMode::texture && !route.widenNarrow;
}

namespace {

// Base rendered whole into pooled rows, for windows to be set into before it becomes an image.
struct SplicedRows {
    SplicedRows(const imaging::Context& context, const Image& base, PixelRect extent, PixelFormat format)
        : whole(extent), pixelBytes(imaging::bytesPerPixel(format)),
          rowBytes((std::size_t(extent.width) * pixelBytes + 63) & ~std::size_t(63)),
          memory(std::make_shared<PooledPixels>(rowBytes * std::size_t(extent.height))) {
        // A base held in the format is copied as it lies.
        if (!imaging::copyStoredPixels(base, whole, format, memory->data(), rowBytes))
            context.render(base, whole, windowDestination(memory->data(), rowBytes, whole, format));
    }

    // Rows run from the top in memory; the window's top row is whole.maxY() − r.maxY() rows down.
    std::uint8_t* corner(const PixelRect& r) const {
        // `r` must lie inside `whole`, or the pointer leaves the buffer; callers intersect first.
        // With `whole` 100 rows high from y 0, a window from y 20 to 50 starts 100 − 50 = 50 rows
        // down.
        return memory->data() + std::size_t(whole.maxY() - r.maxY()) * rowBytes +
               std::size_t(r.x - whole.x) * pixelBytes;
    }

    // Callable on an rvalue alone, because it gives the rows away and the object holds no memory
    // afterwards. The data pointer is read first: arguments are evaluated in no fixed order, so
    // reading it beside the move could find `memory` already empty.
    Image image(PixelFormat format) && {
        const void* data = memory->data();
        return Image::fromMemory(data, whole.width, whole.height, rowBytes, imaging::layoutOf(format),
                                 std::move(memory))
            .translated(whole.x, whole.y);
    }

    PixelRect whole;
    // Members are initialised in the order declared here: rowBytes is computed from pixelBytes,
    // and memory is sized from rowBytes, so they must not be reordered. Rows are padded to a
    // multiple of 64 bytes: 101 pixels of 8 bytes take 808 and get 832.
    std::size_t pixelBytes, rowBytes;
    std::shared_ptr<PooledPixels> memory;
};

// `image` rendered over each window into rows that hold `base` over `whole` everywhere else.
Image renderWindowsOver(const engine::DavurodEngine& engine, const Image& base, const PixelRect& whole,
                        const Image& image, const std::vector<Rect>& windows, PixelFormat format) {
    try {
        const auto context = engine.routeContext();
        // The base fills all the rows before any window is drawn. The other order would cover the
        // windows with base pixels again.
        SplicedRows rows(*context, base, whole, format);
        for (const auto& window : windows) {
            // The clip keeps corner() inside the rows when a window sticks out of `whole`.
            const PixelRect r = PixelRect::fromRect(window).intersected(whole);
            if (r.isEmpty()) continue;
            context->render(image, r, windowDestination(rows.corner(r), rows.rowBytes, r, format));
        }
        return std::move(rows).image(format);
    } catch (...) {
        // Whatever is thrown inside, allocation failures included, leaves as the engine's own kind
        // of error, so callers have one kind to handle.
        std::rethrow_exception(engine::toEngineError(std::current_exception()));
    }
}

}  // namespace

// Gives `image` over the windows and `base` elsewhere, as one stored image. The caller must make
// sure that the two agree outside the windows, since nothing here compares them. The base must be
// non-empty with its corner at zero, or a render error is thrown.
Image splicedMaterialize(const engine::DavurodEngine& engine, const Image& base, const Image& image,
                         const std::vector<Rect>& windows, PixelFormat format) {
    const PixelRect whole = PixelRect::fromRect(base.extent());
    if (whole.isEmpty() || whole.x != 0 || whole.y != 0) throw engine::EngineError::renderFailed();
    return renderWindowsOver(engine, base, whole, image, windows, format);
}

// Like splicedMaterialize, but returns nullopt when the windows hold the same bytes as the base,
// so a caller can keep what it derived from that base. The whole is copied after a difference is
// found, so an edit without effect costs its windows alone.
std::optional<Image> splicedWhereChanged(const engine::DavurodEngine& engine, const Image& base, const Image& image,
                                         const std::vector<Rect>& windows, PixelFormat format) {
    const PixelRect whole = PixelRect::fromRect(base.extent());
    if (whole.isEmpty() || whole.x != 0 || whole.y != 0) throw engine::EngineError::renderFailed();
    const std::size_t pixelBytes = imaging::bytesPerPixel(format);
    try {
        const auto context = engine.routeContext();
        struct Window {
            PixelRect rect;
            std::size_t rowBytes;
            std::unique_ptr<PooledPixels> pixels;
        };
        std::vector<Window> rendered;
        bool changed = false;
        for (const auto& window : windows) {
            const PixelRect r = PixelRect::fromRect(window).intersected(whole);
            if (r.isEmpty()) continue;
            // Rows are packed without padding here. The pooled memory is not cleared, so padding
            // bytes would hold leftovers and the comparison below would report changes that no
            // pixel has.
            const std::size_t rowBytes = std::size_t(r.width) * pixelBytes;
            const std::size_t bytes = rowBytes * std::size_t(r.height);
            auto now = std::make_unique<PooledPixels>(bytes);
            context->render(image, r, windowDestination(now->data(), rowBytes, r, format));
            // One differing window settles the question. Later windows are still rendered, as the
            // splice needs them, but are no longer compared.
            if (!changed) {
                const PooledPixels before(bytes);
                // The base is brought to the same format and row layout as the new render, by copy
                // or by render, since bytes can be compared in no other way.
                if (!imaging::copyStoredPixels(base, r, format, before.data(), rowBytes))
                    context->render(base, r, windowDestination(before.data(), rowBytes, r, format));
                // This compares bits, not values: a zero that turned negative counts as a change.
                // That errs towards a needless splice and not towards a stale image.
                changed = std::memcmp(now->data(), before.data(), bytes) != 0;
            }
            rendered.push_back({r, rowBytes, std::move(now)});
        }
        if (!changed) return std::nullopt;
        SplicedRows rows(*context, base, whole, format);
        for (const Window& w : rendered) {
            // The windows were rendered before the rows existed, so they are copied in line by
            // line: a window's stride is its own width, while the target's is the padded width of
            // the whole.
            std::uint8_t* corner = rows.corner(w.rect);
            for (int row = 0; row < w.rect.height; ++row)
                std::memcpy(corner + std::size_t(row) * rows.rowBytes, w.pixels->data() + std::size_t(row) * w.rowBytes,
                            w.rowBytes);
        }
        return std::move(rows).image(format);
    } catch (...) {
        std::rethrow_exception(engine::toEngineError(std::current_exception()));
    }
}

// Writes window bytes into a tightly packed copy of the whole work, in place. Windows and byte
// blocks are paired by index, and surplus entries in either list are ignored.
void patchWindowBytes(std::span<std::uint8_t> whole, const Rect& work,
                      const std::vector<PixelVector<std::uint8_t>>& windowBytes, const std::vector<Rect>& windows,
                      int bytesPerPixel) {
    const PixelRect w = PixelRect::fromRect(work);
    const std::size_t bpp = std::size_t(bytesPerPixel);
    if (whole.size() != std::size_t(w.area()) * bpp) throw engine::EngineError::renderFailed();
    for (std::size_t i = 0; i < windows.size() && i < windowBytes.size(); ++i) {
        const PixelRect r = PixelRect::fromRect(windows[i]).intersected(w);
        if (r.isEmpty()) continue;
        const std::size_t span = std::size_t(r.width) * bpp;
        // The block must have the size of the window after clipping to the work. A block read for
        // an unclipped window would shift each row, so a mismatch throws.
        if (windowBytes[i].size() != span * std::size_t(r.height)) throw engine::EngineError::renderFailed();
        for (int row = 0; row < r.height; ++row) {
            // An index in pixels, turned into bytes below. Rows are stored from the top while y
            // runs up: in a work 100 wide and 80 high at zero, a window at x 10 from y 20 to 50
            // starts at row 80 − 50 = 30, so at pixel 3010.
            const std::size_t target =
                std::size_t(w.maxY() - r.maxY() + row) * std::size_t(w.width) + std::size_t(r.x - w.x);
            std::memcpy(whole.data() + target * bpp, windowBytes[i].data() + std::size_t(row) * span, span);
        }
    }
}

// Raises the donor weight round healed spots and blurs the Lab image by that weight. When the
// spots cover little of the work, both results are made over windows and take the rest from
// `weight` and `lowpass`, which therefore have to hold the results without spots.
SpotDonorImages makeSpotDonorImages(CorrectionBuilder& builder, const std::vector<settings::HealSpot>& spots,
                                    const Image& heal, const Image& weight, const Image& lowpass) {
    const auto& engine = builder.engine();
    const auto& ops = builder.ops();
    const auto& a = builder.analysis();
    const Rect W = builder.workRect();
    const double fs = a.faceScale, ts = a.textureSigma;
    const Image raised = ops.maximum(weight, ops.gainClamp(detail::blur(heal, fs / 18), 3.0f));

    // The raised weight can differ from `weight` as far out as the blur of the spots reaches. With
    // faceScale 360 the sigma is 20, which adds 168 pixels round each disc.
    const std::vector<Rect> raisedWindows = spotWindows(spots, W, blurReach(fs / 18));
    // The second blur reads the raised weight, so its changes reach farther by its own blur; the
    // windows grow from the raised ones and not from the discs.
    const std::vector<Rect> smoothedWindows = grownWindows(raisedWindows, blurReach(ts), W);
    auto& caches = builder.healCaches();
    // Beyond the route and the share, both bases must cover exactly the work: the splice takes its
    // extent from the base, so another extent would give images of the wrong size.
    const bool windowed = caches.spotWindows && rendersWindows(engine) &&
                          windowShare(smoothedWindows, W) < kLargestWindowShare && weight.extent() == W &&
                          lowpass.extent() == W;
    // Kept in the caches even when false, so a value from an earlier build does not remain.
    caches.spotsWindowed = windowed;
    if (platform::diagnosticsEnabled()) {
        char line[96];
        std::snprintf(line, sizeof line, "  heal spots windows=%zu share=%.4f%s", smoothedWindows.size(),
                      windowShare(smoothedWindows, W), windowed ? "" : " whole");
        platform::printDiagnosticLine(line);
    }
    SpotDonorImages out;
    // `discs` and `changed` are filled on this path alone. After a whole build they stay as
    // constructed and say nothing about where pixels changed.
    if (windowed) {
        out.discs = spotWindows(spots, W, 0);
        out.changed = smoothedWindows;
        out.donorWeight = splicedMaterialize(engine, weight, raised, raisedWindows, PixelFormat::R16F);
        // Must follow the line above: the blur reads the stored donorWeight, not the unrendered
        // recipe.
        out.smoothed = splicedMaterialize(engine, lowpass, ops.weightedBlur(a.lab, out.donorWeight, ts),
                                          smoothedWindows, PixelFormat::RGBA16F);
    } else {
        out.donorWeight = detail::fixed(engine, raised, W, PixelFormat::R16F);
        out.smoothed = detail::fixed(engine, ops.weightedBlur(a.lab, out.donorWeight, ts), W, PixelFormat::RGBA16F);
    }
    return out;
}

// Returns the strands, their reach and, except on the whole-work path, the cut without lone
// specks. The versions without spots are cached, and an edit of the spots renders windows over
// them.
SpotStrands makeSpotStrands(CorrectionBuilder& builder, const Image& lowpass, const std::optional<Image>& heal,
                            const std::vector<settings::HealSpot>& spots, double reachRadius) {
    const auto& engine = builder.engine();
    const auto& a = builder.analysis();
    const Rect W = builder.workRect();
    auto& caches = builder.healCaches();
    auto reachOf = [&](const Image& strands) {
        return imaging::morphologyMaximumOfChannel(strands, 0, reachRadius);
    };
    const std::vector<Rect> discs = heal ? spotWindows(spots, W, 0) : std::vector<Rect>{};
    // Without a heal image there is nothing to splice and the cached images are the answer, so
    // that case takes the cached path whatever the route. It also means that the branch below may
    // dereference `heal`.
    const bool windowed =
        !heal || (caches.spotWindows && rendersWindows(engine) && windowShare(discs, W) < kLargestWindowShare);
    if (!windowed) {
        Image strands = detail::healStrands(engine, lowpass, *heal, a, W);
        Image reach = detail::fixed(engine, reachOf(strands), W, PixelFormat::R16F);
        return {std::move(strands), std::move(reach), std::nullopt};
    }
    const std::string degradation = engine.degradation().cacheKey();
    auto& kept = caches.strands;
    // The cached strands hold for one lowpass, one degradation key and one extent. Replacing the
    // entry also empties its reach, mask and cut, which were derived from the old strands.
    if (!kept || !(kept->lowpass == lowpass) || kept->degradation != degradation || kept->strands.extent() != W)
        kept = HealStrands{lowpass, degradation, detail::healStrands(engine, lowpass, detail::clear(W), a, W), 0, {}, {}, {}};
    // The reach depends on the radius as well, so a new radius remakes it while the strands, mask
    // and cut stay.
    if (!kept->reach || kept->reachRadius != reachRadius) {
        kept->reach = detail::fixed(engine, reachOf(kept->strands), W, PixelFormat::R16F);
        kept->reachRadius = reachRadius;
    }
    // The mask is stored just before the cut made from it, so a present cut implies a present
    // mask, which the splice below dereferences.
    if (!kept->cut) {
        kept->mask = detail::fixed(engine, builder.ops().channel(kept->strands, 0), W, PixelFormat::R16F);
        kept->cut = detail::fixed(engine, detail::withoutLoneSpecksRecipe(engine, *kept->mask, W), W, PixelFormat::R16F);
    }
    if (!heal || discs.empty()) return {kept->strands, *kept->reach, kept->cut};
    // The kernel reads the spots at the pixel alone: outside the discs it leaves the strands as
    // they were without spots, and the reach and the cut change no farther than they read round
    // them.
    Image strands = splicedMaterialize(engine, kept->strands, detail::healStrandsRecipe(engine, lowpass, *heal, a, W),
                                       discs, PixelFormat::RGBA16F);
    // Reads the new strands, so it has to come after them. A change spreads by the radius of the
    // maximum, with a pixel to spare: a radius of 4.5 grows the discs by 5.
    Image reach = splicedMaterialize(engine, *kept->reach, reachOf(strands),
                                     grownWindows(discs, std::floor(reachRadius) + 1, W), PixelFormat::R16F);
    // The mask is not returned, but the speck filter reads it beyond the discs as well, so it is
    // spliced whole from the cached one.
    const Image mask =
        splicedMaterialize(engine, *kept->mask, builder.ops().channel(strands, 0), discs, PixelFormat::R16F);
    Image cut = splicedMaterialize(engine, *kept->cut, detail::withoutLoneSpecksRecipe(engine, mask, W),
                                   grownWindows(discs, detail::loneSpeckReach(), W), PixelFormat::R16F);
    // These are not put in the cache. It must keep the images without spots, or the next edit
    // would be spliced over spots that may have been removed.
    return {std::move(strands), std::move(reach), std::move(cut)};
}

namespace {

// Each step can be undone, the multiplier being odd, so from one state two different words always
// give two different results. The multiplication carries changes towards the high bits alone; the
// rotation brings high bits down so that the next one spreads them too.
std::uint64_t mixWord(std::uint64_t h, std::uint64_t word) {
    h ^= word;
    h = (h << 29) | (h >> 35);
    return h * 0x9E3779B97F4A7C15ull;
}

// Hash chains per tile, side by side: one multiplication's latency each, so the hash keeps up
// with the memory it reads.
constexpr int kHashLanes = 8;

// Adds each tile's records to its chains, a pixel's four floats being two words.
void hashRecords(const PixelVector<float>& records, int width, int height, std::vector<std::uint64_t>& lanes) {
    const int across = (width + kPlanTile - 1) / kPlanTile;
    const std::size_t rowFloats = 4 * std::size_t(width);
    for (int row = 0; row < height; ++row) {
        const float* line = records.data() + std::size_t(row) * rowFloats;
        for (int t = 0; t < across; ++t) {
            // The last tile of a row may be narrower than kPlanTile; clamping keeps the reads
            // inside the line.
            const int x0 = t * kPlanTile, x1 = std::min(width, x0 + kPlanTile);
            std::uint64_t* h =
                lanes.data() + kHashLanes * (std::size_t(row / kPlanTile) * std::size_t(across) + std::size_t(t));
            const float* first = line + 4 * std::size_t(x0);
            const std::size_t words = 2 * std::size_t(x1 - x0);
            std::size_t i = 0;
            for (; i + kHashLanes <= words; i += kHashLanes) {
                std::uint64_t w[kHashLanes];
                // Word i starts at float 2i. The copy reads the bits of the floats without
                // breaking aliasing rules, so hashes follow bit patterns and not numeric equality.
                std::memcpy(w, first + 2 * i, sizeof w);
                for (int l = 0; l < kHashLanes; ++l) h[l] = mixWord(h[l], w[l]);
            }
            // Words left when a tile's width is no multiple of four pixels: 3 pixels make 6 words,
            // which go to chains 0 to 5.
            for (; i < words; ++i) {
                std::uint64_t w;
                std::memcpy(&w, first + 2 * i, sizeof w);
                h[i % kHashLanes] = mixWord(h[i % kHashLanes], w);
            }
        }
    }
}

}  // namespace

// One hash for each tile of the plan, for comparison by changedPlanTiles. A plan without size, or
// whose records do not fit its size, gives an empty list, which that function takes as everything
// changed.
std::vector<std::uint64_t> planTileHashes(const DonorPlan& plan) {
    const int w = plan.width, h = plan.height;
    if (w < 1 || h < 1) return {};
    const std::size_t n = std::size_t(w) * std::size_t(h);
    if (plan.offsets.size() != 4 * n) return {};
    const int across = (w + kPlanTile - 1) / kPlanTile, down = (h + kPlanTile - 1) / kPlanTile;
    const std::size_t count = std::size_t(across) * std::size_t(down);
    std::vector<std::uint64_t> lanes(kHashLanes * count, 0x243F6A8885A308D3ull);
    hashRecords(plan.offsets, w, h, lanes);
    // A plan without field records hashes apart from any with them.
    const bool field = plan.fieldOffsets.size() == 4 * n;
    if (field) hashRecords(plan.fieldOffsets, w, h, lanes);
    std::vector<std::uint64_t> tiles(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t t = field ? 1 : 0;
        // Folds the chains into one word in a fixed order, as mixWord depends on the order of its
        // input.
        for (int l = 0; l < kHashLanes; ++l) t = mixWord(t, lanes[kHashLanes * i + std::size_t(l)]);
        tiles[i] = t;
    }
    return tiles;
}

// Compares two lists tile by tile and returns the differing tiles in work coordinates. Lists that
// are empty, or do not fit each other or the work's tiling, cannot be compared, so the whole work
// is returned.
std::vector<Rect> changedPlanTiles(const std::vector<std::uint64_t>& before, const std::vector<std::uint64_t>& after,
                                   const Rect& work) {
    const PixelRect W = PixelRect::fromRect(work);
    const int across = (W.width + kPlanTile - 1) / kPlanTile, down = (W.height + kPlanTile - 1) / kPlanTile;
    if (before.size() != after.size() || before.size() != std::size_t(across) * std::size_t(down) || before.empty())
        return {work};
    std::vector<PixelRect> rects;
    for (int ty = 0; ty < down; ++ty) {
        // Rows from the top: the band's y-up rectangle ends where its first row begins.
        const int top = ty * kPlanTile, rows = std::min(kPlanTile, W.height - top);
        // The loop has no step of its own: an equal tile advances by one, a run of changed tiles
        // jumps to its end. Joining runs here leaves fewer rectangles for the pairwise uniting.
        for (int tx = 0; tx < across;) {
            const std::size_t i = std::size_t(ty) * std::size_t(across) + std::size_t(tx);
            if (before[i] == after[i]) {
                ++tx;
                continue;
            }
            int end = tx + 1;
            while (end < across && before[i + std::size_t(end - tx)] != after[i + std::size_t(end - tx)]) ++end;
            const int x0 = tx * kPlanTile, x1 = std::min(W.width, end * kPlanTile);
            // Flips the band to y up. If kPlanTile were 64 and the work 150 high, the third band
            // would have top 128 and 22 rows, and so start at y 150 − 128 − 22 = 0.
            rects.push_back(PixelRect{W.x + x0, W.y + W.height - top - rows, x1 - x0, rows});
            tx = end;
        }
    }
    return asRects(unitedRects(std::move(rects)));
}

namespace {

// The tiles whose flag is set, as rectangles (working pixels, y up) of runs along each band.
std::vector<Rect> flaggedTiles(const std::vector<char>& flags, const PixelRect& W) {
    const int across = (W.width + kPlanTile - 1) / kPlanTile, down = (W.height + kPlanTile - 1) / kPlanTile;
    std::vector<PixelRect> rects;
    for (int ty = 0; ty < down; ++ty) {
        const int top = ty * kPlanTile, rows = std::min(kPlanTile, W.height - top);
        const char* band = flags.data() + std::size_t(ty) * std::size_t(across);
        for (int tx = 0; tx < across;) {
            if (!band[tx]) {
                ++tx;
                continue;
            }
            int end = tx + 1;
            while (end < across && band[end]) ++end;
            const int x0 = tx * kPlanTile, x1 = std::min(W.width, end * kPlanTile);
            rects.push_back(PixelRect{W.x + x0, W.y + W.height - top - rows, x1 - x0, rows});
            tx = end;
        }
    }
    // The gap of 1 also joins tiles that touch along an edge or at a corner. The bounding boxes
    // may then take in tiles whose flag is not set.
    return asRects(unitedRects(std::move(rects), 1));
}

}  // namespace

// Sorts the plan's tiles into those with filled pixels, with copied pixels and with field records.
// One tile can be in several lists. A plan that does not fit the work's size gives nullopt, unlike
// a valid plan without records, which gives empty lists.
std::optional<PlanTileKinds> planTileKinds(const DonorPlan& plan, const Rect& work) {
    const PixelRect W = PixelRect::fromRect(work);
    const int w = plan.width, h = plan.height;
    // Negative sizes are raised to 0 before the cast, which would otherwise turn them into huge
    // numbers.
    const std::size_t n = std::size_t(std::max(w, 0)) * std::size_t(std::max(h, 0));
    if (w < 1 || h < 1 || W.width != w || W.height != h || plan.offsets.size() != 4 * n) return std::nullopt;
    const bool field = plan.fieldOffsets.size() == 4 * n;
    const int across = (w + kPlanTile - 1) / kPlanTile, down = (h + kPlanTile - 1) / kPlanTile;
    const std::size_t count = std::size_t(across) * std::size_t(down);
    // Flags are chars and not bools because tasks write them at the same time: a vector of bool
    // packs neighbours into shared words, and bands meeting in one word would overwrite each
    // other.
    std::vector<char> filled(count, 0), copied(count, 0), lesions(count, 0);
    // One band of tiles a task: each writes its own band's flags.
    tbb::parallel_for(0, down, [&](int ty) {
        const std::size_t first = std::size_t(ty) * std::size_t(across);
        for (int row = ty * kPlanTile; row < std::min(h, (ty + 1) * kPlanTile); ++row) {
            const float* line = plan.offsets.data() + 4 * std::size_t(row) * std::size_t(w);
            const float* fieldLine = field ? plan.fieldOffsets.data() + 4 * std::size_t(row) * std::size_t(w) : nullptr;
            for (int x = 0; x < w; ++x) {
                const std::size_t tile = first + std::size_t(x / kPlanTile);
                const float* r = line + 4 * std::size_t(x);
                // The fourth float decides whether the record counts at all, the third which kind
                // it is: 0.5 and above marks the tile as copied, less as filled.
                if (r[3] > 0.0f) (r[2] >= 0.5f ? copied : filled)[tile] = 1;
                if (fieldLine && fieldLine[4 * std::size_t(x) + 3] > 0.0f) lesions[tile] = 1;
            }
        }
    });
    return PlanTileKinds{flaggedTiles(filled, W), flaggedTiles(copied, W), flaggedTiles(lesions, W)};
}

// Returns the windows holding at least one pixel whose alpha is not above the limit. They are
// returned as given, not cut down to the pixels that matched.
std::vector<Rect> windowsWithAlphaAtMost(const engine::DavurodEngine& engine, const Image& image,
                                         const std::vector<Rect>& windows, float alpha) {
    std::vector<Rect> out;
    try {
        const auto context = engine.routeContext();
        for (const Rect& window : windows) {
            const PixelRect r = PixelRect::fromRect(window);
            if (r.isEmpty()) continue;
            std::vector<float> pixels(4 * std::size_t(r.width) * std::size_t(r.height));
            context->render(image, r, windowDestination(reinterpret_cast<std::uint8_t*>(pixels.data()),
                                                        16 * std::size_t(r.width), r, PixelFormat::RGBAf));
            // Alpha is the last of four floats, at 3, 7, 11 and so on. The first match settles a
            // window, and the break keeps it from being listed twice.
            for (std::size_t i = 3; i < pixels.size(); i += 4) {
                // A NaN alpha trusts nothing either.
                if (!(pixels[i] > alpha)) {
                    out.push_back(window);
                    break;
                }
            }
        }
    } catch (...) {
        std::rethrow_exception(engine::toEngineError(std::current_exception()));
    }
    return out;
}

// Renders over a clear ground, so pixels outside the windows come out transparent. Unlike the
// splices onto a base, the extent may start anywhere, since the rows are moved to its corner at
// the end.
Image materializeWindows(const engine::DavurodEngine& engine, const Image& image, const std::vector<Rect>& windows,
                         const Rect& extent, PixelFormat format) {
    const PixelRect whole = PixelRect::fromRect(extent);
    if (whole.isEmpty()) throw engine::EngineError::renderFailed();
    return renderWindowsOver(engine, detail::clear(whole.toRect()), whole, image, windows, format);
}

Rect boundsOf(const std::vector<Rect>& windows) {
    Rect all = Rect::null();
    for (const Rect& window : windows) all = all.united(window);
    return all;
}

Image materializeWithin(const engine::DavurodEngine& engine, const Image& image, const std::vector<Rect>& windows,
                        const Rect& work, PixelFormat format) {
    // Without windows the bounds would be null, and materializeWindows throws on an empty extent,
    // so this case is answered first. Otherwise the image covers the windows' bounding box and not
    // the whole work.
    if (windows.empty()) return detail::clear(work);
    return materializeWindows(engine, image, windows, boundsOf(windows), format);
}

// Finds where the map must be read again after an edit of the spots. A nullopt asks for the whole
// map, while an empty list means that nothing changed, so callers must keep the two apart.
std::optional<std::vector<Rect>> spotMapWindows(CorrectionBuilder& builder,
                                                const std::vector<std::uint64_t>& unspottedTiles,
                                                const std::vector<std::uint64_t>& planTiles,
                                                const std::vector<Rect>& discs) {
    const Rect W = builder.workRect();
    if (!builder.healCaches().spotWindows || !rendersWindows(builder.engine()) || planTiles.empty())
        return std::nullopt;
    std::vector<Rect> changed = changedPlanTiles(unspottedTiles, planTiles, W);
    // The discs are added even where the tile hashes agree, so the pixels under a spot are always
    // read again.
    changed.insert(changed.end(), discs.begin(), discs.end());
    // The seams read the map within 2.
    std::vector<Rect> windows = grownWindows(changed, 2, W);
    const bool windowed = windowShare(windows, W) < kLargestWindowShare;
    if (platform::diagnosticsEnabled()) {
        char line[96];
        std::snprintf(line, sizeof line, "  heal map windows=%zu share=%.4f%s", windows.size(), windowShare(windows, W),
                      windowed ? "" : " whole");
        platform::printDiagnosticLine(line);
    }
    if (!windowed) return std::nullopt;
    return windows;
}

// Queues a read and returns the index by which bytesAt later finds its result. With a fitting base
// the read is split into one per window; a missing base, one of the wrong size, no windows or a
// read of another rectangle queue the read as it is.
int SpotWindowReads::append(const engine::PixelRead& read, const PixelVector<std::uint8_t>* base,
                            std::vector<engine::PixelRead>& list) {
    const std::size_t expected = std::size_t(PixelRect::fromRect(work_).area()) * std::size_t(read.bytesPerPixel);
    if (!base || base->size() != expected || windows_.empty() || !(read.rect == work_)) {
        list.push_back(read);
        return int(list.size()) - 1;
    }
    const int first = int(list.size());
    for (const auto& window : windows_) list.push_back({read.image, window, read.format, read.bytesPerPixel});
    // The base is held by pointer, so it must stay alive and unchanged until finish() has copied
    // it.
    patched_.push_back({first, base, read.bytesPerPixel, {}});
    return first;
}

// Runs once, after the queued reads are done and before bytesAt. `bytes` must follow the order of
// the list that append filled, as the windows' blocks are found by position.
void SpotWindowReads::finish(std::vector<PixelVector<std::uint8_t>>& bytes) {
    for (auto& p : patched_) {
        const std::size_t first = std::size_t(p.first), count = windows_.size();
        if (first + count > bytes.size()) throw engine::EngineError::renderFailed();
        // Pooled memory: the copy neither clears nor faults in pages of its own.
        p.whole.assign(p.base->begin(), p.base->end());
        // The blocks are moved out of `bytes`, not copied, so those entries must not be read
        // afterwards; bytesAt answers for the first of them from the patched whole.
        const std::vector<PixelVector<std::uint8_t>> windowBytes(
            std::make_move_iterator(bytes.begin() + std::ptrdiff_t(first)),
            std::make_move_iterator(bytes.begin() + std::ptrdiff_t(first + count)));
        patchWindowBytes(p.whole, work_, windowBytes, windows_, p.bytesPerPixel);
    }
}

// A patched index gives the assembled whole, any other the bytes as read, with an exception for an
// index out of range. The span points into this object or into `bytes`, so both must outlive its
// use.
std::span<const std::uint8_t> SpotWindowReads::bytesAt(int index,
                                                       const std::vector<PixelVector<std::uint8_t>>& bytes) const {
    for (const auto& p : patched_)
        if (p.first == index) return p.whole;
    return bytes.at(std::size_t(index));
}

}  // namespace zr::corrections
