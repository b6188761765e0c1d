/*
 * Describes a picture as a recipe of scaling, cropping and colour conversion, then renders
 * rectangles of that recipe into pixels. Regions are given in the recipe's scaled coordinates, so
 * neighbouring ones meet on one grid. The opacity test reads the format the renderer returns.
 */
#include "ui/canvas/TileRendering.h"

#include <new>

#include "platform/color/ColorSpace.h"

namespace zr::ui::canvas {

const imaging::Context& canvasContext() {
    // Built on the first call; C++ guarantees a single initialisation even when several threads
    // arrive together.
    static const imaging::Context context(
        imaging::ContextOptions{"ZorvikaDavurod.Canvas", imaging::WorkingFormat::RGBAh, "extendedLinearSRGB", false});
    return context;
}

imaging::Image tileRecipe(const imaging::Image& picture, double scale, ZoomSize imageSize) {
    const imaging::Image scaled = picture.transformed(imaging::Affine::scale(scale, scale))
                                      .cropped(imaging::Rect(0, 0, imageSize.width * scale, imageSize.height * scale));
    return scaled.colorMatched(color::ColorSpace::sRGB()->fromWorkingSpace());
}

QImage renderRegion(const imaging::Context& context, const imaging::Image& recipe, const imaging::PixelRect& region,
                    std::stop_token stop) {
    QImage image(region.width, region.height, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) throw std::bad_alloc();
    // Wraps the image's own memory with its row stride, so the image must outlive the render.
    auto destination = imaging::Destination::bitmap(image.bits(), std::size_t(image.bytesPerLine()), region.width,
                                                    region.height, imaging::PixelFormat::RGBA8);
    context.render(recipe, region, destination, std::move(stop));
    // The raster paint engine blends this format directly; done here, off the main thread.
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

bool isOpaque(const QImage& image) {
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        // A whole row at once, without a branch per pixel: the loop vectorises.
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // An alpha bit survives only if the whole row has it: 254 among 255s leaves 254.
        QRgb all = ~QRgb(0);
        for (int x = 0; x < width; ++x) all &= row[x];
        if (qAlpha(all) != 255) return false;
    }
    return true;
}

}  // namespace zr::ui::canvas
