#include "engine/export/RenderIntegrity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <tbb/parallel_for.h>

#include "engine/AlignedBitmap.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/ImageIOError.h"
#include "platform/SystemLog.h"
#include "platform/imaging/Context.h"

namespace zr::engine {
namespace {

// The bitmap description a platform image would carry: alpha info (premultiplied last 1,
// last 3, none-skip-last 5) and, for 16 bits, the 16-bit little-endian byte order.
unsigned bitmapInfo(const RenderedImage& image) {
    unsigned alpha = image.alpha == RenderedAlpha::none ? 5 : image.alpha == RenderedAlpha::premultiplied ? 1 : 3;
    return alpha | (image.bitsPerComponent == 16 ? 1u << 12 : 0u);
}

float decodeSRGB(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }
float encodeSRGB(float v) { return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f; }

template <class Sample>
void sumRows(const RenderedImage& image, const std::vector<float>& table, const std::vector<int>& cellOfColumn, int y0,
             int y1, int step, float* sums) {
    for (int y = y0; y < y1; y += step) {
        const auto* pixel = reinterpret_cast<const Sample*>(image.row(y));
        for (int x = 0; x < image.width; ++x, pixel += 4) {
            float* cell = sums + 3 * cellOfColumn[x];
            cell[0] += table[pixel[0]];
            cell[1] += table[pixel[1]];
            cell[2] += table[pixel[2]];
        }
    }
}

}  // namespace

std::optional<std::vector<float>> RenderIntegrity::sampleGrid(const RenderedImage& image, int columns, int rows) {
    const int bits = image.bitsPerComponent;
    if ((bits != 8 && bits != 16) || !image.pixels || columns < 1 || rows < 1 || image.width < columns ||
        image.height < rows) {
        return std::nullopt;
    }
    const int levels = bits == 16 ? 65536 : 256;
    std::vector<float> table(levels);
    for (int i = 0; i < levels; ++i) table[i] = decodeSRGB(float(i) / float(levels - 1));

    std::vector<int> cellOfColumn(image.width);
    std::vector<int> columnCount(columns, 0);
    for (int x = 0; x < image.width; ++x) {
        cellOfColumn[x] = int(std::int64_t(x) * columns / image.width);
        ++columnCount[cellOfColumn[x]];
    }
    const int step = image.height >= 4 * rows ? 2 : 1;

    std::vector<float> grid(std::size_t(columns) * rows * 3, 0.0f);
    // Grid rows are independent: each sums its own pixel rows, in order.
    tbb::parallel_for(0, rows, [&](int gridRow) {
        // Pixel rows y with y × rows / height == gridRow, read on the step's lattice.
        const int first = int((std::int64_t(gridRow) * image.height + rows - 1) / rows);
        const int end = int((std::int64_t(gridRow + 1) * image.height + rows - 1) / rows);
        const int y0 = (first + step - 1) / step * step;
        float* sums = grid.data() + std::size_t(gridRow) * columns * 3;
        if (bits == 16) {
            sumRows<std::uint16_t>(image, table, cellOfColumn, y0, end, step, sums);
        } else {
            sumRows<std::uint8_t>(image, table, cellOfColumn, y0, end, step, sums);
        }
        const int rowCount = y0 < end ? (end - 1 - y0) / step + 1 : 0;
        for (int c = 0; c < columns; ++c) {
            const int n = rowCount * columnCount[c];
            const float divisor = n < 2 ? 1.0f : float(n);
            for (int k = 0; k < 3; ++k) {
                float& v = sums[3 * c + k];
                v = encodeSRGB(std::clamp(v / divisor, 0.0f, 1.0f));
            }
        }
    });
    return grid;
}

RenderIntegrity::WorstTile RenderIntegrity::worstTile(const std::vector<float>& grid, const std::vector<float>& reference,
                                                      int columns, int rows) {
    const int tilesX = (columns + tileCells - 1) / tileCells;
    const int tilesY = (rows + tileCells - 1) / tileCells;
    WorstTile result{0, 0, tilesX * tilesY, 0.0};
    for (int ty = 0; ty < tilesY; ++ty) {
        for (int tx = 0; tx < tilesX; ++tx) {
            const int x0 = tx * tileCells, x1 = std::min(columns, x0 + tileCells);
            const int y0 = ty * tileCells, y1 = std::min(rows, y0 + tileCells);
            double sum = 0;
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    const std::size_t cell = std::size_t(y) * columns + x;
                    float difference = 0;
                    for (int k = 0; k < 3; ++k) {
                        difference += std::fabs(grid[3 * cell + k] - std::clamp(reference[4 * cell + k], 0.0f, 1.0f));
                    }
                    sum += difference / 3.0f;
                }
            }
            const double score = sum / double((x1 - x0) * (y1 - y0));
            if (score > result.worst) result = {tx, ty, result.tiles, score};
        }
    }
    return result;
}

