// Thumbnails of photograph files: the embedded one when it is large enough, else one made
// from the image, decoded small where the decoder can, and rendered through the export's
// bitmap rendering.
#include <algorithm>
#include <cctype>
#include <cmath>

#include <exiv2/exiv2.hpp>

#include "engine/export/Thumbnail.h"

#include "engine/export/ExportTarget.h"
#include "engine/loading/ImageDecoder.h"
#include "engine/loading/ImageOrientation.h"
#include "engine/loading/ImageTypeSniffer.h"
#include "engine/loading/LoadedImage.h"
#include "engine/loading/SourceMetadata.h"
#include "platform/imaging/Filters.h"

namespace zr::engine {
namespace {

namespace fs = std::filesystem;
using imaging::Image;

// Caches nothing between renders, like every context of the imaging layer.
const imaging::Context& thumbnailContext() {
    static const imaging::Context context(
        {"ZorvikaDavurod.Thumbnail", imaging::WorkingFormat::RGBAf, "extendedLinearSRGB", false});
    return context;
}

std::string lowerExtension(const fs::path& url) {
    std::string extension = url.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

int longerSide(const RenderedImage& image) { return std::max(image.width, image.height); }

// The upright working-space image of `width` × `height` scaled to fit maxPixel on its longer
// side when that side exceeds `slack` × maxPixel (never enlarged; whole pixels on both axes),
// rendered as 8 bits in `space`.
RenderedImage renderSmall(const Image& image, int width, int height, int maxPixel, color::ColorSpacePtr space,
                          bool alpha, double slack = 1.0) {
    if (!space || space->model() != color::ColorModel::rgb) space = color::ColorSpace::displayP3();
    Image scaled = image;
    const int longer = std::max(width, height);
    if (longer > slack * maxPixel) {
        const double fit = double(maxPixel) / longer;
        const int outWidth = std::max(1, int(std::lround(width * fit)));
        const int outHeight = std::max(1, int(std::lround(height * fit)));
        const double scaleY = double(outHeight) / height;
        scaled = imaging::lanczosScale(image, scaleY, (double(outWidth) / width) / scaleY);
        width = outWidth;
        height = outHeight;
    }
    return ExportTarget::makeRenderedImage(thumbnailContext(), ExportTarget::encodedIn(scaled, *space),
                                           imaging::Rect(0, 0, width, height), imaging::PixelFormat::RGBA8, *space,
                                           alpha ? RenderedAlpha::unassociated : RenderedAlpha::none);
}

RenderedImage renderLoaded(const LoadedImage& loaded, int maxPixel, double slack = 1.0) {
    return renderSmall(loaded.image, int(loaded.pixelSize.width), int(loaded.pixelSize.height), maxPixel,
                       loaded.colorSpace, loaded.hasAlpha, slack);
}

// An embedded image decoded and turned upright by `orientation` (0: as the decoder says). Its
// claimed size is checked before anything is decoded: at most the pixel limit, and no larger
// than the image it stands for (`imagePixels`, 0 when unknown).
RenderedImage renderDecoded(ImageDecoder& decoder, int orientation, int maxPixel, long long imagePixels) {
    const ImageHeader header = decoder.readHeader();
    const long long limit =
        imagePixels > 0 ? std::min(imagePixels, LoadedImage::maximumPixels) : LoadedImage::maximumPixels;
    if (header.width < 1 || header.height < 1 || header.width > limit / header.height) {
        throw DecodeFailure("embedded thumbnail of " + std::to_string(header.width) + " x " +
                            std::to_string(header.height) + " pixels");
    }
    DecodedImage decoded = decoder.decode();
    if (orientation > 0) decoded.orientation = orientation;
    applyOrientation(decoded);
    color::ColorSpacePtr space = decoded.pixelSpace;
    if (!space || space->model() != color::ColorModel::rgb || !space->toWorkingSpace())
        space = color::ColorSpace::sRGB();
    return renderSmall(workingImage(decoded, *space), decoded.width, decoded.height, maxPixel, space, decoded.hasAlpha);
}

// The thumbnail stored in the file: HEIC's own thumbnail image, or the JPEG in Exif's second
// directory (stored like the main image, so turned by the main image's orientation).
std::optional<RenderedImage> embeddedThumbnail(const fs::path& url, const std::string& type, int maxPixel) {
    if (type == imagetype::heic || type == imagetype::heif) {
        long long imagePixels = 0;
        {
            auto primary = makeHeifDecoder(url);
            const ImageHeader header = primary->readHeader();
            imagePixels = header.width * header.height;
        }
        auto decoder = makeHeifDecoder(url, true);
        return renderDecoded(*decoder, 0, maxPixel, imagePixels);
    }
    long long imagePixels = 0;
    if (auto header = probeImageHeader(FileByteSource(url), type)) {
        if (header->width > 0 && header->height > 0 && header->width <= LoadedImage::maximumPixels / header->height) {
            imagePixels = header->width * header->height;
        }
    }
    prepareExiv2();
    auto file = Exiv2::ImageFactory::open(url.string());
    file->readMetadata();
    const Exiv2::ExifData& exif = file->exifData();
    Exiv2::DataBuf bytes = Exiv2::ExifThumbC(exif).copy();
    if (bytes.size_ <= 0 || bytes.pData_ == nullptr) return std::nullopt;
    int orientation = 1;
    if (auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")); it != exif.end() && it->count() > 0) {
        const long value = it->toLong();
        orientation = value >= 1 && value <= 8 ? int(value) : 1;
    }
    auto decoder = makeJpegDecoder(std::vector<std::uint8_t>(bytes.pData_, bytes.pData_ + bytes.size_));
    return renderDecoded(*decoder, orientation, maxPixel, imagePixels);
}

// A camera-raw file developed at about the size asked; nothing when it is no raw file.
std::optional<RenderedImage> rawThumbnail(const fs::path& url, int maxPixel) {
    try {
        LoadedImage loaded = LoadedImage::loadReduced(url, maxPixel);
        if (!loaded.isRAW) return std::nullopt;
        // Developed up to a quarter over the size asked, it is kept as it is: not resampled twice.
        return renderLoaded(loaded, maxPixel, 1.25);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<RenderedImage> imageThumbnail(const fs::path& url, int maxPixel) {
    try {
        std::optional<std::string> type = sniffImageType(url);
        // Types that are not accepted (GIF, BMP, …) reach no decoder, not even for metadata.
        if (!type || !LoadedImage::isSupportedFile(url)) return std::nullopt;
        try {
            std::optional<RenderedImage> embedded = embeddedThumbnail(url, *type, maxPixel);
            if (embedded && longerSide(*embedded) >= maxPixel / 2) return embedded;
        } catch (...) {
            // A damaged or missing embedded thumbnail: the image itself serves.
        }
        return renderLoaded(LoadedImage::loadReduced(url, maxPixel), maxPixel);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<RenderedImage> makeThumbnail(const fs::path& url, int maxPixel) noexcept {
    if (maxPixel < 1) return std::nullopt;
    try {
        const std::string extension = lowerExtension(url);
        if (contains(LoadedImage::rawExtensions(), extension)) {
            if (auto raw = rawThumbnail(url, maxPixel)) return raw;
            // A raw file the raw decoder cannot read gets nothing; anything else is read as an image.
            if (LoadedImage::isRawFile(url)) return std::nullopt;
            return imageThumbnail(url, maxPixel);
        }
        if (!contains(LoadedImage::imageExtensions(), extension) && LoadedImage::isRawFile(url))
            return rawThumbnail(url, maxPixel);
        return imageThumbnail(url, maxPixel);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace zr::engine
