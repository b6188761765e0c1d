#pragma once
// Edges a retouch drew that the photograph did not have: the luminance of both blurred by a
// Gaussian of sigma 1 px, gradient magnitudes by central differences, and the pixels where the
// result's exceeds the original's by more than four levels of 255. Smoothing and healing only
// lower gradients; halos, smudges, posterised patches and bands along a mask's edge raise them.
#include <cstdint>
#include <vector>

namespace zr::testing_support {

inline constexpr double kNewEdgeLevels = 4;

// Luma (Rec. 709 weights on sRGB-encoded values), 0 … 255, of linear RGBA rows.
std::vector<float> lumaOfLinear(const std::vector<float>& rgba, int width, int height);

struct NewEdges {
    double share = 0;               // of all pixels, 0 … 1
    std::vector<std::uint8_t> map;  // 255 where an edge is new, width × height, rows as given
};

// The gradient magnitudes of a luma plane after the sigma-1 blur, rows as given.
std::vector<float> blurredGradients(const std::vector<float>& luma, int width, int height);

NewEdges measureNewEdges(const std::vector<float>& originalLuma, const std::vector<float>& resultLuma, int width,
                         int height);
// The same against the original's blurredGradients, worked out once for many results.
NewEdges measureNewEdgesAgainst(const std::vector<float>& originalGradients, const std::vector<float>& resultLuma,
                                int width, int height);

}  // namespace zr::testing_support
