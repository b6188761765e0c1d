#include "platform/imaging/Filters.h"

#include "platform/imaging/detail/Node.h"

namespace zr::imaging {

using namespace detail;

namespace {

inline std::uint64_t mix64(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

class RandomNoiseNode final : public SourceNode {
public:
    explicit RandomNoiseNode(std::uint64_t seed)
        : SourceNode(Rect::infinite()), seed_(mix64(seed + 0x9e3779b97f4a7c15ULL)) {}
    const char* name() const override { return "random noise"; }
    void computeSpan(int x, int y, int width, float* out) const override {
        const std::uint64_t rowKey = seed_ ^ (std::uint64_t(std::uint32_t(y)) << 32);
        constexpr float kUnit = 1.0f / 16777216.0f;  // 24 bits per value
        for (int i = 0; i < width; ++i) {
            const std::uint64_t a = mix64(rowKey ^ std::uint32_t(x + i));
            const std::uint64_t b = mix64(a + 0x9e3779b97f4a7c15ULL);
            store4(out + 4 * i, make4(float(a >> 40) * kUnit, float((a >> 8) & 0xFFFFFF) * kUnit,
                                      float(b >> 40) * kUnit, float((b >> 8) & 0xFFFFFF) * kUnit));
        }
    }

private:
    std::uint64_t seed_;
};

}  // namespace

Image randomNoise(std::uint64_t seed) { return Image(std::make_shared<RandomNoiseNode>(seed)); }

}  // namespace zr::imaging
