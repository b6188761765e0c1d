#include "platform/imaging/Filters.h"

#include "platform/imaging/detail/Node.h"
#include "platform/imaging/detail/SamplerRows.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Morphology over a disc: the disc is a stack of rows of half-width floor(sqrt(r² − dy²));
// each row's running extreme is taken with the van Herk / Gil-Werman method (three
// comparisons per pixel whatever the width). Rows of the same half-width (the two rows at ±dy,
// and the long run of rows near the centre) are first combined pixel by pixel, since the
// running extreme of their extreme is the extreme of their running extremes: a radius of 20
// takes 15 running passes instead of 41, with the same result.
namespace zr::imaging {

using namespace detail;

namespace {

template <bool Max>
inline float4 pick(float4 a, float4 b) {
    if constexpr (Max)
        return max4(a, b);
    else
        return min4(a, b);
}

// out[i] = extreme of in[i .. i + 2·half] for i in [0, n); `in` holds n + 2·half pixels.
template <bool Max>
void slidingExtreme(const float* in, int n, int half, float* out, float* g, float* h) {
    const int k = 2 * half + 1;
    const int m = n + 2 * half;
    for (int start = 0; start < m; start += k) {
        const int end = std::min(start + k, m);
        store4(g + 4 * start, load4(in + 4 * start));
        for (int i = start + 1; i < end; ++i) store4(g + 4 * i, pick<Max>(load4(g + 4 * (i - 1)), load4(in + 4 * i)));
        store4(h + 4 * (end - 1), load4(in + 4 * (end - 1)));
        for (int i = end - 2; i >= start; --i) store4(h + 4 * i, pick<Max>(load4(h + 4 * (i + 1)), load4(in + 4 * i)));
    }
    for (int i = 0; i < n; ++i) store4(out + 4 * i, pick<Max>(load4(h + 4 * i), load4(g + 4 * (i + k - 1))));
}

template <bool Max>
class MorphologyNode final : public Node {
public:
    MorphologyNode(NodePtr input, double radius)
        : Node(input->extent().insetBy(-std::floor(radius), -std::floor(radius)), {input}),
          reach_(int(std::floor(radius))) {
        for (int dy = -reach_; dy <= reach_; ++dy) {
            const int half = int(std::floor(std::sqrt(std::max(0.0, radius * radius - double(dy) * dy))));
            auto group = std::find_if(groups_.begin(), groups_.end(), [&](const Group& g) { return g.half == half; });
            if (group == groups_.end()) group = groups_.insert(groups_.end(), Group{half, {}});
            group->rows.push_back(dy + reach_);
        }
    }
    const char* name() const override { return Max ? "morphology maximum" : "morphology minimum"; }
    Access access() const override { return Access::Random; }
    PixelRect inputRegion(std::size_t, const PixelRect& out) const override { return out.grownBy(reach_, reach_); }

    void compute(const PixelRect& rect, float* out, std::ptrdiff_t stride,
                 const InputReader* const* inputs) const override {
        const Sampler& s = inputs[0]->sampler();
        for (int x0 = rect.x; x0 < rect.maxX(); x0 += kSpanChunk) {
            const int w = std::min(kSpanChunk, rect.maxX() - x0);
            for (int y = rect.y; y < rect.maxY(); ++y) {
                ScratchScope scope;
                const std::size_t room = 4 * std::size_t(w + 2 * reach_);
                float* acc = out + std::ptrdiff_t(y - rect.y) * stride + 4 * std::ptrdiff_t(x0 - rect.x);
                float* row = ScratchScope::allocate(room);
                float* other = ScratchScope::allocate(room);
                float* rows = ScratchScope::allocate(room);
                float* ext = ScratchScope::allocate(4 * std::size_t(w));
                float* g = ScratchScope::allocate(room);
                float* h = ScratchScope::allocate(room);
                for (std::size_t k = 0; k < groups_.size(); ++k) {
                    const int half = groups_[k].half;
                    const int n = w + 2 * half;
                    const std::vector<int>& members = groups_[k].rows;
                    const float* in = samplerRow(s, y - reach_ + members[0], x0 - half, n, row);
                    if (members.size() > 1) {
                        for (std::size_t m = 1; m < members.size(); ++m) {
                            const float* next = samplerRow(s, y - reach_ + members[m], x0 - half, n, other);
                            const float* a = m == 1 ? in : rows;
                            for (int j = 0; j < n; ++j)
                                store4(rows + 4 * j, pick<Max>(load4(a + 4 * j), load4(next + 4 * j)));
                        }
                        in = rows;
                    }
                    slidingExtreme<Max>(in, w, half, k == 0 ? acc : ext, g, h);
                    if (k > 0)
                        for (int j = 0; j < w; ++j)
                            store4(acc + 4 * j, pick<Max>(load4(acc + 4 * j), load4(ext + 4 * j)));
                }
            }
        }
    }

private:
    struct Group {
        int half;
        std::vector<int> rows;  // indices of the disc's rows, from its top
    };
    int reach_;
    std::vector<Group> groups_;
};

}  // namespace

Image morphologyMaximum(const Image& image, double radius, Border border) {
    if (border == Border::replicate)
        return morphologyMaximum(image.clampedToExtent(), radius, Border::transparent).cropped(image.extent());
    if (!(radius >= 1) || image.isEmpty() || !std::isfinite(radius)) return image;
    return Image(std::make_shared<MorphologyNode<true>>(image.nodePtr(), radius));
}

Image morphologyMinimum(const Image& image, double radius, Border border) {
    if (border == Border::replicate)
        return morphologyMinimum(image.clampedToExtent(), radius, Border::transparent).cropped(image.extent());
    if (!(radius >= 1) || image.isEmpty() || !std::isfinite(radius)) return image;
    return Image(std::make_shared<MorphologyNode<false>>(image.nodePtr(), radius));
}

}  // namespace zr::imaging
