// WebP through libwebp: the colour comes out unassociated, as the file stores it
// (OpenImageIO's reader premultiplies it in 8 bits), with the ICC, Exif and XMP chunks.
#include <fstream>

#include <webp/decode.h>
#include <webp/demux.h>

#include "engine/loading/ImageDecoder.h"
#include "engine/loading/ImageProperties.h"

namespace zr::engine {
namespace {

// Copies the first chunk with this four-character code out of the demuxer. An absent chunk gives
// an empty vector, which the callers read as "no such metadata".
std::vector<std::uint8_t> chunk(WebPDemuxer* demux, const char* fourcc) {
    std::vector<std::uint8_t> bytes;
    WebPChunkIterator iterator;
    // libwebp numbers chunks from 1. The iterator is released only after a successful lookup, and
    // the bytes are copied first because they must outlive the demuxer.
    if (WebPDemuxGetChunk(demux, fourcc, 1, &iterator)) {
        bytes.assign(iterator.chunk.bytes, iterator.chunk.bytes + iterator.chunk.size);
        WebPDemuxReleaseChunkIterator(&iterator);
    }
    return bytes;
}

class WebpDecoder final : public ImageDecoder {
public:
    explicit WebpDecoder(const std::filesystem::path& path) : path_(path) {}

    // Has to run before decode(): it fills file_, features_ and metadata_, which decode() uses
    // without reading the file again. Files that are empty, not WebP or animated end here with a
    // DecodeFailure.
    ImageHeader readHeader() override {
        std::ifstream in(path_, std::ios::binary);
        file_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (file_.empty()) throw DecodeFailure("cannot read");
        if (WebPGetFeatures(file_.data(), file_.size(), &features_) != VP8_STATUS_OK) throw DecodeFailure("not WebP");
        if (features_.has_animation) throw DecodeFailure("animated WebP");
        WebPData data{file_.data(), file_.size()};
        // A null demuxer is no failure: the metadata stays empty and the picture can still be
        // decoded.
        if (WebPDemuxer* demux = WebPDemux(&data)) {
            metadata_.icc = chunk(demux, "ICCP");
            metadata_.exif = chunk(demux, "EXIF");
            metadata_.xmp = chunk(demux, "XMP ");
            WebPDemuxDelete(demux);
        }
        // Some writers keep the "Exif\0\0" prefix of JPEG in the chunk.
        if (metadata_.exif.size() > 6 && std::equal(metadata_.exif.begin(), metadata_.exif.begin() + 6, "Exif\0\0")) {
            // Without these six bytes the block begins at its TIFF header.
            metadata_.exif.erase(metadata_.exif.begin(), metadata_.exif.begin() + 6);
        }
        return {features_.width, features_.height, imageproperty::exifOrientation(metadata_.exif).value_or(1)};
    }

    DecodedImage decode() override {
        DecodedImage image;
        image.width = features_.width;
        image.height = features_.height;
        image.hasAlpha = features_.has_alpha != 0;
        int channels = image.hasAlpha ? 4 : 3;
        image.layout = {imaging::SampleType::U8,
                        image.hasAlpha ? imaging::ChannelLayout::RGBA : imaging::ChannelLayout::RGB};
        // Rows are packed without padding: 100 pixels with alpha take 400 bytes, without alpha
        // 300. The same stride goes to libwebp below.
        image.rowBytes = std::size_t(image.width) * std::size_t(channels);
        image.pixels = allocatePixels(image.rowBytes, image.height);
        if (!image.pixels) throw std::bad_alloc();
        std::size_t bytes = image.rowBytes * std::size_t(image.height);
        // libwebp writes straight into the caller's buffer and returns null when the data is
        // damaged or the buffer is too small.
        std::uint8_t* done =
            image.hasAlpha
                ? WebPDecodeRGBAInto(file_.data(), file_.size(), image.pixels.get(), bytes, int(image.rowBytes))
                : WebPDecodeRGBInto(file_.data(), file_.size(), image.pixels.get(), bytes, int(image.rowBytes));
        if (done == nullptr) throw DecodeFailure("WebP data cannot be decoded");
        // The metadata is moved, not copied, so from here on it has to be read from the image.
        image.metadata = std::move(metadata_);
        // With no ICC chunk, pixelSpace keeps the value it was constructed with.
        if (!image.metadata.icc.empty()) {
            image.pixelSpace = color::ColorSpace::fromICC(image.metadata.icc.data(), image.metadata.icc.size());
        }
        image.orientation = imageproperty::exifOrientation(image.metadata.exif).value_or(1);
        image.properties = imageproperty::fromExif(image.metadata.exif);
        return image;
    }

private:
    std::filesystem::path path_;
    std::vector<std::uint8_t> file_;
    WebPBitstreamFeatures features_{};
    ImageMetadata metadata_;
};

}  // namespace

std::unique_ptr<ImageDecoder> makeWebpDecoder(const std::filesystem::path& path) {
    return std::make_unique<WebpDecoder>(path);
}

}  // namespace zr::engine
