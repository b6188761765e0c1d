/*
 * Averages a whole-pixel area of an image into one pixel. areaAverage() only builds the node; the
 * sums run when the node is computed, which reads the area row by row in parallel and adds in
 * doubles.
 */
#include "platform/imaging/Filters.h"

#include "platform/imaging/detail/Node.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <vector>

namespace zr::imaging {

using namespace detail;

namespace {

// Sums every row separately, then the rows in order: the mean does not depend on how the
// work was split between threads.
class AreaAverageNode final : public Node {
public:
    AreaAverageNode(NodePtr input, const PixelRect& area) : Node(Rect(area.x, area.y, 1, 1), {input}), area_(area) {}
    const char* name() const override { return "area average"; }
    bool streamable() const override { return false; }
    // The single output pixel depends on the entire area, whatever region is asked for.
    PixelRect inputRegion(std::size_t, const PixelRect&) const override { return area_; }
    void compute(const PixelRect&, float* out, std::ptrdiff_t, const InputReader* const* inputs) const override {
        std::vector<std::array<double, 4>> rows(std::size_t(area_.height));
        // The grain is about 16384 pixels: 8 rows at a width of 1920, and one row when wider than
        // 16384. The division needs a non-zero width, which areaAverage() ensures by refusing
        // empty areas.
        tbb::parallel_for(tbb::blocked_range<int>(0, area_.height, std::max(1, 16384 / area_.width)),
                          [&](const tbb::blocked_range<int>& b) {
                              for (int r = b.begin(); r < b.end(); ++r) {
                                  std::array<double, 4> sum{};
                                  for (int x0 = area_.x; x0 < area_.maxX(); x0 += kSpanChunk) {
                                      const int w = std::min(kSpanChunk, area_.maxX() - x0);
                                      ScratchScope scope;
                                      const float* px = inputs[0]->row(area_.y + r, x0, w);
                                      for (int i = 0; i < w; ++i)
                                          for (int c = 0; c < 4; ++c) sum[c] += px[4 * i + c];
                                  }
                                  // Each row has its own slot, so the tasks need no lock.
                                  rows[r] = sum;
                              }
                          });
        std::array<double, 4> total{};
        for (const auto& r : rows)
            for (int c = 0; c < 4; ++c) total[c] += r[c];
        const double n = double(area_.area());
        for (int c = 0; c < 4; ++c) out[c] = float(total[c] / n);
    }

private:
    PixelRect area_;
};

}  // namespace

Image areaAverage(const Image& image, const Rect& rect) {
    // An infinite rectangle has no finite pixel count to divide by, so it is turned away before
    // the conversion to whole pixels. Refused rectangles give a default Image.
    if (rect.isEmpty() || rect.isInfinite()) return Image();
    const PixelRect area = PixelRect::fromRect(rect);
    if (area.isEmpty()) return Image();
    return Image(std::make_shared<AreaAverageNode>(image.nodePtr(), area));
}

}  // namespace zr::imaging
