/*
 * Checks a finished render against a reference image of the same picture by reducing the render to
 * the reference's pixel grid and finding the tile where the colours differ most. The plan settles
 * grid size and scales, GridSampler filters the render's rows into linear premultiplied cells, and
 * the comparison renders the reference as floats, brings both to encoded colour and scores the
 * tiles. GridSampler keeps state between calls: bands of rows must arrive from the top down
 * without gaps, and the grid is read after the last one. Where no comparison is possible the
 * result is marked unchecked instead of failing, while a cancellation is thrown. The verdict is
 * applied in a separate step, which throws for a damaged render.
 */
#include "engine/export/RenderIntegrity.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <numbers>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "engine/AlignedBitmap.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/ImageIOError.h"
#include "platform/PlatformError.h"
#include "platform/SystemLog.h"
#include "platform/imaging/Context.h"
#include "platform/imaging/Errors.h"

namespace zr::engine {
namespace {

// The bitmap description a platform image would carry: alpha info (premultiplied last 1,
// last 3, none-skip-last 5) and, for 16 bits, the 16-bit little-endian byte order.
unsigned bitmapInfo(const RenderedImage& image) {
    unsigned alpha = image.alpha == RenderedAlpha::none ? 5 : image.alpha == RenderedAlpha::premultiplied ? 1 : 3;
    // A 16-bit image with unassociated alpha gives 3 | 4096 = 4099.
    return alpha | (image.bitsPerComponent == 16 ? 1u << 12 : 0u);
}

// Both curves are straight near zero, which also keeps a negative value away from std::pow, where
// it would give NaN.
float decodeSRGB(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }
float encodeSRGB(float v) { return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f; }

// The sRGB curve from encoded to linear for every sample value of 8 or 16 bits.
const std::vector<float>& decodingTable(int bits) {
    auto make = [](int levels) {
        std::vector<float> table(levels);
        for (int i = 0; i < levels; ++i) table[i] = decodeSRGB(float(i) / float(levels - 1));
        return table;
    };
    // Built on first use and kept for the life of the process; C++ makes the initialisation of
    // local statics thread-safe. The index is the sample itself, so the top level, 255 or 65535,
    // decodes to 1.
    static const std::vector<float> eight = make(256);
    static const std::vector<float> sixteen = make(65536);
    return bits == 16 ? sixteen : eight;
}

// The taps of the imaging layer's Lanczos-3 scaling along one axis (lanczosScale): for output
// coordinate o, input pixels first … first + count − 1 around (o + 0.5) / scale, the kernel
// widened by 1 / scale when reducing, weights normalised over every tap, those outside the
// image included (they read transparent). Reproduced here so that the render's grid is the
// reference's filter applied to the render's own samples, without a float copy of it.
class LanczosTaps {
public:
    LanczosTaps(double scale, int outputs) : maxTaps_(0), first_(outputs), count_(outputs) {
        constexpr double lobes = 3.0;
        const double stretch = std::min(scale, 1.0), support = lobes / stretch;
        // The widest span of taps an output can need, rounded up with room to spare, so that each
        // output's weights start at a fixed stride. For scale 0.25 the support is 12 input pixels
        // to a side and the stride 26.
        maxTaps_ = int(std::ceil(2 * support)) + 2;
        weights_.assign(std::size_t(outputs) * maxTaps_, 0.0f);
        auto lanczos = [&](double t) {
            t = std::abs(t);
            // The kernel's limit at its centre, where the formula below would divide zero by zero.
            if (t < 1e-9) return 1.0;
            if (t >= lobes) return 0.0;
            const double pt = std::numbers::pi * t;
            return lobes * std::sin(pt) * std::sin(pt / lobes) / (pt * pt);
        };
        for (int o = 0; o < outputs; ++o) {
            // The centre of the output pixel in input coordinates. At scale 0.25, output 0 has u =
            // 2 and support 12, so it reads input pixels −10 to 13, 24 taps.
            const double u = (o + 0.5) / scale;
            const int first = int(std::ceil(u - support - 0.5));
            const int last = int(std::floor(u + support - 0.5));
            float* w = weights_.data() + std::size_t(o) * maxTaps_;
            double sum = 0;
            int n = 0;
            for (int i = first; i <= last && n < maxTaps_; ++i, ++n) {
                // The distance between pixel centres, shrunk by stretch into the kernel's own
                // units, so a reduction spreads the three lobes over more input pixels.
                const double weight = lanczos((i + 0.5 - u) * stretch);
                w[n] = float(weight);
                sum += weight;
            }
            if (sum != 0) {
                // Dividing by the sum makes the weights add up to 1, so a flat area keeps its
                // value away from the image's edges.
                for (int k = 0; k < n; ++k) w[k] = float(w[k] / sum);
            }
            first_[o] = first;
            count_[o] = n;
        }
    }
    // May be negative, and first + count may pass the end of the input: the constructor does not
    // know the input's length. Callers clip the taps before reading.
    int first(int o) const { return first_[o]; }
    int count(int o) const { return count_[o]; }
    const float* weights(int o) const { return weights_.data() + std::size_t(o) * maxTaps_; }

private:
    int maxTaps_;
    std::vector<int> first_;
    std::vector<int> count_;
    std::vector<float> weights_;
};

// Adds one row of the render, as premultiplied linear RGBA, into boxes of `boxX` pixels.
template <class Sample, RenderedAlpha Alpha>
void addRow(const std::uint8_t* row, int width, const std::vector<float>& table, int boxX, float* boxes) {
    const auto* pixel = reinterpret_cast<const Sample*>(row);
    const float maxSample = sizeof(Sample) == 2 ? 65535.0f : 255.0f;
    // The sums are added to what boxes already holds, so the rows of one box row accumulate; the
    // caller clears the buffer beforehand. The last box may be narrower: width 10 with boxX 4
    // gives boxes of 4, 4 and 2 pixels.
    for (int x0 = 0; x0 < width; x0 += boxX, boxes += 4) {
        const int x1 = std::min(width, x0 + boxX);
        float r = 0, g = 0, b = 0, a = 0;
        for (int x = x0; x < x1; ++x, pixel += 4) {
            if constexpr (Alpha == RenderedAlpha::none) {
                r += table[pixel[0]];
                g += table[pixel[1]];
                b += table[pixel[2]];
                // The fourth sample of an opaque image is ignored and the pixel counts as fully
                // covered.
                a += 1;
            } else if constexpr (Alpha == RenderedAlpha::unassociated) {
                const float alpha = float(pixel[3]) / maxSample;
                r += table[pixel[0]] * alpha;
                g += table[pixel[1]] * alpha;
                b += table[pixel[2]] * alpha;
                a += alpha;
            } else {
                // Encoded colour times alpha: divided out, decoded, multiplied again.
                const float alpha = float(pixel[3]) / maxSample;
                // A fully transparent pixel has no colour to recover, and dividing by its alpha
                // would give NaN or infinity.
                if (alpha > 0) {
                    // The quotient falls between sample levels, so the curve is computed instead
                    // of looked up. With 8 bits, colour 64 at alpha 128 is 0.5 encoded, 0.214
                    // linear and adds about 0.107. The limit of 1 covers colour samples larger
                    // than their alpha.
                    r += decodeSRGB(std::min(float(pixel[0]) / maxSample / alpha, 1.0f)) * alpha;
                    g += decodeSRGB(std::min(float(pixel[1]) / maxSample / alpha, 1.0f)) * alpha;
                    b += decodeSRGB(std::min(float(pixel[2]) / maxSample / alpha, 1.0f)) * alpha;
                }
                a += alpha;
            }
        }
        boxes[0] += r;
        boxes[1] += g;
        boxes[2] += b;
        boxes[3] += a;
    }
}

template <class Sample>
void addRow(const std::uint8_t* row, int width, RenderedAlpha alpha, const std::vector<float>& table, int boxX,
            float* boxes) {
    // Chooses the alpha variant once per row, which keeps the test out of the pixel loop.
    switch (alpha) {
        case RenderedAlpha::none:
            return addRow<Sample, RenderedAlpha::none>(row, width, table, boxX, boxes);
        case RenderedAlpha::unassociated:
            return addRow<Sample, RenderedAlpha::unassociated>(row, width, table, boxX, boxes);
        case RenderedAlpha::premultiplied:
            return addRow<Sample, RenderedAlpha::premultiplied>(row, width, table, boxX, boxes);
    }
}

}  // namespace

std::optional<RenderIntegrity::GridSampler> RenderIntegrity::GridSampler::make(const RenderedImage& image, int columns,
                                                                               int rows, double scaleX, double scaleY) {
    const int bits = image.bitsPerComponent;
    // Written as !(scale > 0) so that NaN is refused along with zero and negative scales; isfinite
    // then refuses infinity.
    if ((bits != 8 && bits != 16) || !image.isValid() || columns < 1 || rows < 1 || !(scaleX > 0) || !(scaleY > 0) ||
        !std::isfinite(scaleX) || !std::isfinite(scaleY)) {
        return std::nullopt;
    }
    GridSampler sampler;
    sampler.width_ = image.width;
    sampler.height_ = image.height;
    sampler.bits_ = bits;
    sampler.alpha_ = image.alpha;
    sampler.columns_ = columns;
    sampler.rows_ = rows;
    sampler.scaleX_ = scaleX;
    sampler.scaleY_ = scaleY;
    // Far reductions first sum boxes of k × k pixels (k = ⌊1 / (4 × scale)⌋, so at least four
    // boxes per cell): the filter then reads each pixel once instead of six times. The box
    // changes the filter's response by under 2 % up to the grid's resolution.
    sampler.boxX_ = std::max(1, int(1 / (4 * scaleX)));
    sampler.boxY_ = std::max(1, int(1 / (4 * scaleY)));
    // Rounded up, so pixels left over at the edge get a partial box of their own.
    sampler.boxesX_ = (image.width + sampler.boxX_ - 1) / sampler.boxX_;
    sampler.boxesY_ = (image.height + sampler.boxY_ - 1) / sampler.boxY_;
    // Box rows are numbered from the bottom of the image but finished from the top, so this counts
    // down from boxesY_ and reaches 0 once the last image row is in.
    sampler.nextBoxRow_ = sampler.boxesY_;
    sampler.packedRowBytes_ = std::size_t(image.width) * image.bytesPerPixel();
    // Holds each box row after the horizontal filter: as many RGBA cells as the grid has columns,
    // for boxesY_ rows. The vertical filter waits for grid().
    sampler.across_.assign(std::size_t(columns) * sampler.boxesY_ * 4, 0.0f);
    return sampler;
}

// Takes the image rows top to top + count − 1. Box rows completed by this band are filtered across
// at once into across_, and the image rows of an unfinished one are copied to pending_, so the
// caller's buffer is not needed after the return.
void RenderIntegrity::GridSampler::addRows(const std::uint8_t* first, std::size_t rowBytes, int top, int count) {
    const std::vector<float>& table = decodingTable(bits_);
    const int end = top + count;
    // Rows above this band come from the copy kept by the previous call, whose rows are packed
    // without the caller's padding.
    auto rowAt = [&](int y) {
        return y >= top ? first + std::size_t(y - top) * rowBytes
                        : pending_.data() + std::size_t(y - pendingTop_) * packedRowBytes_;
    };
    // Lanczos works y-up: box row j holds image rows counted from the bottom, so box rows are
    // complete from the top one down. Box row j spans rows height − 1 − j·boxY upwards.
    auto lowest = [&](int j) { return height_ - 1 - j * boxY_; };
    auto highest = [&](int j) { return std::max(0, height_ - (j + 1) * boxY_); };
    // A box row is complete when its lowest image row has arrived. With height 10 and boxY 4, box
    // rows 2, 1 and 0 cover image rows 0–1, 2–5 and 6–9; a first band of rows 0–4 completes box
    // row 2 and leaves rows 2–4 waiting.
    int done = nextBoxRow_;
    while (done > 0 && lowest(done - 1) < end) --done;
    // The filter's input is boxes, not pixels, so the scale grows by the box width.
    const LanczosTaps across(scaleX_ * boxX_, columns_);
    const float boxArea = float(boxX_) * float(boxY_);
    // Each box row writes its own slice of across_, and pending_ and the table are just read here,
    // so the tasks need no lock.
    tbb::parallel_for(tbb::blocked_range<int>(done, nextBoxRow_, 4), [&](const tbb::blocked_range<int>& range) {
        std::vector<float> boxes(std::size_t(boxesX_) * 4);
        for (int j = range.begin(); j < range.end(); ++j) {
            std::fill(boxes.begin(), boxes.end(), 0.0f);
            for (int up = j * boxY_; up < std::min(height_, (j + 1) * boxY_); ++up) {
                if (bits_ == 16) {
                    addRow<std::uint16_t>(rowAt(height_ - 1 - up), width_, alpha_, table, boxX_, boxes.data());
                } else {
                    addRow<std::uint8_t>(rowAt(height_ - 1 - up), width_, alpha_, table, boxX_, boxes.data());
                }
            }
            // Partial boxes at the edges are also divided by the full area, so their missing
            // pixels count as transparent. Colour and alpha shrink alike, and dividing by alpha
            // later restores the colour.
            if (boxArea > 1) {
                for (float& v : boxes) v /= boxArea;
            }
            float* out = across_.data() + std::size_t(j) * columns_ * 4;
            for (int o = 0; o < columns_; ++o, out += 4) {
                const float* w = across.weights(o);
                const int first = across.first(o), count = across.count(o);
                // Keeps the taps that fall on existing boxes: with first = −10 the loop starts at
                // k = 10. The skipped taps would have read transparent, so they add nothing, and
                // the weights are not normalised again.
                const int k0 = std::max(0, -first), k1 = std::min(count, boxesX_ - first);
                float sum[4] = {0, 0, 0, 0};
                for (int k = k0; k < k1; ++k) {
                    const float* p = boxes.data() + std::size_t(first + k) * 4;
                    for (int c = 0; c < 4; ++c) sum[c] += p[c] * w[k];
                }
                std::copy_n(sum, 4, out);
            }
        }
    });
    // Set after the parallel loop, whose range still needs the old value.
    nextBoxRow_ = done;
    // The rows of the box row still incomplete wait for the next band.
    std::vector<std::uint8_t> waiting;
    // The topmost row of the next unfinished box row. It can lie above this band when a box row
    // spans several bands, and then rows already pending are kept again. With no box row left it
    // equals end and nothing is stored.
    const int from = done > 0 ? highest(done - 1) : end;
    if (from < end) {
        waiting.resize(std::size_t(end - from) * packedRowBytes_);
        for (int y = from; y < end; ++y)
            std::memcpy(waiting.data() + std::size_t(y - from) * packedRowBytes_, rowAt(y), packedRowBytes_);
    }
    // Filled as a separate buffer and moved in at the end, because rowAt may still read the old
    // pending_ during the copy.
    pending_ = std::move(waiting);
    pendingTop_ = from;
    seen_ = end;
}

// Applies the vertical filter to the stored box rows and returns linear premultiplied RGBA cells,
// top row first. Box rows not yet filled are still zero and would read as transparent, so it
// belongs after the last addRows.
std::vector<float> RenderIntegrity::GridSampler::grid() const {
    const LanczosTaps down(scaleY_ * boxY_, rows_);
    std::vector<float> grid(std::size_t(columns_) * rows_ * 4);
    tbb::parallel_for(0, rows_, [&](int gridRow) {
        // The filter counts from the bottom while the grid is stored from the top: with 100 rows,
        // grid row 0 takes output 99.
        const int o = rows_ - 1 - gridRow;
        const float* w = down.weights(o);
        const int first = down.first(o), count = down.count(o);
        const int k0 = std::max(0, -first), k1 = std::min(count, boxesY_ - first);
        float* out = grid.data() + std::size_t(gridRow) * columns_ * 4;
        for (int k = k0; k < k1; ++k) {
            const float* in = across_.data() + std::size_t(first + k) * columns_ * 4;
            for (int i = 0; i < columns_ * 4; ++i) out[i] += in[i] * w[k];
        }
    });
    return grid;
}

std::optional<std::vector<float>> RenderIntegrity::sampleGrid(const RenderedImage& image, int columns, int rows,
                                                              double scaleX, double scaleY) {
    std::optional<GridSampler> sampler = GridSampler::make(image, columns, rows, scaleX, scaleY);
    if (!sampler) return std::nullopt;
    // The whole image goes in as one band, which completes every box row and leaves nothing
    // pending.
    sampler->addRows(image.row(0), image.rowBytes, 0, image.height);
    return sampler->grid();
}

// Turns premultiplied RGBA cells into three encoded colour values each. The flag linear says that
// the input still needs the sRGB curve. A linear cell with colour 0.1 and alpha 0.5 has colour
// 0.2, encoded 0.484, and 0.242 when weighted.
std::vector<float> RenderIntegrity::comparable(const std::vector<float>& premultiplied, bool linear, bool weighted) {
    const std::size_t cells = premultiplied.size() / 4;
    std::vector<float> values(cells * 3);
    for (std::size_t i = 0; i < cells; ++i) {
        const float* cell = premultiplied.data() + 4 * i;
        const float alpha = cell[3];
        const float weight = weighted ? std::clamp(alpha, 0.0f, 1.0f) : 1.0f;
        for (int c = 0; c < 3; ++c) {
            // The Lanczos kernel has negative lobes, so cells near hard edges can leave the range
            // 0 to 1 and alpha can even fall below zero. Colour is clamped, and a cell without
            // positive alpha becomes black.
            float colour = alpha > 0 ? std::clamp(cell[c] / alpha, 0.0f, 1.0f) : 0.0f;
            if (linear) colour = encodeSRGB(colour);
            values[3 * i + c] = colour * weight;
        }
    }
    return values;
}

// Returns, per value, the nearest one to the grid's that lies within the range of the reference's
// cell and its neighbours, up to 3 × 3. If these span 0.2 to 0.6, a grid value of 0.5 stays and
// later counts as no difference, while 0.9 becomes 0.6 and counts as 0.3. A shift of an edge by
// one cell is thereby forgiven.
std::vector<float> RenderIntegrity::withinReach(const std::vector<float>& grid, const std::vector<float>& reference,
                                                int columns, int rows) {
    std::vector<float> reached(reference.size());
    for (int y = 0; y < rows; ++y) {
        const int y0 = std::max(0, y - 1), y1 = std::min(rows - 1, y + 1);
        for (int x = 0; x < columns; ++x) {
            const int x0 = std::max(0, x - 1), x1 = std::min(columns - 1, x + 1);
            const std::size_t cell = std::size_t(y) * columns + x;
            for (int k = 0; k < 3; ++k) {
                // Starting values at the opposite ends of the range. The cell itself is among its
                // neighbours and is clamped to 0 to 1, so low ends up no greater than high, as
                // std::clamp requires.
                float low = 1, high = 0;
                for (int ny = y0; ny <= y1; ++ny) {
                    for (int nx = x0; nx <= x1; ++nx) {
                        const float v = std::clamp(reference[3 * (std::size_t(ny) * columns + nx) + k], 0.0f, 1.0f);
                        low = std::min(low, v);
                        high = std::max(high, v);
                    }
                }
                reached[3 * cell + k] = std::clamp(grid[3 * cell + k], low, high);
            }
        }
    }
    return reached;
}

RenderIntegrity::WorstTile RenderIntegrity::worstTile(const std::vector<float>& grid,
                                                      const std::vector<float>& reference, int columns, int rows) {
    // Rounded up, so that cells left over at the right and bottom get smaller tiles.
    const int tilesX = (columns + tileCells - 1) / tileCells;
    const int tilesY = (rows + tileCells - 1) / tileCells;
    WorstTile result{0, 0, tilesX * tilesY, 0.0};
    for (int ty = 0; ty < tilesY; ++ty) {
        for (int tx = 0; tx < tilesX; ++tx) {
            const int x0 = tx * tileCells, x1 = std::min(columns, x0 + tileCells);
            const int y0 = ty * tileCells, y1 = std::min(rows, y0 + tileCells);
            double sum = 0;
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    const std::size_t cell = std::size_t(y) * columns + x;
                    float difference = 0;
                    for (int k = 0; k < 3; ++k) {
                        difference += std::fabs(grid[3 * cell + k] - std::clamp(reference[3 * cell + k], 0.0f, 1.0f));
                    }
                    // The mean over the three channels, so a cell counts between 0 and 1 when the
                    // grid's values lie in that range.
                    sum += difference / 3.0f;
                }
            }
            // Divided by the tile's real number of cells, so a small edge tile is judged on the
            // same scale as a full one. If half its cells differ by 0.4 and the rest match, the
            // score is 0.2.
            const double score = sum / double((x1 - x0) * (y1 - y0));
            // Ties keep the earlier tile in row order, and a perfect match leaves tile 0,0 with a
            // score of 0.
            if (score > result.worst) result = {tx, ty, result.tiles, score};
        }
    }
    return result;
}

