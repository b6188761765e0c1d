/*
 * Builds the inputs of the analysis tests and reads their results back. Eight-bit sRGB pictures
 * become linear float images, a rendered image comes back as one channel of floats, and a face is
 * laid out by formula so that expected positions can be worked out by hand. The functions share no
 * state: each call fills its own buffers, and the read-back makes its own rendering context.
 */
#include "AnalysisTestImages.h"

#include <cmath>
#include <numbers>
#include <numeric>

#include "platform/imaging/Context.h"

namespace zr::analysis::test {

imaging::Image photoImage(const vision::test::Picture& p) {
    std::vector<float> values(std::size_t(p.width) * p.height * 4);
    float table[256];
    // A byte has 256 values, so the sRGB curve is worked out once for each and then looked up.
    // Byte 128 (c ≈ 0.502) takes the power branch and decodes to about 0.216.
    for (int i = 0; i < 256; ++i) {
        const double c = i / 255.0;
        table[i] = float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    for (std::size_t i = 0, n = std::size_t(p.width) * p.height; i < n; ++i) {
        for (int c = 0; c < 3; ++c) values[4 * i + std::size_t(c)] = table[p.rgb[3 * i + std::size_t(c)]];
        values[4 * i + 3] = 1;
    }
    return imaging::Image::fromRGBAf(std::move(values), p.width, p.height);
}

double Grey::mean() const {
    // Starting from 0.0 keeps the sum in double; an empty grid gives 0 instead of dividing by
    // zero.
    return values.empty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

Grey readGrey(const imaging::Image& image, int width, int height) {
    imaging::ContextOptions options;
    options.name = "test";
    imaging::Context context(options);
    std::vector<float> rgba(std::size_t(width) * height * 4);
    imaging::Destination d;
    d.data = rgba.data();
    // Four 4-byte floats a pixel and no padding between rows, which the 4 * i indexing below
    // relies on.
    d.rowBytes = std::size_t(width) * 16;
    d.width = width;
    d.height = height;
    d.format = imaging::PixelFormat::RGBAf;
    d.topRowFirst = false;
    context.render(image, imaging::PixelRect{0, 0, width, height}, d);
    Grey g;
    g.width = width;
    g.height = height;
    g.values.resize(std::size_t(width) * height);
    for (std::size_t i = 0; i < g.values.size(); ++i) g.values[i] = rgba[4 * i];
    return g;
}

FaceGeometry syntheticFace(double cx, double cy, double w) {
    FaceGeometry f;
    f.bounds = {cx - w / 2, cy - w / 2, w, w};
    auto at = [&](double u, double v) { return Point{cx + u * w, cy + v * w}; };
    // Jaw from the left ear round the chin to the right ear.
    for (int i = 0; i <= 16; ++i) {
        // From π to 2π: i = 0 gives (−0.45, 0.1), i = 8 the chin at (0, −0.45), i = 16 (0.45,
        // 0.1).
        const double a = std::numbers::pi * (1 + i / 16.0);
        f.contour.push_back(at(0.45 * std::cos(a), 0.1 + 0.55 * std::sin(a)));
    }
    auto eye = [&](double u0) {
        // The six points lie symmetrically about (u0, 0.15), so their mean is the eye's centre.
        const double hw = 0.1, hh = 0.035;
        return std::vector<Point>{at(u0 - hw, 0.15), at(u0 - hw / 2, 0.15 + hh), at(u0 + hw / 2, 0.15 + hh),
                                  at(u0 + hw, 0.15), at(u0 + hw / 2, 0.15 - hh), at(u0 - hw / 2, 0.15 - hh)};
    };
    f.leftEye = eye(-0.2);
    f.rightEye = eye(0.2);
    auto brow = [&](double u0) {
        std::vector<Point> b;
        for (int i = 0; i < 5; ++i)
            b.push_back(at(u0 - 0.13 + i * 0.065, 0.27 + 0.02 * std::sin(i * std::numbers::pi / 4)));
        // The lower edge runs back without its end points: 5 + 3 = 8 points.
        for (int i = 3; i >= 1; --i) b.push_back(at(u0 - 0.13 + i * 0.065, 0.25));
        return b;
    };
    f.leftBrow = brow(-0.2);
    f.rightBrow = brow(0.2);
    f.noseCrest = {at(0, 0.15), at(0, 0.08), at(0, 0.01), at(0, -0.06)};
    f.nose = {at(0, 0.15), at(-0.07, -0.07), at(-0.035, -0.09), at(0, -0.1), at(0.035, -0.09), at(0.07, -0.07)};
    for (int i = 0; i < 12; ++i) {
        // The angle falls from π, so the outline starts at the corner with the smaller x and
        // passes over the upper lip first (i = 3, v = −0.19).
        const double a = std::numbers::pi * (1 - i / 6.0);
        f.outerLips.push_back(at(0.18 * std::cos(a), -0.25 + 0.06 * std::sin(a)));
    }
    for (int i = 0; i < 8; ++i) {
        const double a = std::numbers::pi * (1 - i / 4.0);
        f.innerLips.push_back(at(0.13 * std::cos(a), -0.25 + 0.02 * std::sin(a)));
    }
    f.leftPupil = at(-0.2, 0.15);
    f.rightPupil = at(0.2, 0.15);
    f.confidence = 0.9f;
    return f;
}

}  // namespace zr::analysis::test
