#include "engine/export/ImageEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <OpenImageIO/imageio.h>
#include <exiv2/exiv2.hpp>

#include "engine/export/ExportOptions.h"
#include "engine/loading/SourceMetadata.h"

namespace zr::engine {
namespace {

template <class T, std::uint32_t maxValue>
void convertRow(const T* in, int width, RenderedAlpha alpha, int channels, T* out) {
    using Wide = std::uint64_t;
    for (int x = 0; x < width; ++x, in += 4, out += channels) {
        Wide r = in[0], g = in[1], b = in[2], a = in[3];
        if (alpha == RenderedAlpha::none) {
            a = maxValue;
        } else if (channels == 3) {
            // Over white: premultiplied c + (1 − a); unassociated c·a + (1 − a).
            if (alpha == RenderedAlpha::premultiplied) {
                r = std::min<Wide>(maxValue, r + (maxValue - a));
                g = std::min<Wide>(maxValue, g + (maxValue - a));
                b = std::min<Wide>(maxValue, b + (maxValue - a));
            } else {
                Wide white = Wide(maxValue) * (maxValue - a);
                r = (r * a + white + maxValue / 2) / maxValue;
                g = (g * a + white + maxValue / 2) / maxValue;
                b = (b * a + white + maxValue / 2) / maxValue;
            }
        } else if (alpha == RenderedAlpha::premultiplied) {
            if (a == 0) {
                r = g = b = 0;
            } else {
                r = std::min<Wide>(maxValue, (r * maxValue + a / 2) / a);
                g = std::min<Wide>(maxValue, (g * maxValue + a / 2) / a);
                b = std::min<Wide>(maxValue, (b * maxValue + a / 2) / a);
            }
        }
        out[0] = static_cast<T>(r);
        out[1] = static_cast<T>(g);
        out[2] = static_cast<T>(b);
        if (channels == 4) out[3] = static_cast<T>(a);
    }
}

OIIO::TypeDesc sampleType(int bits) { return bits == 16 ? OIIO::TypeDesc::UINT16 : OIIO::TypeDesc::UINT8; }

OIIO::ImageSpec oiioSpec(const RenderedImage& image, int channels, int fileBits) {
    OIIO::ImageSpec spec(image.width, image.height, channels, sampleType(fileBits));
    if (channels == 4) {
        spec.alpha_channel = 3;
        spec.attribute("oiio:UnassociatedAlpha", 1);
    }
    if (!image.iccProfile.empty()) {
        spec.attribute("ICCProfile", OIIO::TypeDesc(OIIO::TypeDesc::UINT8, static_cast<int>(image.iccProfile.size())),
                       image.iccProfile.data());
    }
    return spec;
}

// Pixels through OpenImageIO, in bands so that only a band's samples are converted at a time;
// OpenImageIO rounds them to the file's depth when that is smaller.
void writeWithOiio(const RenderedImage& image, const std::filesystem::path& file, const char* formatName,
                   OIIO::ImageSpec spec) {
    auto output = OIIO::ImageOutput::create(formatName);
    if (!output) throw EncodeError(std::string("no ") + formatName + " writer: " + OIIO::geterror());
    if (!output->open(file.string(), spec)) throw EncodeError(output->geterror());
    const int channels = spec.nchannels;
    const std::size_t fileRowBytes = static_cast<std::size_t>(image.width) * channels * (image.bitsPerComponent / 8);
    const int band = std::max(1, std::min(image.height, static_cast<int>((4u << 20) / fileRowBytes)));
    std::vector<std::uint8_t> buffer(fileRowBytes * static_cast<std::size_t>(band));
    for (int y = 0; y < image.height; y += band) {
        int rows = std::min(band, image.height - y);
        fileRows(image, y, rows, channels, buffer.data());
        if (!output->write_scanlines(y, y + rows, 0, sampleType(image.bitsPerComponent), buffer.data())) {
            std::string error = output->geterror();
            output->close();
            throw EncodeError(error);
        }
    }
    if (!output->close()) throw EncodeError(output->geterror());
}

// Exif, IPTC and XMP into a finished JPEG or PNG; the colour profile and other chunks stay.
void writeMetadataBlocks(const std::filesystem::path& file, const OutputMetadata& metadata) {
    prepareExiv2();
    try {
        auto image = Exiv2::ImageFactory::open(file.string());
        image->readMetadata();
        Exiv2::ExifData exif;
        if (!metadata.exif.empty()) {
            Exiv2::ExifParser::decode(exif, metadata.exif.data(), static_cast<std::uint32_t>(metadata.exif.size()));
        }
        Exiv2::IptcData iptc;
        if (!metadata.iptc.empty() &&
            Exiv2::IptcParser::decode(iptc, metadata.iptc.data(), static_cast<std::uint32_t>(metadata.iptc.size())) != 0) {
            throw EncodeError("IPTC block cannot be parsed");
        }
        image->setExifData(exif);
        image->setIptcData(iptc);
        image->clearXmpData();
        image->setXmpPacket(metadata.xmp);
        image->writeMetadata();
    } catch (const Exiv2::AnyError& error) {
        throw EncodeError(std::string("metadata not written: ") + error.what());
    }
}

void encodeJpegOrPng(const RenderedImage& image, const std::filesystem::path& file, const EncodeRequest& request) {
    const bool jpeg = request.format == ExportFormat::jpeg;
    const int channels = !jpeg && image.alpha != RenderedAlpha::none ? 4 : 3;
    OIIO::ImageSpec spec = oiioSpec(image, channels, jpeg ? 8 : image.bitsPerComponent);
    // libjpeg has no quality 0; OpenImageIO would read it as "default".
    if (jpeg) spec.attribute("Compression", "jpeg:" + std::to_string(std::max(1, encoderQuality(request.quality))));
    if (!jpeg && request.tagged) spec.attribute("Software", appSoftwareName);
    // zlib level 3: a 24-megapixel photograph 4 times faster than the default 6, 3 % larger.
    if (!jpeg) spec.attribute("png:compressionLevel", 3);
    writeWithOiio(image, file, jpeg ? "jpeg" : "png", spec);

    if (request.metadata) {
        writeMetadataBlocks(file, *request.metadata);
    } else if (jpeg && request.tagged) {
        writeMetadataBlocks(file, softwareTagMetadata());
    }
}

}  // namespace

int encoderQuality(double quality) {
    return static_cast<int>(std::lround(ExportOptions::clampQuality(quality) * 100));
}

void fileRows(const RenderedImage& image, int y0, int rows, int channels, std::uint8_t* out) {
    const std::size_t outRowBytes = static_cast<std::size_t>(image.width) * channels * (image.bitsPerComponent / 8);
    for (int i = 0; i < rows; ++i) {
        const std::uint8_t* in = image.row(y0 + i);
        std::uint8_t* dst = out + outRowBytes * static_cast<std::size_t>(i);
        if (image.bitsPerComponent == 16) {
            convertRow<std::uint16_t, 65535>(reinterpret_cast<const std::uint16_t*>(in), image.width, image.alpha, channels,
                                             reinterpret_cast<std::uint16_t*>(dst));
        } else {
            convertRow<std::uint8_t, 255>(in, image.width, image.alpha, channels, dst);
        }
    }
}

void encodeImage(const RenderedImage& image, const std::filesystem::path& file, const EncodeRequest& request) {
    if (!image.isValid()) throw EncodeError("the rendered image is empty or inconsistent");
    switch (request.format) {
    case ExportFormat::jpeg:
    case ExportFormat::png: encodeJpegOrPng(image, file, request); return;
    case ExportFormat::tiff: encodeTiff(image, file, request); return;
    case ExportFormat::heic: encodeHeic(image, file, request); return;
    case ExportFormat::original: break;
    }
    throw EncodeError("no concrete output format");
}

}  // namespace zr::engine
