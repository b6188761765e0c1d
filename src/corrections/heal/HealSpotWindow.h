#pragma once
// Manual spots change the heal stage's inputs only near themselves: the donor weight, the
// smoothed Lab and the detection map differ from a build without spots only within the reach
// of each spot's blurs. Those images are rendered over the spots' windows alone and set into the
// images of the build without spots, which the stage keeps anyway; every pixel comes out as the
// whole-size render would make it, since each render is a pure function of absolute coordinates.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "corrections/CorrectionBuilder.h"
#include "corrections/planner/DonorPlan.h"
#include "corrections/planner/PixelAllocator.h"
#include "engine/DavurodEngine.h"
#include "engine/PixelRead.h"
#include "platform/imaging/Image.h"
#include "platform/imaging/PixelFormat.h"
#include "platform/imaging/Rect.h"
#include "settings/DavurodSettings.h"

namespace zr::corrections {

// The farthest a Gaussian blur of the sigma reads, with room to spare for its coarse-grid path
// (tent reduction, the coarse taps, the B-spline expansion); 0 for sigmas that blur nothing.
int blurReach(double sigma);

// The rectangles (whole working pixels, y up, clipped to `work`) holding every pixel a spot
// among the drawn ones (the newest 600) paints, each grown by `reach`; overlapping rectangles
// are merged.
std::vector<imaging::Rect> spotWindows(const std::vector<settings::HealSpot>& spots, const imaging::Rect& work,
                                       double reach);

// The rectangles each grown by `by`, clipped to `work`, overlapping ones merged.
std::vector<imaging::Rect> grownWindows(const std::vector<imaging::Rect>& windows, double by,
                                        const imaging::Rect& work);

// The share of `work` the windows cover (overlaps counted once at most after merging).
double windowShare(const std::vector<imaging::Rect>& windows, const imaging::Rect& work);
// Beyond this share of the photo the windows save little over one whole render.
inline constexpr double kLargestWindowShare = 0.5;

// Rectangles within gap pixels of each other become their bounding box, until none are: gap 0
// joins overlapping ones only, gap 1 touching ones too.
std::vector<imaging::PixelRect> unitedRects(std::vector<imaging::PixelRect> rects, int gap = 0);

// The first of the spots that are painted: the newest 600.
inline std::size_t firstPaintedSpot(const std::vector<settings::HealSpot>& spots) {
    return spots.size() > 600 ? spots.size() - 600 : 0;
}

// The spot image over `region` of a width × height canvas (R heal, G protect, opaque black where
// no spot paints, the newest 600 spots, overlaps keeping each channel's stronger value), as an
// image at the origin of the region's size; `paints`, when given, picks the spots drawn. None
// when no canvas can be had.
std::optional<imaging::Image> paintHealSpots(const std::vector<settings::HealSpot>& spots, int width, int height,
                                             const imaging::PixelRect& region,
                                             const std::function<bool(std::size_t)>& paints = {});

// The spot image CorrectionBuilder::drawHealSpots paints, painted over the spots' windows alone
// and set over black: each pixel is painted as the whole canvas paints it, the canvas's
// arithmetic being exact under whole-pixel shifts (more than a few windows become one round them
// all). None without spots or when no canvas can be had.
std::optional<imaging::Image> drawSpotWindows(const std::vector<settings::HealSpot>& spots, const imaging::Rect& work);

// Whether the engine renders windows as it materialises whole images: textures of the asked
// format on the route's context, no planted faults. Otherwise the stage renders whole images.
bool rendersWindows(const engine::DavurodEngine& engine);

// The image over base's extent (at the origin) in `format`: base's pixels, with `image`'s over
// each window. Throws EngineError as a materialisation does.
imaging::Image splicedMaterialize(const engine::DavurodEngine& engine, const imaging::Image& base,
                                  const imaging::Image& image, const std::vector<imaging::Rect>& windows,
                                  imaging::PixelFormat format);

// As splicedMaterialize, but none when every window renders to base's bytes: the windows are
// rendered apart first, and base is copied only when one of them differs.
std::optional<imaging::Image> splicedWhereChanged(const engine::DavurodEngine& engine, const imaging::Image& base,
                                                  const imaging::Image& image,
                                                  const std::vector<imaging::Rect>& windows,
                                                  imaging::PixelFormat format);

// Bytes of a read over `work` (rows from the top, `bytesPerPixel` a pixel) with each window's
// bytes (read over that window alone) written in place.
void patchWindowBytes(std::span<std::uint8_t> whole, const imaging::Rect& work,
                      const std::vector<PixelVector<std::uint8_t>>& windowBytes,
                      const std::vector<imaging::Rect>& windows, int bytesPerPixel);

// The donor weight (the heal weight raised under heal spots, R16F) and the Lab smoothed by it
// (RGBA16F) of a build with manual spots. Without spots they would be the heal weight's first
// channel and the basis low-pass: where no spot reaches, the raised weight is that channel (a
// maximum with zero keeps a weight, which is never negative) and so the smoothed Lab is the
// low-pass. So they are rendered over the spots' windows alone, set into those two, unless the
// windows cover much of the photo or the engine cannot render windows.
struct SpotDonorImages {
    imaging::Image donorWeight;
    imaging::Image smoothed;
    // When windowed: the spots' discs and the windows within which the smoothed Lab and the
    // donor weight changed (and so every read-back made of them pixel by pixel).
    std::vector<imaging::Rect> discs;
    std::vector<imaging::Rect> changed;
};
SpotDonorImages makeSpotDonorImages(CorrectionBuilder& builder, const std::vector<settings::HealSpot>& spots,
                                    const imaging::Image& heal, const imaging::Image& weight,
                                    const imaging::Image& lowpass);

// The thin dark structures of the low-pass (RGBA16F), none taken where `heal` (the heal spots'
// channel, when drawn) asks for healing, and their reach: the maximum of their share over a
// disc of `reachRadius` (R16F). Those without spots are kept; with spots, the spots' discs (and
// as far round them as the reach reads) are rendered over them, unless the discs cover much of
// the photo or the engine cannot render windows. When the strands are kept, their cut
// (withoutLoneSpecks of the first channel) is kept too, and with spots set over the discs grown
// by as far as the cut reads round them; otherwise it is none and made whole by its reader.
struct SpotStrands {
    imaging::Image strands;
    imaging::Image reach;
    std::optional<imaging::Image> cut;
};
SpotStrands makeSpotStrands(CorrectionBuilder& builder, const imaging::Image& lowpass,
                            const std::optional<imaging::Image>& heal, const std::vector<settings::HealSpot>& spots,
                            double reachRadius);

// The plan records' tiles (kPlanTile × kPlanTile pixels, rows from the top, row by row), one
// hash each over the records of both passes; empty when the records do not fit the plan's size.
constexpr int kPlanTile = 32;
std::vector<std::uint64_t> planTileHashes(const DonorPlan& plan);

// The rectangles (working pixels, y up, clipped to `work`) of the tiles whose hashes differ,
// overlapping ones merged; the whole work when the lists do not match in length.
std::vector<imaging::Rect> changedPlanTiles(const std::vector<std::uint64_t>& before,
                                            const std::vector<std::uint64_t>& after, const imaging::Rect& work);

// The plan tiles (as changedPlanTiles lays them out, neighbours joined) holding records of
// each kind: a claimed pixel (weight above 0) filled without a donor code, one copied from a
// donor, and a field lesion. None when the records do not fit the work.
struct PlanTileKinds {
    std::vector<imaging::Rect> filled, copied, field;
};
std::optional<PlanTileKinds> planTileKinds(const DonorPlan& plan, const imaging::Rect& work);

// The windows among `windows` where some pixel of `image` has alpha at most `alpha`.
std::vector<imaging::Rect> windowsWithAlphaAtMost(const engine::DavurodEngine& engine, const imaging::Image& image,
                                                  const std::vector<imaging::Rect>& windows, float alpha);

// The image over `extent` in `format`: `image`'s pixels over each window, transparent zeros
// elsewhere. What reads it only where the windows reach pays for no more than that.
imaging::Image materializeWindows(const engine::DavurodEngine& engine, const imaging::Image& image,
                                  const std::vector<imaging::Rect>& windows, const imaging::Rect& extent,
                                  imaging::PixelFormat format);

// The rectangle round all the windows; the null rectangle without windows.
imaging::Rect boundsOf(const std::vector<imaging::Rect>& windows);

// materializeWindows over the windows' bounds: the transparent image of `work` without windows.
imaging::Image materializeWithin(const engine::DavurodEngine& engine, const imaging::Image& image,
                                 const std::vector<imaging::Rect>& windows, const imaging::Rect& work,
                                 imaging::PixelFormat format);

// The windows over which a build with spots renders its heal map (the spots' discs and the
// plan tiles that differ from the build without spots, grown by the seams' reach), or nothing
// when they cover much of the photo or the engine cannot render windows.
std::optional<std::vector<imaging::Rect>> spotMapWindows(CorrectionBuilder& builder,
                                                         const std::vector<std::uint64_t>& unspottedTiles,
                                                         const std::vector<std::uint64_t>& planTiles,
                                                         const std::vector<imaging::Rect>& discs);

// The push-pull fill of ImageOps::pushPullFill with its pyramid materialised level by level, as
// the whole render stores each level (half floats): the same pixels, and a build may keep the
// pushed levels so that the next one makes its own over the footprints of what changed alone.
struct PushPullPyramid {
    std::vector<imaging::Image> pushed;  // RGBA16F, finest first; the coarsest unmaterialised
    std::vector<imaging::Image> pulled;  // RGBA16F, by level; the finest left empty
};

// The pyramid of pushPullFill(first, second, third, exponent, merge) over first's extent (at the
// origin). With `base` (the pyramid of inputs that differ from these only within `changed`,
// finest-level pixels) each pushed level but the finest (base's may be left empty) is set into
// base's over the footprint of `changed`; the pulled levels, which read all of the coarser ones,
// are made whole.
PushPullPyramid pushPullPyramid(const engine::DavurodEngine& engine, const imaging::Image& first,
                                const imaging::Image& second, const imaging::Image& third, float exponent, float merge,
                                const PushPullPyramid* base = nullptr, const std::vector<imaging::Rect>& changed = {});

// The fill at the finest level, unmaterialised: a function of the pyramid pixel by pixel.
imaging::Image pushPullFinest(const engine::DavurodEngine& engine, const PushPullPyramid& pyramid, float merge);

// Read-backs over the whole work, each made as the patch of a base (the same read of a build
// without spots) by reads of the windows alone when a base of the right size is given.
class SpotWindowReads {
public:
    SpotWindowReads(const imaging::Rect& work, std::vector<imaging::Rect> windows)
        : work_(work), windows_(std::move(windows)) {}
    // Appends the read (or its window reads) to the list; the returned index holds the whole
    // read's bytes after finish().
    int append(const engine::PixelRead& read, const PixelVector<std::uint8_t>* base,
               std::vector<engine::PixelRead>& list);
    // Sets the window reads into copies of their bases (pooled memory), each then read through
    // bytesAt() at the index append() returned; the window reads are let go.
    void finish(std::vector<PixelVector<std::uint8_t>>& bytes);
    // The whole read at the index: the patched copy, or the read as the list made it.
    std::span<const std::uint8_t> bytesAt(int index, const std::vector<PixelVector<std::uint8_t>>& bytes) const;
    // Lets the patched copies go.
    void release() { patched_.clear(); }

private:
    struct Patched {
        int first;
        const PixelVector<std::uint8_t>* base;
        int bytesPerPixel;
        PixelVector<std::uint8_t> whole;
    };
    imaging::Rect work_;
    std::vector<imaging::Rect> windows_;
    std::vector<Patched> patched_;
};

}  // namespace zr::corrections
