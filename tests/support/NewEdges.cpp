/*
 * Scores a retouch by flagging pixels whose blurred luma gradient rose past a threshold. Linear
 * RGBA becomes a luma plane, the plane is blurred and differentiated, and the result's gradients
 * are compared with the original's pixel by pixel. Planes are row-major and every one in a
 * comparison must share the same width and height, as sizes are not checked.
 */
#include "support/NewEdges.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace zr::testing_support {
namespace {

float encoded(float linear) {
    // Out-of-range linear values are cut here, which keeps luma within 0 to 255.
    const float v = std::clamp(linear, 0.0f, 1.0f);
    return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f;
}

// Gaussian of sigma 1, radius 3, edges clamped.
std::vector<float> blurredOnce(const std::vector<float>& plane, int width, int height) {
    std::array<float, 7> taps{};
    float sum = 0;
    for (int i = -3; i <= 3; ++i) sum += taps[std::size_t(i + 3)] = std::exp(-0.5f * float(i * i));
    // Normalising to a sum of 1 keeps a flat plane at its level; the raw weights add up to about
    // 2.51.
    for (float& t : taps) t /= sum;
    std::vector<float> across(plane.size()), out(plane.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float v = 0;
            for (int i = -3; i <= 3; ++i)
                v += taps[std::size_t(i + 3)] * plane[std::size_t(y) * width + std::clamp(x + i, 0, width - 1)];
            across[std::size_t(y) * width + x] = v;
        }
    // The vertical pass reads the finished horizontal one, so two 7-tap passes equal a 49-tap
    // square kernel.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float v = 0;
            for (int i = -3; i <= 3; ++i)
                v += taps[std::size_t(i + 3)] * across[std::size_t(std::clamp(y + i, 0, height - 1)) * width + x];
            out[std::size_t(y) * width + x] = v;
        }
    return out;
}

float gradientAt(const std::vector<float>& p, int width, int height, int x, int y) {
    auto at = [&](int u, int v) {
        return p[std::size_t(std::clamp(v, 0, height - 1)) * width + std::clamp(u, 0, width - 1)];
    };
    // At a border the clamped neighbour is the pixel itself, halving the slope: a row starting 10,
    // 20 gives 5 at x = 0.
    const float gx = 0.5f * (at(x + 1, y) - at(x - 1, y)), gy = 0.5f * (at(x, y + 1) - at(x, y - 1));
    return std::hypot(gx, gy);
}

}  // namespace

std::vector<float> lumaOfLinear(const std::vector<float>& rgba, int width, int height) {
    std::vector<float> luma(std::size_t(width) * height);
    for (std::size_t i = 0; i < luma.size(); ++i) {
        // Four floats per pixel; alpha is skipped.
        const float* p = &rgba[4 * i];
        luma[i] = 255 * (0.2126f * encoded(p[0]) + 0.7152f * encoded(p[1]) + 0.0722f * encoded(p[2]));
    }
    return luma;
}

std::vector<float> blurredGradients(const std::vector<float>& luma, int width, int height) {
    const auto blurred = blurredOnce(luma, width, height);
    std::vector<float> gradients(blurred.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            gradients[std::size_t(y) * width + x] = gradientAt(blurred, width, height, x, y);
    return gradients;
}

NewEdges measureNewEdgesAgainst(const std::vector<float>& originalGradients, const std::vector<float>& resultLuma,
                                int width, int height) {
    NewEdges edges;
    edges.map.assign(std::size_t(width) * height, 0);
    // With no pixels the share stays 0 instead of becoming 0/0.
    if (width <= 0 || height <= 0) return edges;
    const auto after = blurredGradients(resultLuma, width, height);
    std::size_t count = 0;
    // Only rises count, and exactly 4 is not enough. On flat ground a straight hard step peaks at
    // about 0.32 of its height after the blur, so it needs roughly 12.5 levels to register.
    for (std::size_t i = 0; i < after.size(); ++i)
        if (after[i] - originalGradients[i] > kNewEdgeLevels) {
            edges.map[i] = 255;
            ++count;
        }
    edges.share = double(count) / double(edges.map.size());
    return edges;
}

NewEdges measureNewEdges(const std::vector<float>& originalLuma, const std::vector<float>& resultLuma, int width,
                         int height) {
    if (width <= 0 || height <= 0) return {};
    return measureNewEdgesAgainst(blurredGradients(originalLuma, width, height), resultLuma, width, height);
}

}  // namespace zr::testing_support
