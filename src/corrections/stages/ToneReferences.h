#pragma once
// The statistics behind the skin-tone reference colours: the grid they are measured on, the
// robust slope of red against log lightness (shading), the face ellipses that pick a face's
// cells, and the spreading of per-face values over the grid.
#include <array>
#include <vector>

namespace zr::corrections {

// Grid of the reference colours for a reference image of pw × ph pixels: step s =
// max(floor(max(pw, ph) / 160), 1), sides max(nint(side / s), 8).
struct ToneGrid {
    int width = 8;
    int height = 8;
};
ToneGrid toneGridFor(double pw, double ph);

// The slope of y against x − c by four passes of reweighted least squares (Cauchy weights on the
// residuals over 2.9652 × their median), limited to −0.08 … 0: skin gets less red, never more,
// where it is lighter. 0 when the lightness spread is degenerate.
float robustShadingSlope(const std::vector<float>& x, const std::vector<float>& y, float c);

// An axis-aligned ellipse in grid cells; cell (x, y) is inside when its centre (x + 0.5,
// y + 0.5) is.
struct ToneEllipse {
    double cx = 0, cy = 0, rx = 1, ry = 1;
    bool contains(int x, int y) const;
};

// One face's reference value, where it sits and how far it reaches, in grid cells.
struct ToneSource {
    double centerX = 0, centerY = 0;
    double reach = 1;
    std::array<float, 4> value{};
};

// gw × gh cells of four floats, rows from the top: the global value everywhere without
// sources, else each cell the mean of the sources' values weighted by exp(−2 (d / reach)²)
// + 0.000001, d the distance from the cell's centre.
std::vector<float> spreadToneReferences(int gw, int gh, const std::vector<ToneSource>& sources,
                                        const std::array<float, 4>& global);

}  // namespace zr::corrections
