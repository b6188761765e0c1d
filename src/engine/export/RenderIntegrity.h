#pragma once
// The check of a full-size export render against a small reference of the same result: the
// render resampled onto the reference's grid with the filter that makes references (Lanczos),
// compared in tiles of 16 × 16 cells as colour weighted by alpha, each cell against what the
// reference holds within one cell of it. A render that came back distorted without an error
// differs in some tile by far more than rounding and fine detail do.
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/export/RenderedImage.h"
#include "platform/imaging/Image.h"

namespace zr::engine {

class DavurodEngine;

struct RenderIntegrity {
    // A tile whose mean difference is greater than this (encoded values 0 … 1) is damage.
    static constexpr double damageThreshold = 0.09;
    static constexpr int tileCells = 16;

    double worst = 0;        // mean absolute difference of the worst tile
    int tileX = 0;           // its column, from the left
    int tileY = 0;           // its row, from the top
    int tiles = 0;           // tiles compared
    bool unchecked = false;  // no comparison was made; the numbers are then 0

    bool isDamaged() const { return !unchecked && worst > damageThreshold; }

    // Compares the render with the reference (already in the render's colour space; its extent
    // made integral is the grid). Reads the render's pixels where they are. Throws only
    // platform::CancellationError, once `stop` is requested (the reference render then ends
    // within a band's time); anything else that stops the comparison gives an unchecked result
    // and a log line.
    static RenderIntegrity check(const RenderedImage& image, const imaging::Image& reference,
                                 const DavurodEngine& engine, const std::string& name, std::stop_token stop = {});

    // The image resampled onto columns × rows cells as imaging::lanczosScale scales by scaleX
    // and scaleY: premultiplied red, green, blue and alpha per cell in linear light (the sRGB
    // curve), rows from the top. Exactly that filter above scale 1/8; further reductions
    // first average boxes of pixels, within 2 % of it. An opaque image counts as alpha 1
    // whatever its fourth component holds. None for a pixel layout other than 8 or 16 bits.
    static std::optional<std::vector<float>> sampleGrid(const RenderedImage& image, int columns, int rows,
                                                        double scaleX, double scaleY);

    // The grid sampleGrid makes, made from rows handed in from the top a band at a time, so
    // that the render is checked without being kept whole: the same values to the bit.
    class GridSampler {
    public:
        // None where sampleGrid gives none; `image` is read for its size, depth and alpha only.
        static std::optional<GridSampler> make(const RenderedImage& image, int columns, int rows, double scaleX,
                                               double scaleY);
        // Rows top … top + count − 1, the first at `first`, rowBytes apart; top continues where
        // the last band ended.
        void addRows(const std::uint8_t* first, std::size_t rowBytes, int top, int count);
        // Once every row was added.
        std::vector<float> grid() const;

    private:
        GridSampler() = default;
        int width_ = 0, height_ = 0, bits_ = 8, columns_ = 0, rows_ = 0;
        RenderedAlpha alpha_ = RenderedAlpha::none;
        int boxX_ = 1, boxY_ = 1, boxesX_ = 0, boxesY_ = 0;
        double scaleX_ = 1, scaleY_ = 1;
        int seen_ = 0;                       // rows added
        int nextBoxRow_ = 0;                 // box rows are done from the highest (the top) down to this one
        std::vector<std::uint8_t> pending_;  // rows of the box row not yet complete, from pendingTop_
        int pendingTop_ = 0;
        std::size_t packedRowBytes_ = 0;
        std::vector<float> across_;  // each box row filtered across: columns × boxesY × 4
    };

    // The comparison's grid and the scales of the reference against the render, or the log
    // line's reason why no comparison can be made.
    struct Plan {
        int columns = 0;
        int rows = 0;
        double scaleX = 1;
        double scaleY = 1;
        std::string unchecked;
    };
    static Plan plan(const RenderedImage& image, const imaging::Image& reference);
    // check's comparison of the render's grid (sampleGrid) with the reference it renders.
    static RenderIntegrity compare(const std::vector<float>& grid, const RenderedImage& image,
                                   const imaging::Image& reference, const Plan& plan, const DavurodEngine& engine,
                                   const std::string& name, std::stop_token stop = {});

    // What is compared of a cell: its encoded colour (colour over alpha, the sRGB curve applied
    // when `linear`, clamped to 0 … 1) times its alpha clamped to 0 … 1, or times 1 when not
    // `weighted`. So a transparent cell counts as black on both sides whatever colour its
    // alpha's ringing divides out. Four values per cell in, three out.
    static std::vector<float> comparable(const std::vector<float>& premultiplied, bool linear, bool weighted);

    // The reference as the comparison sees it: each value moved toward the grid's, as far as
    // the values of its cell's 3 × 3 neighbourhood reach (three values per cell each, the
    // reference's clamped to 0 … 1). So a render whose detail lies up to one cell away from
    // the reference's (two resampled sides never align exactly) differs by nothing there,
    // while a render far from everything around it (a black band) differs in full.
    static std::vector<float> withinReach(const std::vector<float>& grid, const std::vector<float>& reference,
                                          int columns, int rows);

    struct WorstTile {
        int tileX = 0;
        int tileY = 0;
        int tiles = 0;
        double worst = 0;
    };
    // The tile with the greatest mean difference between the grid and the reference (three
    // values per cell each, the reference's clamped to 0 … 1); the first of equal ones.
    static WorstTile worstTile(const std::vector<float>& grid, const std::vector<float>& reference, int columns,
                               int rows);

    // Logs "render integrity unchecked <name> full=<w>x<h> <reason>" and returns an unchecked result.
    static RenderIntegrity uncheckedResult(const std::string& name, const RenderedImage& image,
                                           const std::string& reason);

    // The verdict on a check that took `milliseconds`: the "integrity …" line on standard error
    // when ZR_DIAG is set; for a damaged render the log line and ImageIOError::corruptRender.
    void applyVerdict(const std::string& name, const RenderedImage& image, double milliseconds) const;
};

}  // namespace zr::engine
