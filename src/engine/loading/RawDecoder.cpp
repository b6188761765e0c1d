// Camera raw and DNG through LibRaw. The decode is 16 bits per sample in ProPhoto RGB (its
// gamma 1.8 curve, D50 white): wide enough that no camera colour is clipped, and a space the
// loaded photograph can name exactly. LibRaw's own messages go to the log, not stderr.
#include <algorithm>
#include <mutex>

#include <libraw/libraw.h>

#include "engine/loading/ImageDecoder.h"
#include "engine/loading/ImageProperties.h"
#include "engine/loading/SourceMetadata.h"

namespace zr::engine {
namespace {

void onDataError(void*, const char* file, const int offset) {
    std::string where = file != nullptr ? std::filesystem::path(file).filename().string() : std::string();
    logLibraryWarning("libraw", where + (offset < 0 ? ": unexpected end of file" : ": corrupted data at " +
                                                                                          std::to_string(offset)));
}

void onMemoryError(void*, const char* file, const char* where) {
    logLibraryWarning("libraw", std::string(file != nullptr ? file : "") + ": out of memory in " +
                                    (where != nullptr ? where : "?"));
}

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
        check(raw_->open_file(path_.c_str()));
        const libraw_image_sizes_t& sizes = raw_->imgdata.sizes;
        ImageHeader header;
        header.width = sizes.width;
        header.height = sizes.height;
        // LibRaw turns the image itself; the orientation here only sizes the result.
        header.orientation = sizes.flip == 3 ? 3 : sizes.flip == 5 ? 8 : sizes.flip == 6 ? 6 : 1;
        return header;
    }

    DecodedImage decode() override {
        libraw_output_params_t& params = raw_->imgdata.params;
        params.output_bps = 16;
        params.output_color = 4;  // ProPhoto RGB
        params.gamm[0] = 1 / 1.8;  // a pure 1.8 power, no linear toe
        params.gamm[1] = 0;
        params.use_camera_wb = 1;
        const libraw_image_sizes_t& sizes = raw_->imgdata.sizes;
        params.half_size = reduceToSide_ > 0 && std::max(sizes.width, sizes.height) / 2 >= reduceToSide_ ? 1 : 0;
        check(raw_->unpack());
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
    std::filesystem::path path_;
    int reduceToSide_;
    std::unique_ptr<LibRaw> raw_;
};

}  // namespace

std::unique_ptr<ImageDecoder> makeRawDecoder(const std::filesystem::path& path, int reduceToSide) {
    return std::make_unique<RawDecoder>(path, reduceToSide);
}

}  // namespace zr::engine