RenderIntegrity RenderIntegrity::uncheckedResult(const std::string& name, const RenderedImage& image,
                                                 const std::string& reason) {
    logLine("render integrity unchecked " + name + " full=" + std::to_string(image.width) + "x" +
                       std::to_string(image.height) + " " + reason);
    RenderIntegrity result;
    result.unchecked = true;
    return result;
}

RenderIntegrity RenderIntegrity::check(const RenderedImage& image, const imaging::Image& reference,
                                       const DavurodEngine& engine, const std::string& name) {
    const imaging::Rect extent = reference.extent();
    const imaging::Rect whole = extent.isEmpty() || extent.isInfinite() ? imaging::Rect() : extent.integral();
    const int columns = whole.width >= 1 && whole.width <= image.width ? int(whole.width) : 0;
    const int rows = whole.height >= 1 && whole.height <= image.height ? int(whole.height) : 0;
    if (columns < 1 || rows < 1) {
        auto size = [](double v) { return std::to_string(std::isfinite(v) ? static_cast<long long>(v) : 0); };
        return uncheckedResult(name, image, "reference=" + size(whole.width) + "x" + size(whole.height));
    }
    std::optional<std::vector<float>> grid = sampleGrid(image, columns, rows);
    if (!grid) {
        return uncheckedResult(name, image,
                               "layout bits=" + std::to_string(image.bitsPerComponent) + "/" +
                                   std::to_string(4 * image.bitsPerComponent) + " info=" +
                                   std::to_string(bitmapInfo(image)));
    }
    std::shared_ptr<AlignedBitmap> bitmap;
    try {
        bitmap = AlignedBitmap::make(columns, rows, 16);
    } catch (...) {
    }
    if (!bitmap) return uncheckedResult(name, image, "bitmap=" + std::to_string(columns) + "x" + std::to_string(rows));

    // The reference is rendered with the render's own alpha convention: colour divided by alpha
    // unless the render keeps it premultiplied.
    auto destination = imaging::Destination::bitmap(bitmap->base(), bitmap->rowBytes(), columns, rows, imaging::PixelFormat::RGBAf);
    destination.clamped = false;
    destination.alphaMode = image.alpha == RenderedAlpha::premultiplied ? imaging::AlphaMode::Premultiplied
                                                                         : imaging::AlphaMode::Unpremultiplied;
    try {
        auto context = engine.routeContext();
        engine.consultFaults(reference, DavurodEngine::renderPathFor(*context, false, imaging::PixelFormat::RGBAf));
        context->startRender(reference, imaging::PixelRect::fromRect(whole), destination).wait();
    } catch (...) {
        return uncheckedResult(name, image, "reference " + describeError(toEngineError(std::current_exception()), 0));
    }
    WorstTile tile = worstTile(*grid, bitmap->floatValues(), columns, rows);
    RenderIntegrity result;
    result.worst = tile.worst;
    result.tileX = tile.tileX;
    result.tileY = tile.tileY;
    result.tiles = tile.tiles;
    return result;
}

void RenderIntegrity::applyVerdict(const std::string& name, const RenderedImage& image, double milliseconds) const {
    if (platform::diagnosticsEnabled()) {
        char diag[512];
        std::snprintf(diag, sizeof diag, "integrity %s worst=%.4f tile=%d,%d %.0fms", name.c_str(), unchecked ? -1.0 : worst,
                      unchecked ? -1 : tileX, unchecked ? -1 : tileY, milliseconds);
        platform::writeDiagnosticLine(diag);
    }
    if (!isDamaged()) return;
    char line[512];
    std::snprintf(line, sizeof line, "render integrity %s worst=%.3f tile=%d,%d of %d full=%dx%d", name.c_str(), worst, tileX,
                  tileY, tiles, image.width, image.height);
    logLine(line);
    throw ImageIOError::corruptRender(name);
}

}  // namespace zr::engine