// The common way out when no comparison can be made: the reason goes to the engine log and the
// caller gets a result marked unchecked instead of an exception.
RenderIntegrity RenderIntegrity::uncheckedResult(const std::string& name, const RenderedImage& image,
                                                 const std::string& reason) {
    logLine("render integrity unchecked " + name + " full=" + std::to_string(image.width) + "x" +
            std::to_string(image.height) + " " + reason);
    RenderIntegrity result;
    result.unchecked = true;
    return result;
}

RenderIntegrity::Plan RenderIntegrity::plan(const RenderedImage& image, const imaging::Image& reference) {
    const imaging::Rect extent = reference.extent();
    // An empty or infinite extent has no usable pixel size; the empty rectangle makes columns and
    // rows 0, which ends in the unchecked branch below.
    const imaging::Rect whole = extent.isEmpty() || extent.isInfinite() ? imaging::Rect() : extent.integral();
    Plan plan;
    // A reference wider than the render is refused, since the grid is meant to be a reduction or
    // the same size: for a 6000-pixel render, 6001 gives 0 columns.
    plan.columns = whole.width >= 1 && whole.width <= image.width ? int(whole.width) : 0;
    plan.rows = whole.height >= 1 && whole.height <= image.height ? int(whole.height) : 0;
    if (plan.columns < 1 || plan.rows < 1) {
        // Converting infinity or NaN to an integer is undefined, so such a size is logged as 0.
        auto size = [](double v) { return std::to_string(std::isfinite(v) ? static_cast<long long>(v) : 0); };
        plan.unchecked = "reference=" + size(whole.width) + "x" + size(whole.height);
        return plan;
    }
    // The scales the reference was made at, each side on its own: a preview is resized to
    // whole pixels on both sides, so its sides' ratios differ by that rounding. (One kept in a
    // texture has its extent rounded out; the reach of the comparison covers that cell.)
    plan.scaleX = extent.width / image.width;
    // A 6000 × 4001 render with a 1500 × 1000 reference gets 0.25 across and about 0.24994 down.
    plan.scaleY = extent.height / image.height;
    const int bits = image.bitsPerComponent;
    if ((bits != 8 && bits != 16) || !image.isValid()) {
        plan.unchecked = "layout bits=" + std::to_string(image.bitsPerComponent) + "/" +
                         std::to_string(4 * image.bitsPerComponent) + " info=" + std::to_string(bitmapInfo(image));
    }
    return plan;
}

