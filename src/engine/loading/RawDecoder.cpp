// Camera raw and DNG through LibRaw. The decode is 16 bits per sample in ProPhoto RGB (its
// gamma 1.8 curve, D50 white): wide enough that no camera colour is clipped, and a space the
// loaded photograph can name exactly. LibRaw's own messages go to the log, not stderr.
#include <algorithm>
#include <mutex>

#include <libraw/libraw.h>

#include "engine/loading/ImageDecoder.h"
#include "engine/loading/ImageProperties.h"
#include "engine/loading/LoadedImage.h"
#include "engine/loading/SourceMetadata.h"

namespace zr::engine {
namespace {

void onDataError(void*, const char* file, const int offset) {
    std::string where = file != nullptr ? std::filesystem::path(file).filename().string() : std::string();
    logLibraryWarning(
        "libraw", where + (offset < 0 ? ": unexpected end of file" : ": corrupted data at " + std::to_string(offset)));
}

void onMemoryError(void*, const char* file, const char* where) {
    logLibraryWarning(
        "libraw", std::string(file != nullptr ? file : "") + ": out of memory in " + (where != nullptr ? where : "?"));
}

// The file as LibRaw reads it, counting the bytes it takes: a decode that took next to nothing
// found no sensor data, whatever its frame holds.
class CountingFileStream final : public LibRaw_file_datastream {
public:
    explicit CountingFileStream(const char* path) : LibRaw_file_datastream(path) {}
    int read(void* ptr, size_t size, size_t count) override {
        const int got = LibRaw_file_datastream::read(ptr, size, count);
        if (got > 0) bytes += std::uint64_t(got) * size;
        return got;
    }
    int get_char() override {
        const int c = LibRaw_file_datastream::get_char();
        if (c >= 0) ++bytes;
        return c;
    }
    std::uint64_t bytes = 0;
};

void check(int code) {
    if (code != LIBRAW_SUCCESS) throw DecodeFailure(libraw_strerror(code));
}

class RawDecoder final : public ImageDecoder {
public:
    RawDecoder(const std::filesystem::path& path, int reduceToSide) : path_(path), reduceToSide_(reduceToSide) {
        // LibRaw's constructor is not thread-safe.
        static std::mutex constructing;
        std::lock_guard guard(constructing);
        raw_ = std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_DATAERR_CALLBACK | LIBRAW_OPIONS_NO_MEMERR_CALLBACK);
        raw_->set_dataerror_handler(onDataError, nullptr);
        raw_->set_memerror_handler(onMemoryError, nullptr);
    }

    ImageHeader readHeader() override {
        stream_ = std::make_unique<CountingFileStream>(path_.c_str());
        if (!stream_->valid()) throw DecodeFailure("cannot open");
        check(raw_->open_datastream(stream_.get()));
        const libraw_image_sizes_t& sizes = raw_->imgdata.sizes;
        ImageHeader header;
        header.width = sizes.width;
        header.height = sizes.height;
        // The sensor data LibRaw allocates is sized by the raw frame, a little larger than the
        // image: a frame far over the pixel limit is reported as the size that is refused.
        const double frame = double(sizes.raw_width) * double(sizes.raw_height);
        if (frame > 1.25 * double(LoadedImage::maximumPixels)) {
            header.width = sizes.raw_width;
            header.height = sizes.raw_height;
        }
        // LibRaw turns the image itself; the orientation here only sizes the result.
        header.orientation = sizes.flip == 3 ? 3 : sizes.flip == 5 ? 8 : sizes.flip == 6 ? 6 : 1;
        return header;
    }

    DecodedImage decode() override {
        libraw_output_params_t& params = raw_->imgdata.params;
        params.output_bps = 16;
        params.output_color = 4;   // ProPhoto RGB
        params.gamm[0] = 1 / 1.8;  // a pure 1.8 power, no linear toe
        params.gamm[1] = 0;
        params.use_camera_wb = 1;
        const libraw_image_sizes_t& sizes = raw_->imgdata.sizes;
        params.half_size = reduceToSide_ > 0 && std::max(sizes.width, sizes.height) / 2 >= reduceToSide_ ? 1 : 0;
        const std::uint64_t before = stream_->bytes;
        check(raw_->unpack());
        // Sensor data that is missing or does not decode leaves LibRaw's frame unfilled (black,
        // or whatever the memory held) without an error: that is no photograph. Even a black
        // frame takes more than a bit per 1024 pixels in every raw coding.
        const std::uint64_t frame = std::uint64_t(sizes.raw_width) * sizes.raw_height;
        if (stream_->bytes - before < std::max<std::uint64_t>(64, frame / 1024) || !holdsSensorData()) {
            throw DecodeFailure("no sensor data");
        }
        check(raw_->dcraw_process());
        int error = LIBRAW_SUCCESS;
        libraw_processed_image_t* processed = raw_->dcraw_make_mem_image(&error);
        if (processed == nullptr) check(error == LIBRAW_SUCCESS ? LIBRAW_UNSPECIFIED_ERROR : error);
        // The processed image is handed over as it is; LibRaw frees it with the last reference.
        std::shared_ptr<std::uint8_t[]> pixels(processed->data,
                                               [processed](std::uint8_t*) { LibRaw::dcraw_clear_mem(processed); });
        if (processed->type != LIBRAW_IMAGE_BITMAP || processed->colors != 3 || processed->bits != 16 ||
            processed->width < 1 || processed->height < 1) {
            throw DecodeFailure("unexpected raw output");
        }
        raw_->recycle();

        DecodedImage image;
        image.width = processed->width;
        image.height = processed->height;
        image.layout = {imaging::SampleType::U16, imaging::ChannelLayout::RGB};
        image.rowBytes = std::size_t(image.width) * 6;
        image.pixels = std::move(pixels);
        image.pixelSpace = color::ColorSpace::proPhotoRGB();
        image.depth = 16;
        readSourceMetadata(path_, image.metadata);
        image.properties = imageproperty::fromExif(image.metadata.exif);
        return image;
    }

private:
    bool holdsSensorData() const {
        const libraw_rawdata_t& data = raw_->imgdata.rawdata;
        const libraw_image_sizes_t& sizes = raw_->imgdata.sizes;
        const void* frame = data.raw_image != nullptr      ? static_cast<const void*>(data.raw_image)
                            : data.color4_image != nullptr ? static_cast<const void*>(data.color4_image)
                            : data.color3_image != nullptr ? static_cast<const void*>(data.color3_image)
                            : data.float_image != nullptr  ? static_cast<const void*>(data.float_image)
                            : data.float3_image != nullptr ? static_cast<const void*>(data.float3_image)
                                                           : static_cast<const void*>(data.float4_image);
        if (frame == nullptr || sizes.raw_pitch == 0) return false;
        const auto* bytes = static_cast<const std::uint8_t*>(frame);
        const std::size_t length = std::size_t(sizes.raw_pitch) * sizes.raw_height;
        return std::any_of(bytes, bytes + length, [](std::uint8_t b) { return b != 0; });
    }

    std::filesystem::path path_;
    int reduceToSide_;
    std::unique_ptr<CountingFileStream> stream_;  // outlives raw_, which reads it
    std::unique_ptr<LibRaw> raw_;
};

}  // namespace

std::unique_ptr<ImageDecoder> makeRawDecoder(const std::filesystem::path& path, int reduceToSide) {
    return std::make_unique<RawDecoder>(path, reduceToSide);
}

}  // namespace zr::engine
