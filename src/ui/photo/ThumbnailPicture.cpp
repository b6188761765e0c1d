/*
 * Converts between the engine's images and QImage, and cuts a picture to a cell's size. Where the
 * source allows it, the result wraps the existing pixels and holds a share in their ownership, so
 * they live as long as the last user. Opaque images, and those not held directly in memory, are
 * copied row by row by thumbnailPicture().
 */
#include "ui/photo/ThumbnailPicture.h"

#include <cstring>
#include <limits>
#include <memory>

namespace zr::ui::photo {
namespace {

// A depth other than 16 is treated as 8 bits per component. The invalid format is reached only by
// an alpha value outside the three cases.
QImage::Format formatOf(const engine::RenderedImage& image) {
    const bool wide = image.bitsPerComponent == 16;
    switch (image.alpha) {
        case engine::RenderedAlpha::none:
            return wide ? QImage::Format_RGBX64 : QImage::Format_RGBX8888;
        case engine::RenderedAlpha::unassociated:
            return wide ? QImage::Format_RGBA64 : QImage::Format_RGBA8888;
        case engine::RenderedAlpha::premultiplied:
            return wide ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBA8888_Premultiplied;
    }
    return QImage::Format_Invalid;
}

}  // namespace

QImage thumbnailPicture(const engine::RenderedImage& image) {
    if (!image.isValid()) return {};
    const QImage::Format format = formatOf(image);
    // An opaque image's fourth component may hold anything, while Qt reads it as alpha: it is
    // copied with the component set to full.
    const bool opaque = image.alpha == engine::RenderedAlpha::none;
    // Wrapping needs an alpha component that can be read as it is, pixels in memory and a stride
    // that fits Qt's signed size type; failing one of these, the image takes the copying path
    // below.
    if (!opaque && image.pixels && !image.supply &&
        image.rowBytes <= std::size_t(std::numeric_limits<qsizetype>::max())) {
        // The QImage keeps the buffer alive through its own copy of the owning pointer.
        auto* keeper = new std::shared_ptr<const std::uint8_t>(image.pixels);
        // Qt runs the cleanup function when the last QImage sharing this data goes, which releases
        // the keeper. The buffer is passed as const, so a write through the QImage detaches to its
        // own copy first.
        return QImage(
            image.pixels.get(), image.width, image.height, qsizetype(image.rowBytes), format,
            [](void* held) { delete static_cast<std::shared_ptr<const std::uint8_t>*>(held); }, keeper);
    }
    QImage copy(image.width, image.height, format);
    if (copy.isNull()) return {};
    // Only the pixel bytes of a row are copied, not its stride, because source and copy may pad
    // their rows differently.
    const std::size_t rowBytes = std::size_t(image.width) * image.bytesPerPixel();
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* row = copy.scanLine(y);
        std::memcpy(row, image.row(y), rowBytes);
        if (!opaque) continue;
        if (image.bitsPerComponent == 16) {
            const std::uint16_t full = 0xFFFF;
            // A pixel is 8 bytes here and its fourth component starts at byte 6: for x = 2 that is
            // bytes 22 and 23. With 8-bit components it is the single byte 4 * 2 + 3 = 11.
            for (int x = 0; x < image.width; ++x) std::memcpy(row + 8 * x + 6, &full, 2);
        } else {
            for (int x = 0; x < image.width; ++x) row[4 * x + 3] = 0xFF;
        }
    }
    return copy;
}

QImage filledPicture(const QImage& picture, QSize pixels) {
    if (picture.isNull() || pixels.isEmpty()) return {};
    // Expanding makes both sides at least as large as asked, and the excess is cut evenly. A 300
    // by 200 picture for a 100 by 100 cell becomes 150 by 100, and the cut starts at x = 25.
    const QImage filled = picture.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect middle((filled.width() - pixels.width()) / 2, (filled.height() - pixels.height()) / 2, pixels.width(),
                       pixels.height());
    return filled.copy(middle);
}

engine::RenderedImage renderedPicture(QImage picture) {
    if (picture.isNull()) return {};
    // A 16-bit picture is reduced to 8 bits per component here. The stride is read only after this
    // step, since conversion can change it.
    if (picture.format() != QImage::Format_RGBA8888_Premultiplied)
        picture.convertTo(QImage::Format_RGBA8888_Premultiplied);
    engine::RenderedImage image;
    image.width = picture.width();
    image.height = picture.height();
    image.alpha = engine::RenderedAlpha::premultiplied;
    image.rowBytes = std::size_t(picture.bytesPerLine());
    // The pointer keeps the picture, and with it the pixels, alive.
    auto kept = std::make_shared<QImage>(std::move(picture));
    // This pointer addresses the pixels but shares the count of the QImage's owner. constBits()
    // does not detach, so no second copy of the pixels is made.
    image.pixels = std::shared_ptr<const std::uint8_t>(kept, kept->constBits());
    return image;
}

}  // namespace zr::ui::photo
