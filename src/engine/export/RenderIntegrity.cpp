#include "engine/export/RenderIntegrity.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>

#include "engine/AlignedBitmap.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/ImageIOError.h"
#include "platform/SystemLog.h"
#include "platform/imaging/Context.h"
#include "platform/imaging/Filters.h"

namespace zr::engine {
namespace {

using imaging::Image;

// The bitmap description a platform image would carry: alpha info (premultiplied last 1,
// last 3, none-skip-last 5) and, for 16 bits, the 16-bit little-endian byte order.
unsigned bitmapInfo(const RenderedImage& image) {
    unsigned alpha = image.alpha == RenderedAlpha::none ? 5 : image.alpha == RenderedAlpha::premultiplied ? 1 : 3;
    return alpha | (image.bitsPerComponent == 16 ? 1u << 12 : 0u);
}

float decodeSRGB(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }
float encodeSRGB(float v) { return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f; }

// The sRGB curve from encoded to linear, for samples of 8 or 16 bits: every such sample is a
// step of 1/65,535, so a table of 65,536 entries decodes both exactly.
class DecodeSRGB final : public imaging::PixelTransform {
public:
    DecodeSRGB() : table_(65536) {
        for (std::size_t i = 0; i < table_.size(); ++i) table_[i] = decodeSRGB(float(i) / 65535.0f);
    }
    void apply(float* rgba, std::size_t pixels) const override {
        for (std::size_t i = 0; i < pixels; ++i, rgba += 4) {
            for (int c = 0; c < 3; ++c) {
                const float v = std::clamp(rgba[c], 0.0f, 1.0f);
                rgba[c] = table_[std::size_t(std::lround(v * 65535.0f))];
            }
        }
    }

private:
    std::vector<float> table_;
};

const std::shared_ptr<const DecodeSRGB>& decoder() {
    static const auto shared = std::make_shared<const DecodeSRGB>();
    return shared;
}

}  // namespace

std::optional<std::vector<float>> RenderIntegrity::sampleGrid(const RenderedImage& image, int columns, int rows,
                                                              double scaleX, double scaleY) {
    const int bits = image.bitsPerComponent;
    if ((bits != 8 && bits != 16) || !image.isValid() || columns < 1 || rows < 1 || !(scaleX > 0) || !(scaleY > 0)) {
        return std::nullopt;
    }
    const imaging::PixelLayout layout{bits == 16 ? imaging::SampleType::U16 : imaging::SampleType::U8,
                                      imaging::ChannelLayout::RGBA};
    Image render = Image::fromMemory(image.pixels.get(), image.width, image.height, image.rowBytes, layout, image.pixels);
    switch (image.alpha) {
    case RenderedAlpha::none:
        // Over opaque black: the colour stays, alpha becomes 1.
        render = render.compositedOver(Image::constant(0, 0, 0, 1).cropped(render.extent()));
        break;
    case RenderedAlpha::unassociated: render = render.premultiplied(); break;
    case RenderedAlpha::premultiplied: break;
    }
    // Linear premultiplied, as the working space the reference was scaled in; then the same
    // scaling, so that detail near the grid's resolution comes out alike on both sides.
    Image scaled = imaging::lanczosScale(render.colorMatched(decoder()), scaleY, scaleX / scaleY);

    std::vector<float> grid(std::size_t(columns) * rows * 4);
    auto destination = imaging::Destination::bitmap(grid.data(), std::size_t(columns) * 4 * sizeof(float), columns, rows,
                                                    imaging::PixelFormat::RGBAf);
    destination.clamped = false;
    destination.alphaMode = imaging::AlphaMode::Premultiplied;
    static const imaging::Context context(imaging::ContextOptions{"render integrity", imaging::WorkingFormat::RGBAf, "", false});
    context.render(scaled, imaging::PixelRect{0, 0, columns, rows}, destination);
    return grid;
}

std::vector<float> RenderIntegrity::comparable(const std::vector<float>& premultiplied, bool linear, bool weighted) {
    const std::size_t cells = premultiplied.size() / 4;
    std::vector<float> values(cells * 3);
    for (std::size_t i = 0; i < cells; ++i) {
        const float* cell = premultiplied.data() + 4 * i;
        const float alpha = cell[3];
        const float weight = weighted ? std::clamp(alpha, 0.0f, 1.0f) : 1.0f;
        for (int c = 0; c < 3; ++c) {
            float colour = alpha > 0 ? std::clamp(cell[c] / alpha, 0.0f, 1.0f) : 0.0f;
            if (linear) colour = encodeSRGB(colour);
            values[3 * i + c] = colour * weight;
        }
    }
    return values;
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
                        difference += std::fabs(grid[3 * cell + k] - std::clamp(reference[3 * cell + k], 0.0f, 1.0f));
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
    // The scale the reference was made at, from its extent before rounding out.
    const double scaleX = extent.width / image.width;
    const double scaleY = extent.height / image.height;
    std::optional<std::vector<float>> grid;
    try {
        grid = sampleGrid(image, columns, rows, scaleX, scaleY);
    } catch (...) {
        return uncheckedResult(name, image, "grid " + describeError(toEngineError(std::current_exception()), 0));
    }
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

    // Premultiplied and unclamped: the colour is divided out per cell, after the filter, as
    // on the render's side.
    auto destination = imaging::Destination::bitmap(bitmap->base(), bitmap->rowBytes(), columns, rows, imaging::PixelFormat::RGBAf);
    destination.clamped = false;
    destination.alphaMode = imaging::AlphaMode::Premultiplied;
    try {
        auto context = engine.routeContext();
        engine.consultFaults(reference, DavurodEngine::renderPathFor(*context, false, imaging::PixelFormat::RGBAf));
        context->startRender(reference, imaging::PixelRect::fromRect(whole), destination).wait();
    } catch (...) {
        return uncheckedResult(name, image, "reference " + describeError(toEngineError(std::current_exception()), 0));
    }
    // Alpha outputs compare colour weighted by alpha; an opaque output keeps its colour where
    // a render left alpha below 1, so there colour alone counts.
    const bool weighted = image.alpha != RenderedAlpha::none;
    WorstTile tile = worstTile(comparable(*grid, true, weighted), comparable(bitmap->floatValues(), false, weighted), columns,
                               rows);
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
