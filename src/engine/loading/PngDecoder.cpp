// PNG through libpng directly: its errors come back as failures and its warnings go to the
// log (OpenImageIO's reader lets libpng print to standard error). Samples keep 8 or 16 bits;
// alpha is unassociated as PNG stores it.
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

#include "engine/loading/ImageDecoder.h"
#include "engine/loading/ImageProperties.h"
#include "engine/loading/SourceMetadata.h"

namespace zr::engine {
namespace {

// Reached from the C callback through libpng's error pointer. The message has a fixed size, so
// reporting an error allocates nothing.
struct ErrorState {
    std::jmp_buf jump;
    char message[256];
};

// libpng requires that its error handler never return. The jump lands in whichever of readInfo or
// readRows armed the buffer last, and a text over 255 characters is cut to fit.
void onError(png_structp png, png_const_charp text) {
    auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", text != nullptr ? text : "libpng error");
    std::longjmp(state->jump, 1);
}

void onWarning(png_structp, png_const_charp text) { logLibraryWarning("libpng", text != nullptr ? text : ""); }

// readHeader must run before decode: it opens the file and creates the libpng structs that decode
// uses. Decode runs once per object, as it reads the file to its end and moves the buffers out.
class PngDecoder final : public ImageDecoder {
public:
    explicit PngDecoder(const std::filesystem::path& path) : path_(path) {}

    // Also cleans up after a readHeader that threw halfway, so either handle may still be null.
    ~PngDecoder() override {
        if (png_ != nullptr) png_destroy_read_struct(&png_, &info_, nullptr);
        if (file_ != nullptr) std::fclose(file_);
    }

    ImageHeader readHeader() override {
        file_ = std::fopen(path_.c_str(), "rb");
        if (file_ == nullptr) throw DecodeFailure("cannot open");
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors_, onError, onWarning);
        if (png_ == nullptr) throw std::bad_alloc();
        info_ = png_create_info_struct(png_);
        if (info_ == nullptr) throw std::bad_alloc();
        readInfo();
        ImageHeader header;
        header.width = png_get_image_width(png_, info_);
        header.height = png_get_image_height(png_, info_);
        // exif_ was filled by readInfo just above; a file without an orientation counts as 1,
        // upright.
        header.orientation = imageproperty::exifOrientation(exif_).value_or(1);
        return header;
    }

    DecodedImage decode() override {
        DecodedImage image;
        image.width = int(png_get_image_width(png_, info_));
        image.height = int(png_get_image_height(png_, info_));
        int colourType = png_get_color_type(png_, info_);
        // The file's own depth, kept even when the samples are widened: a 4-bit grey image reports
        // 4 but is laid out as U8.
        image.depth = png_get_bit_depth(png_, info_);
        bool deep = image.depth == 16;
        // Palette images carry the colour bit too, so they count as RGB, which is what readRows
        // expands them to.
        bool gray = (colourType & PNG_COLOR_MASK_COLOR) == 0;
        // A tRNS chunk adds an alpha channel on expansion even where the colour type has none.
        image.hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png_, info_, PNG_INFO_tRNS) != 0;
        int channels = (gray ? 1 : 3) + (image.hasAlpha ? 1 : 0);
        image.layout = {deep ? imaging::SampleType::U16 : imaging::SampleType::U8,
                        gray ? (image.hasAlpha ? imaging::ChannelLayout::GrayAlpha : imaging::ChannelLayout::Gray)
                             : (image.hasAlpha ? imaging::ChannelLayout::RGBA : imaging::ChannelLayout::RGB)};
        // For example, 100 pixels of 16-bit RGBA take 100 * 4 * 2 = 800 bytes. readRows compares
        // this with libpng's own figure.
        image.rowBytes = std::size_t(image.width) * std::size_t(channels) * (deep ? 2 : 1);
        pixels_ = allocatePixels(image.rowBytes, image.height);
        if (!pixels_) throw std::bad_alloc();
        rows_.resize(std::size_t(image.height));
        for (int y = 0; y < image.height; ++y) rows_[std::size_t(y)] = pixels_.get() + std::size_t(y) * image.rowBytes;
        readRows(image.rowBytes);
        image.pixels = std::move(pixels_);

        image.colorModel = gray ? imageproperty::colorModelGray : imageproperty::colorModelRGB;
        image.metadata.icc = std::move(icc_);
        image.metadata.exif = std::move(exif_);
        if (!image.metadata.icc.empty()) {
            image.pixelSpace = color::ColorSpace::fromICC(image.metadata.icc.data(), image.metadata.icc.size());
        }
        // Read from the metadata, since exif_ has been moved from.
        image.orientation = imageproperty::exifOrientation(image.metadata.exif).value_or(1);
        readSourceMetadata(path_, image.metadata);
        image.properties = imageproperty::fromExif(image.metadata.exif);
        if (!software_.empty()) image.properties[imageproperty::pngDictionary][imageproperty::software] = software_;
        return image;
    }

private:
    // The guarded libpng calls: only members live across the longjmp.
    void readInfo() {
        // An error returns here a second time with a nonzero value. Throwing from this frame, not
        // from the callback, keeps the exception out of libpng's C frames.
        if (setjmp(errors_.jump)) throw DecodeFailure(errors_.message);
        png_init_io(png_, file_);
        png_read_info(png_, info_);
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 length = 0;
        if (png_get_iCCP(png_, info_, &name, &compression, &profile, &length) != 0 && profile != nullptr) {
            // The profile belongs to libpng's info struct, so it is copied.
            icc_.assign(profile, profile + length);
        }
        png_bytep exif = nullptr;
        png_uint_32 exifLength = 0;
        if (png_get_eXIf_1(png_, info_, &exifLength, &exif) != 0 && exif != nullptr)
            exif_.assign(exif, exif + exifLength);
        png_textp texts = nullptr;
        int count = 0;
        png_get_text(png_, info_, &texts, &count);
        for (int i = 0; i < count; ++i) {
            if (std::strcmp(texts[i].key, "Software") == 0 && texts[i].text != nullptr) software_ = texts[i].text;
        }
    }

    void readRows(std::size_t rowBytes) {
        // Armed anew, because the jump set in readInfo became invalid when that function returned.
        if (setjmp(errors_.jump)) throw DecodeFailure(errors_.message);
        png_set_expand(png_);  // palette to RGB, low-bit grey to 8 bits, tRNS to alpha
        if (std::endian::native == std::endian::little && png_get_bit_depth(png_, info_) == 16) png_set_swap(png_);
        png_set_interlace_handling(png_);
        // Must follow the transformations above: it makes the row size below describe the
        // converted rows.
        png_read_update_info(png_, info_);
        // The rows were allocated from decode's own arithmetic; a larger libpng row would write
        // past them.
        if (png_get_rowbytes(png_, info_) != rowBytes) {
            std::strcpy(errors_.message, "unexpected row size");
            std::longjmp(errors_.jump, 1);
        }
        // Runs all the interlace passes itself, which is why it needs every row pointer at once.
        png_read_image(png_, rows_.data());
        png_read_end(png_, nullptr);
    }

    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    ErrorState errors_{};
    std::vector<std::uint8_t> icc_;
    std::vector<std::uint8_t> exif_;
    std::string software_;
    // A member until the rows are read, so an error jump cannot skip its release.
    std::shared_ptr<std::uint8_t[]> pixels_;
    std::vector<png_bytep> rows_;
};

}  // namespace

std::unique_ptr<ImageDecoder> makePngDecoder(const std::filesystem::path& path) {
    return std::make_unique<PngDecoder>(path);
}

}  // namespace zr::engine
