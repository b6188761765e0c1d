// Before Qt's headers: their `emit` macro breaks TBB's.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "ui/canvas/rendering/TileRendering.h"

#include <map>
#include <memory>
#include <new>
#include <utility>

#include "platform/color/ColorSpace.h"

namespace zr::ui::canvas {

namespace {

// Premultiplied RGBA bytes to the raster engine's premultiplied ARGB words, in place: rows in
// parallel for a large region. Not Qt's conversion, whose parts would queue on the painting's
// one helper thread.
void toRasterOrder(QImage& image) {
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int width = image.width();
    const auto rows = [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            uchar* row = bits + stride * y;
            auto* words = reinterpret_cast<quint32*>(row);
            for (int x = 0; x < width; ++x) {
                const uchar* p = row + 4 * x;
                words[x] = quint32(p[3]) << 24 | quint32(p[0]) << 16 | quint32(p[1]) << 8 | quint32(p[2]);
            }
        }
    };
    constexpr int band = 64;
    if (qsizetype(width) * image.height() <= qsizetype(256) * 256) {
        rows(0, image.height());
    } else {
        tbb::parallel_for(tbb::blocked_range<int>(0, image.height(), band),
                          [&](const tbb::blocked_range<int>& range) { rows(range.begin(), range.end()); });
    }
    image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

const imaging::Context& canvasContext() {
    static const imaging::Context context(
        imaging::ContextOptions{"ZorvikaDavurod.Canvas", imaging::WorkingFormat::RGBAh, "extendedLinearSRGB", false});
    return context;
}

imaging::Image tileRecipe(const imaging::Image& picture, double scale, double imageWidth, double imageHeight) {
    const imaging::Image scaled = picture.transformed(imaging::Affine::scale(scale, scale))
                                      .cropped(imaging::Rect(0, 0, imageWidth * scale, imageHeight * scale));
    return scaled.colorMatched(color::ColorSpace::sRGB()->fromWorkingSpace());
}

QImage renderRegion(const imaging::Context& context, const imaging::Image& recipe, const imaging::PixelRect& region,
                    std::stop_token stop) {
    QImage image(region.width, region.height, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) throw std::bad_alloc();
    auto destination = imaging::Destination::bitmap(image.bits(), std::size_t(image.bytesPerLine()), region.width,
                                                    region.height, imaging::PixelFormat::RGBA8);
    context.render(recipe, region, destination, std::move(stop));
    // The raster paint engine blends its own order directly; done here, off the main thread.
    toRasterOrder(image);
    return image;
}

bool isOpaque(const QImage& image) {
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        // A whole row at once, without a branch per pixel: the loop vectorises.
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QRgb all = ~QRgb(0);
        for (int x = 0; x < width; ++x) all &= row[x];
        if (qAlpha(all) != 255) return false;
    }
    return true;
}

std::vector<RenderedTile> renderTiles(const TileRenderer& renderer, const imaging::Image& recipe,
                                      const std::vector<TileRequest>& batch, const std::stop_token& token) {
    // Neighbouring tiles of one row are rendered as one rectangle and cut: a tile's own render
    // would pay the recipe's set-up and its margins again. Rows that are not contiguous go tile
    // by tile.
    std::map<int, std::vector<std::size_t>> rows;
    for (std::size_t i = 0; i < batch.size(); ++i) rows[batch[i].row].push_back(i);
    // The whole batch at once when it is one block (the visible part of a new scale).
    imaging::PixelRect all = batch.front().region;
    std::int64_t allArea = 0;
    for (const TileRequest& job : batch) {
        all = all.united(job.region);
        allArea += job.region.area();
    }
    if (all.area() <= allArea * 5 / 4) {
        rows.clear();
        for (std::size_t i = 0; i < batch.size(); ++i) rows[0].push_back(i);
    }
    std::vector<std::vector<std::size_t>> units;
    for (auto& [row, members] : rows) {
        imaging::PixelRect bounds = batch[members.front()].region;
        std::int64_t area = 0;
        for (const std::size_t i : members) {
            bounds = bounds.united(batch[i].region);
            area += batch[i].region.area();
        }
        if (bounds.area() <= area * 5 / 4) {
            units.push_back(members);
        } else {
            for (const std::size_t i : members) units.push_back({i});
        }
    }
    std::vector<RenderedTile> outcomes(batch.size());
    const auto renderUnit = [&](std::size_t u) {
        const std::vector<std::size_t>& members = units[u];
        imaging::PixelRect bounds = batch[members.front()].region;
        for (const std::size_t i : members) bounds = bounds.united(batch[i].region);
        QImage whole;
        try {
            whole = renderer(recipe, bounds, token);
        } catch (...) {
            for (const std::size_t i : members) outcomes[i].error = std::current_exception();
            return;
        }
        if (whole.size() != QSize(bounds.width, bounds.height)) return;  // a wrong size: failed
        if (members.size() == 1) {
            outcomes[members.front()].image = std::move(whole);
            outcomes[members.front()].opaque = isOpaque(outcomes[members.front()].image);
            return;
        }
        // The tiles are windows into the rendered rectangle, which lives while any of them does:
        // copying a hundred tiles out (each a fresh mapping to fault in) cost more than the
        // render of the original's rectangle.
        auto shared = std::make_shared<QImage>(std::move(whole));
        uchar* const bits = shared->bits();
        const qsizetype stride = shared->bytesPerLine();
        tbb::parallel_for(std::size_t(0), members.size(), [&](std::size_t m) {
            const std::size_t i = members[m];
            const imaging::PixelRect& r = batch[i].region;
            uchar* const first = bits + (bounds.maxY() - r.maxY()) * stride + qsizetype(r.x - bounds.x) * 4;
            const QImage window(first, r.width, r.height, stride, QImage::Format_ARGB32_Premultiplied);
            outcomes[i].opaque = isOpaque(window);
            outcomes[i].image = QImage(
                first, r.width, r.height, stride,
                outcomes[i].opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied,
                [](void* keep) { delete static_cast<std::shared_ptr<QImage>*>(keep); },
                new std::shared_ptr<QImage>(shared));
        });
    };
    // One rectangle (the visible part of a new scale) renders straight on this thread: inside
    // a task of an outer loop its render's own parallel loops spread less well.
    if (units.size() == 1) {
        renderUnit(0);
    } else {
        tbb::parallel_for(std::size_t(0), units.size(), renderUnit);
    }
    return outcomes;
}

}  // namespace zr::ui::canvas