// Plans, samples the render and compares. The render is reduced first, so a layout that cannot be
// read or a lack of memory ends the check before the reference is rendered.
RenderIntegrity RenderIntegrity::check(const RenderedImage& image, const imaging::Image& reference,
                                       const DavurodEngine& engine, const std::string& name, std::stop_token stop) {
    const Plan planned = plan(image, reference);
    if (!planned.unchecked.empty()) return uncheckedResult(name, image, planned.unchecked);
    std::optional<std::vector<float>> grid;
    try {
        grid = sampleGrid(image, planned.columns, planned.rows, planned.scaleX, planned.scaleY);
    } catch (const std::bad_alloc&) {
        // Running out of memory for the grid says nothing about the render, so it is reported as
        // unchecked.
        return uncheckedResult(name, image,
                               "grid=" + std::to_string(planned.columns) + "x" + std::to_string(planned.rows));
    }
    if (!grid) {
        return uncheckedResult(name, image,
                               "layout bits=" + std::to_string(image.bitsPerComponent) + "/" +
                                   std::to_string(4 * image.bitsPerComponent) +
                                   " info=" + std::to_string(bitmapInfo(image)));
    }
    return compare(*grid, image, reference, planned, engine, name, std::move(stop));
}

RenderIntegrity RenderIntegrity::compare(const std::vector<float>& grid, const RenderedImage& image,
                                         const imaging::Image& reference, const Plan& plan, const DavurodEngine& engine,
                                         const std::string& name, std::stop_token stop) {
    const int columns = plan.columns, rows = plan.rows;
    const imaging::Rect whole = reference.extent().integral();
    std::shared_ptr<AlignedBitmap> bitmap;
    try {
        // Four floats make 16 bytes a pixel. An exception here leaves the pointer null and is
        // handled together with a null return.
        bitmap = AlignedBitmap::make(columns, rows, 16);
    } catch (...) {
    }
    if (!bitmap) return uncheckedResult(name, image, "bitmap=" + std::to_string(columns) + "x" + std::to_string(rows));

    // Premultiplied and unclamped: the colour is divided out per cell, after the filter, as
    // on the render's side.
    auto destination =
        imaging::Destination::bitmap(bitmap->base(), bitmap->rowBytes(), columns, rows, imaging::PixelFormat::RGBAf);
    destination.clamped = false;
    destination.alphaMode = imaging::AlphaMode::Premultiplied;
    try {
        auto context = engine.routeContext();
        engine.consultFaults(reference, DavurodEngine::renderPathFor(*context, false, imaging::PixelFormat::RGBAf));
        // Blocks until the reference is in the bitmap, which must stay alive until then as the
        // destination points into it.
        context->startRender(reference, imaging::PixelRect::fromRect(whole), destination, stop).wait();
    } catch (const imaging::RenderCancelled&) {
        // A cancelled render becomes the platform's cancellation error and passes to the caller.
        // Other failures are caught below and give an unchecked result, because they concern the
        // reference and not the render.
        throw platform::CancellationError{};
    } catch (...) {
        return uncheckedResult(name, image,
                               "reference " + platform::describeError(toEngineError(std::current_exception()), 0));
    }
    // A stop asked for after the reference's last check: no verdict on a cancelled export.
    if (stop.stop_requested()) throw platform::CancellationError{};
    // Alpha outputs compare colour weighted by alpha; an opaque output keeps its colour where
    // a render left alpha below 1, so there colour alone counts.
    const bool weighted = image.alpha != RenderedAlpha::none;
    // The render's cells are linear light and still need the sRGB curve; the reference's values
    // are taken as already encoded. Both get the same weighting, otherwise alpha itself would show
    // up as a difference.
    const std::vector<float> rendered = comparable(grid, true, weighted);
    const std::vector<float> expected = comparable(bitmap->floatValues(), false, weighted);
    // The render is scored against the reach-limited values, not the plain reference. Swapping the
    // arguments of withinReach would measure the reach in the wrong image.
    WorstTile tile = worstTile(rendered, withinReach(rendered, expected, columns, rows), columns, rows);
    RenderIntegrity result;
    result.worst = tile.worst;
    result.tileX = tile.tileX;
    result.tileY = tile.tileY;
    result.tiles = tile.tiles;
    return result;
}

// Writes the measurement to the diagnostic log when that is on, and for a damaged render logs the
// details and throws. The time taken appears only in the diagnostic line.
void RenderIntegrity::applyVerdict(const std::string& name, const RenderedImage& image, double milliseconds) const {
    if (platform::diagnosticsEnabled()) {
        char diag[512];
        // An unchecked result prints −1 for score and tile, which a real measurement cannot give,
        // so it is told apart from a perfect match at 0.
        std::snprintf(diag, sizeof diag, "integrity %s worst=%.4f tile=%d,%d %.0fms", name.c_str(),
                      unchecked ? -1.0 : worst, unchecked ? -1 : tileX, unchecked ? -1 : tileY, milliseconds);
        platform::writeDiagnosticLine(diag);
    }
    if (!isDamaged()) return;
    char line[512];
    std::snprintf(line, sizeof line, "render integrity %s worst=%.3f tile=%d,%d of %d full=%dx%d", name.c_str(), worst,
                  tileX, tileY, tiles, image.width, image.height);
    // Logged before the throw because the exception is given just the name, not the score, tile or
    // size.
    logLine(line);
    throw ImageIOError::corruptRender(name);
}

}  // namespace zr::engine
