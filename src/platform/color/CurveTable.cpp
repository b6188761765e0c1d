/*
 * Samples a curve once, at construction, into the table that the header's operator() interpolates.
 */
#include "platform/color/CurveTable.h"

namespace zr::color {

CurveTable::CurveTable(std::function<double(double)> curve) : curve_(std::move(curve)) {
    const int octaves = kMaxExponent - kMinExponent;
    // 40 octaves of 256 steps make 10241 samples; the extra one, at 2^8, lets the last step read
    // index + 1.
    table_.resize(static_cast<std::size_t>(octaves * kSamplesPerOctave + 1));
    for (int octave = 0; octave < octaves; ++octave) {
        double base = std::ldexp(1.0, kMinExponent + octave);
        for (int step = 0; step < kSamplesPerOctave; ++step) {
            double x = base * (1.0 + double(step) / kSamplesPerOctave);
            table_[std::size_t(octave * kSamplesPerOctave + step)] = static_cast<float>(curve_(x));
        }
    }
    table_.back() = static_cast<float>(curve_(std::ldexp(1.0, kMaxExponent)));
    zero_ = static_cast<float>(curve_(0.0));
    // Slope of the straight line from f(0) to the first sample, at 2^-32.
    lowSlope_ = static_cast<float>((double(table_.front()) - zero_) / std::ldexp(1.0, kMinExponent));
}

}  // namespace zr::color
