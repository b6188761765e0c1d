#pragma once
// A transfer curve sampled for fast float evaluation. The table is indexed by the bits of the
// float (exponent and the top mantissa bits), so every octave from 2^-32 to 2^8 gets the same
// number of samples: power curves keep their relative precision near 0, where a table over
// plain [0, 1] steps would be coarse. Between samples the curve is interpolated linearly.
// Negative inputs mirror the curve (f(-x) = -f(x)), the extended-range convention.
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace zr::color {

class CurveTable {
public:
    // `curve` is evaluated for x ≥ 0 only; it must be usable from many threads at once.
    explicit CurveTable(std::function<double(double)> curve);

    float operator()(float x) const {
        float ax = std::fabs(x);
        std::uint32_t bits = std::bit_cast<std::uint32_t>(ax);
        float y;
        if (bits < kLowBits) {
            y = zero_ + ax * lowSlope_;
        } else if (bits < kHighBits) {
            std::uint32_t offset = bits - kLowBits;
            std::uint32_t index = offset >> kFractionBits;
            float fraction = static_cast<float>(offset & kFractionMask) * (1.0f / (1u << kFractionBits));
            float a = table_[index];
            y = a + fraction * (table_[index + 1] - a);
        } else {
            // Far above white, infinity and NaN: rare enough for the exact curve.
            y = ax == ax ? static_cast<float>(curve_(ax)) : 0.0f;
        }
        return x < 0 ? -y : y;
    }

    // The curve itself, without the table.
    double exact(double x) const { return x < 0 ? -curve_(-x) : curve_(x); }

    // What operator() reads, for loops that evaluate many values at once the same way: the
    // samples, the value at 0 and the slope below the first sample.
    const float* samples() const { return table_.data(); }
    float zero() const { return zero_; }
    float lowSlope() const { return lowSlope_; }

    static constexpr int kMinExponent = -32;
    static constexpr int kMaxExponent = 8;
    static constexpr int kSamplesPerOctave = 256;
    static constexpr int kFractionBits = 23 - 8;  // mantissa bits below the sample index
    static constexpr std::uint32_t kFractionMask = (1u << kFractionBits) - 1;
    static constexpr std::uint32_t kLowBits = std::uint32_t(127 + kMinExponent) << 23;
    static constexpr std::uint32_t kHighBits = std::uint32_t(127 + kMaxExponent) << 23;
    static_assert(kSamplesPerOctave == 1 << (23 - kFractionBits));

private:
    std::function<double(double)> curve_;
    std::vector<float> table_;
    float zero_ = 0;
    float lowSlope_ = 0;
};

}  // namespace zr::color
