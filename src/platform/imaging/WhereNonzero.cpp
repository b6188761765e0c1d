#include "platform/imaging/Filters.h"

#include "platform/imaging/detail/Node.h"

#include <cstring>

namespace zr::imaging {

using namespace detail;

namespace {

// Zero gaps narrower than this are computed with the runs around them (and left as the gate):
// each span of the value costs a call down its chain (a blur rereads its window of rows), more
// than a few pixels do.
constexpr int kLeastSkippedGap = 32;

class WhereNonzeroNode final : public Node {
public:
    WhereNonzeroNode(NodePtr gate, NodePtr value) : Node(gate->extent(), {gate, value}) {}
    const char* name() const override { return "where nonzero"; }
    PixelRect inputRegion(std::size_t, const PixelRect& out) const override { return out; }
    void compute(const PixelRect& rect, float* out, std::ptrdiff_t stride,
                 const InputReader* const* inputs) const override {
        for (int y = rect.y; y < rect.maxY(); ++y) {
            ScratchScope scope;
            float* o = out + std::ptrdiff_t(y - rect.y) * stride;
            const float* gate = inputs[0]->row(y, rect.x, rect.width);
            if (gate != o) std::memcpy(o, gate, std::size_t(rect.width) * 4 * sizeof(float));
            const int n = rect.width;
            auto nonzero = [&](int i) { return o[4 * i] != 0.0f; };
            for (int i = 0; i < n;) {
                if (!nonzero(i)) {
                    ++i;
                    continue;
                }
                const int from = i;
                int last = i;  // the last nonzero pixel of the run
                for (++i; i < n && i - last <= kLeastSkippedGap; ++i)
                    if (nonzero(i)) last = i;
                ScratchScope span;
                const float* value = inputs[1]->row(y, rect.x + from, last + 1 - from);
                for (int j = from; j <= last; ++j)
                    if (nonzero(j)) std::memcpy(o + 4 * j, value + 4 * (j - from), 4 * sizeof(float));
                i = last + 1;
            }
        }
    }
};

}  // namespace

Image whereNonzero(const Image& gate, const Image& value) {
    if (gate.isEmpty()) return gate;
    return Image(std::make_shared<WhereNonzeroNode>(gate.nodePtr(), value.nodePtr()));
}

}  // namespace zr::imaging
