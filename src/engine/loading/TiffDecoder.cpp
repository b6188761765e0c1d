// TIFF and BigTIFF through libtiff directly. OpenImageIO 2.4's TIFF reader allocates whole
// tiles a file claims and overruns its buffers on low-bit CMYK tiles; libtiff reads into
// buffers sized here, from a header checked first, with a cap on every allocation of its own
// and its messages sent to the log per handle.
//
// 8- and 16-bit integer and 16- and 32-bit float samples, in strips or tiles, interleaved or
// in planes, are read as stored (RGB, grey, CMYK through the file's profile); other layouts
// (1 to 4 bits, palettes, YCbCr, Lab) through libtiff's RGBA reader in 8 bits.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include <tiffio.h>

#include "engine/loading/ImageDecoder.h"
#include "engine/loading/ImageProperties.h"
#include "engine/loading/SourceMetadata.h"

namespace zr::engine {
namespace {

// Both libtiff handlers end here. `user` is the address of the decoder's failure_, given when the
// file was opened, so messages of two files open at once never mix. Text beyond 511 characters is
// cut by vsnprintf, and the module name may be null.
int onMessage(TIFF*, void* user, const char* module, const char* format, va_list arguments, bool error) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    auto* failed = static_cast<std::string*>(user);
    std::string line = (module != nullptr ? std::string(module) + ": " : std::string()) + text;
    logLibraryWarning("libtiff", line);
    // Just the first error is kept, since later ones are often consequences of it. A warning is
    // logged but never makes the decode fail.
    if (error && failed->empty()) *failed = line;
    return 1;  // handled: the process-wide handler (standard error) is not called
}

int onError(TIFF* tiff, void* user, const char* module, const char* format, va_list arguments) {
    return onMessage(tiff, user, module, format, arguments, true);
}

int onWarning(TIFF* tiff, void* user, const char* module, const char* format, va_list arguments) {
    return onMessage(tiff, user, module, format, arguments, false);
}

// How the stored samples are read.
enum class Route { direct, cmyk, rgba };

// Decodes one file through one libtiff handle. readHeader opens the handle, so it must come before
// decode, which works out the layout, checks block sizes and then takes one of three routes to the
// pixels. An error from libtiff may arrive through the handler while the call itself reports
// success, so failure_ is tested after the reads as well as the return values. The handlers hold
// the address of failure_, so the object must stay where it is while the handle is open.
class TiffDecoder final : public ImageDecoder {
public:
    explicit TiffDecoder(const std::filesystem::path& path) : path_(path) {}

    // The handle is closed in the destructor's body, while failure_ still exists, because closing
    // may itself report a message. It is null when readHeader was not called or failed to open the
    // file.
    ~TiffDecoder() override {
        if (tiff_ != nullptr) TIFFClose(tiff_);
    }

    ImageHeader readHeader() override {
        std::error_code error;
        // The size is needed before opening, because it sets the allocation cap below. The
        // error_code form keeps a missing file from raising a filesystem exception, so the caller
        // gets a DecodeFailure.
        const std::uintmax_t fileSize = std::filesystem::file_size(path_, error);
        if (error) throw DecodeFailure("cannot open");
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        if (options == nullptr) throw std::bad_alloc();
        TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &failure_);
        TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &failure_);
        // libtiff's own buffers hold compressed data (at most the file) or one strip or tile
        // (checked below against the image); nothing of its own needs more.
        const std::uint64_t cap = std::max<std::uint64_t>(std::uint64_t(fileSize) * 2, std::uint64_t(1) << 31);
        // The cap is twice the file size, but at least 2 GiB and at most 1 TiB. A 12 KB file gets
        // 2 GiB, and a 3 GiB file gets 6 GiB.
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(std::min<std::uint64_t>(cap, std::uint64_t(1) << 40)));
        tiff_ = TIFFOpenExt(path_.c_str(), "rm", options);  // "m": read, not memory-mapped
        // libtiff copies the handlers and the cap into the handle, so the options can go at once,
        // whether or not the open succeeded.
        TIFFOpenOptionsFree(options);
        if (tiff_ == nullptr) fail("not a readable TIFF");

        std::uint32_t width = 0, height = 0;
        if (!TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height)) {
            fail("no image size");
        }
        std::uint16_t orientation = 1;
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_ORIENTATION, &orientation);
        // Exif and TIFF define orientations 1 to 8. Any other value, such as 0 or 9, is read as 1,
        // which leaves the image unturned.
        orientation_ = orientation >= 1 && orientation <= 8 ? orientation : 1;
        ImageHeader header;
        header.width = width;
        header.height = height;
        header.orientation = orientation_;
        return header;
    }

    DecodedImage decode() override {
        DecodedImage image;
        // The layout comes first: checkBlocks and the three readers rely on the fields it sets,
        // and it may switch the JPEG codec to RGB output, which changes the sizes libtiff reports.
        readLayout();
        image.width = int(width_);
        image.height = int(height_);
        image.orientation = orientation_;
        checkBlocks();

        std::uint32_t iccLength = 0;
        void* icc = nullptr;
        if (TIFFGetField(tiff_, TIFFTAG_ICCPROFILE, &iccLength, &icc) && icc != nullptr && iccLength > 0) {
            const auto* bytes = static_cast<const std::uint8_t*>(icc);
            // The profile's memory belongs to libtiff and lasts as long as the handle, so the
            // bytes are copied into the image.
            image.metadata.icc.assign(bytes, bytes + iccLength);
            if (!iccProfileIsIntact(image.metadata.icc)) throw DecodeFailure("damaged ICC profile");
            // The readers below look at this space: each drops or replaces it when its colour
            // model does not suit the pixels they produce.
            image.pixelSpace = color::ColorSpace::fromICC(bytes, iccLength);
        }
        switch (route_) {
            case Route::direct:
                readDirect(image);
                break;
            case Route::cmyk:
                readCmyk(image);
                break;
            case Route::rgba:
                readRgba(image);
                break;
        }
        // Catches errors that reached the handler during a route whose calls all reported success.
        if (!failure_.empty()) throw DecodeFailure(failure_);

        // Depth, float flag and colour model describe the file, not the buffer: a 1-bit scan
        // reports depth 1 although its pixels come out in 8 bits, and a CMYK file reports CMYK
        // although its pixels are sRGB.
        image.depth = bits_;
        image.isFloat = sampleFormat_ == SAMPLEFORMAT_IEEEFP;
        image.colorModel = photometric_ == PHOTOMETRIC_SEPARATED ? imageproperty::colorModelCMYK
                           : photometric_ == PHOTOMETRIC_CIELAB || photometric_ == PHOTOMETRIC_ICCLAB ||
                                   photometric_ == PHOTOMETRIC_ITULAB
                               ? imageproperty::colorModelLab
                           : photometric_ <= PHOTOMETRIC_MINISBLACK ? imageproperty::colorModelGray
                                                                    : imageproperty::colorModelRGB;
        // The properties are derived from the Exif block, so this call has to come before
        // fromExif.
        readSourceMetadata(path_, image.metadata);
        image.properties = imageproperty::fromExif(image.metadata.exif);
        return image;
    }

private:
    // libtiff's own first error says more than the general reason given by the caller, so it takes
    // precedence when there is one.
    [[noreturn]] void fail(const std::string& why) { throw DecodeFailure(failure_.empty() ? why : failure_); }

    // Reads the tags that describe the samples and chooses the route. The defaulted getter
    // supplies the standard's value for an absent tag, for example 1 sample of 1 bit.
    void readLayout() {
        TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width_);
        TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height_);
        // The image stores its size as int, so larger values are refused before the casts in
        // decode. The loops over rows also rely on this limit.
        if (width_ < 1 || height_ < 1 || width_ > std::uint32_t(std::numeric_limits<int>::max()) ||
            height_ > std::uint32_t(std::numeric_limits<int>::max())) {
            fail("no image size");
        }
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &samples_);
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bits_);
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLEFORMAT, &sampleFormat_);
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_PLANARCONFIG, &planar_);
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_COMPRESSION, &compression_);
        if (!TIFFGetField(tiff_, TIFFTAG_PHOTOMETRIC, &photometric_)) {
            // The photometric tag has no default in libtiff. Without it, three or more samples are
            // taken as RGB and fewer as grey with black at zero.
            photometric_ = samples_ >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
        }
        // Real files carry a handful of extra samples at most.
        if (samples_ < 1 || samples_ > 64) fail("unsupported number of samples");
        std::uint16_t extraCount = 0;
        std::uint16_t* extraKinds = nullptr;
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
        // Just the first extra sample can become alpha, so the kinds of the others are not kept.
        // The array belongs to libtiff.
        if (extraCount > 0 && extraKinds != nullptr) firstExtra_ = extraKinds[0];

        // JPEG-compressed YCbCr comes out of libjpeg as RGB.
        if (photometric_ == PHOTOMETRIC_YCBCR && compression_ == COMPRESSION_JPEG) {
            // This sets a mode of the codec on the open handle and does not touch the file. From
            // here on the image counts as RGB, so 8-bit samples qualify for the direct route.
            TIFFSetField(tiff_, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            photometric_ = PHOTOMETRIC_RGB;
        }
        const bool wholeBytes = (bits_ == 8 || bits_ == 16) && sampleFormat_ == SAMPLEFORMAT_UINT;
        const bool floats = (bits_ == 16 || bits_ == 32) && sampleFormat_ == SAMPLEFORMAT_IEEEFP;
        std::uint16_t inkSet = INKSET_CMYK;
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_INKSET, &inkSet);
        // MINISWHITE is 0 and MINISBLACK is 1, so the comparison covers both kinds of grey. Zero
        // colours means that the direct route is not possible.
        colours_ = photometric_ == PHOTOMETRIC_RGB ? 3 : photometric_ <= PHOTOMETRIC_MINISBLACK ? 1 : 0;
        if (colours_ > 0 && samples_ >= colours_ && (wholeBytes || floats)) {
            route_ = Route::direct;
        } else if (photometric_ == PHOTOMETRIC_SEPARATED && inkSet == INKSET_CMYK && samples_ >= 4 && wholeBytes) {
            colours_ = 4;
            route_ = Route::cmyk;
        } else {
            char why[1024] = {};
            // libtiff says beforehand whether its RGBA reader can handle the layout, and puts the
            // reason in `why` if not.
            if (!TIFFRGBAImageOK(tiff_, why)) fail(std::string("unsupported layout: ") + why);
            route_ = Route::rgba;
        }
        // A sample after the colour is alpha; files that leave its kind unspecified mean
        // unassociated alpha as often as not, so it is taken as unassociated.
        alpha_ = samples_ > colours_ && route_ != Route::rgba;
    }

    // Strips and tiles a file claims far beyond its image are refused before libtiff sizes
    // a buffer for them (OpenImageIO 2.4 allocated gigabytes for such a tile of a 12 KB file).
    void checkBlocks() {
        // Samples of fewer than 8 bits count as a whole byte here, so the estimate errs on the
        // large side. The products are in double because the claimed sizes could overflow 64-bit
        // integers.
        const double pixelBytes = double(samples_) * std::max(1, bits_ / 8);
        // A block may hold four times the image, or 64 MiB if that is more, since small images
        // often sit in one larger tile. For 100 by 100 RGB in 8 bits the floor applies: a 4096 by
        // 4096 tile (about 50 million bytes) passes and an 8192 by 8192 one (about 201 million)
        // does not.
        const double limit = std::max(4 * double(width_) * double(height_) * pixelBytes, 64.0 * 1024 * 1024);
        if (TIFFIsTiled(tiff_)) {
            std::uint32_t tileWidth = 0, tileHeight = 0;
            TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &tileWidth);
            TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &tileHeight);
            // Zero sizes are refused too: the tile loops step by these values and would never end.
            if (tileWidth < 1 || tileHeight < 1 || double(tileWidth) * double(tileHeight) * pixelBytes > limit) {
                fail("tiles larger than the image");
            }
        }
        // Applies to strips and tiles alike. With 100 RGB pixels of 8 bits, a row may claim up to
        // 300 * 8 + 64 = 2464 bytes.
        if (double(TIFFScanlineSize64(tiff_)) > double(width_) * pixelBytes * 8 + 64) fail("implausible row size");
    }

    std::size_t sampleBytes() const { return bits_ / 8; }

    // Every stored sample of every pixel, interleaved, rows top to bottom as stored.
    std::shared_ptr<std::uint8_t[]> readStored(std::size_t& rowBytes) {
        const std::size_t bytes = sampleBytes();
        const std::size_t pixelBytes = bytes * samples_;
        rowBytes = std::size_t(width_) * pixelBytes;
        auto pixels = allocatePixels(rowBytes, int(height_));
        if (!pixels) throw std::bad_alloc();
        // Separate planes store one sample per pixel in each block. For planar 8-bit RGB a stored
        // pixel is 1 byte and an output pixel 3, and the planes are read one after another into
        // the same buffer.
        const int planes = planar_ == PLANARCONFIG_SEPARATE ? samples_ : 1;
        const std::size_t storedPixelBytes = planes > 1 ? bytes : pixelBytes;

        // Copies `rows` rows of `columns` stored pixels (of one plane, or all samples) to (x, y).
        auto place = [&](const std::uint8_t* from, std::size_t fromRowBytes, std::uint32_t x, std::uint32_t y,
                         std::uint32_t columns, std::uint32_t rows, int plane) {
            for (std::uint32_t r = 0; r < rows; ++r) {
                const std::uint8_t* source = from + std::size_t(r) * fromRowBytes;
                // The offset is computed in size_t, because a row number times the row size can
                // exceed 32 bits.
                std::uint8_t* target = pixels.get() + std::size_t(y + r) * rowBytes + std::size_t(x) * pixelBytes;
                // Interleaved samples already have the output's order, so a whole row is copied at
                // once.
                if (planes == 1) {
                    std::memcpy(target, source, std::size_t(columns) * pixelBytes);
                    continue;
                }
                for (std::uint32_t c = 0; c < columns; ++c) {
                    // Puts the plane's sample in its slot of the pixel: in 16-bit planar RGB,
                    // plane 2 of pixel 10 goes to byte 10 * 6 + 2 * 2 = 64 of the row.
                    std::memcpy(target + std::size_t(c) * pixelBytes + std::size_t(plane) * bytes, source + c * bytes,
                                bytes);
                }
            }
        };

        if (TIFFIsTiled(tiff_)) {
            std::uint32_t tileWidth = 0, tileHeight = 0;
            TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &tileWidth);
            TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &tileHeight);
            const std::size_t tileRowBytes = std::size_t(tileWidth) * storedPixelBytes;
            const std::size_t tileBytes = tileRowBytes * tileHeight;
            // The buffer and the row steps come from the tags, while libtiff writes by its own
            // idea of the tile. Both must agree exactly before anything is read.
            if (std::uint64_t(TIFFTileSize64(tiff_)) != tileBytes) fail("unexpected tile size");
            std::vector<std::uint8_t> tile(tileBytes);
            for (int plane = 0; plane < planes; ++plane) {
                for (std::uint32_t y = 0; y < height_; y += tileHeight) {
                    for (std::uint32_t x = 0; x < width_; x += tileWidth) {
                        ttile_t index = TIFFComputeTile(tiff_, x, y, 0, std::uint16_t(plane));
                        if (TIFFReadEncodedTile(tiff_, index, tile.data(), tmsize_t(tileBytes)) < 0)
                            fail("unreadable tile");
                        // Tiles at the right and bottom edges are stored whole but reach past the
                        // image, so just the part inside is copied. With a width of 100 and tiles
                        // of 64, the second tile gives 36 columns.
                        place(tile.data(), tileRowBytes, x, y, std::min(tileWidth, width_ - x),
                              std::min(tileHeight, height_ - y), plane);
                    }
                }
            }
        } else {
            std::uint32_t rowsPerStrip = height_;
            TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
            // An absent tag gives the largest 32-bit number, meaning one strip for the whole
            // image. Clamping to the height keeps the strip buffer no larger than the image needs,
            // and keeps `y += rowsPerStrip` from wrapping round.
            rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, height_);
            const std::size_t stripRowBytes = std::size_t(width_) * storedPixelBytes;
            if (std::uint64_t(TIFFScanlineSize64(tiff_)) != stripRowBytes) fail("unexpected row size");
            std::vector<std::uint8_t> strip(stripRowBytes * rowsPerStrip);
            for (int plane = 0; plane < planes; ++plane) {
                for (std::uint32_t y = 0; y < height_; y += rowsPerStrip) {
                    // The last strip may be shorter: 10 rows in strips of 4 are read as 4, 4 and
                    // 2.
                    const std::uint32_t rows = std::min(rowsPerStrip, height_ - y);
                    const tmsize_t wanted = tmsize_t(stripRowBytes * rows);
                    tstrip_t index = TIFFComputeStrip(tiff_, y, std::uint16_t(plane));
                    // A strip cut short is a damaged file, not rows of black.
                    if (TIFFReadEncodedStrip(tiff_, index, strip.data(), wanted) != wanted) fail("unreadable strip");
                    place(strip.data(), stripRowBytes, 0, y, width_, rows, plane);
                }
            }
        }
        // An error may have been reported although the read calls returned normally. Pixels from
        // such a read are not handed on.
        if (!failure_.empty()) throw DecodeFailure(failure_);
        return pixels;
    }

    // Keeps the stored sample type and the colour samples, plus one alpha if there is a further
    // sample. The buffer from readStored becomes the image's own.
    void readDirect(DecodedImage& image) {
        std::size_t storedRowBytes = 0;
        auto stored = readStored(storedRowBytes);
        const std::size_t bytes = sampleBytes();
        const int channels = colours_ + (alpha_ ? 1 : 0);
        image.layout.sample = sampleFormat_ == SAMPLEFORMAT_IEEEFP
                                  ? (bits_ == 16 ? imaging::SampleType::F16 : imaging::SampleType::F32)
                              : bits_ == 16 ? imaging::SampleType::U16
                                            : imaging::SampleType::U8;
        image.layout.channels = colours_ == 3
                                    ? (alpha_ ? imaging::ChannelLayout::RGBA : imaging::ChannelLayout::RGB)
                                    : (alpha_ ? imaging::ChannelLayout::GrayAlpha : imaging::ChannelLayout::Gray);
        image.hasAlpha = alpha_;
        // Only a file that declares its alpha associated counts as premultiplied. An unspecified
        // kind leaves the flag false.
        image.alphaPremultiplied = alpha_ && firstExtra_ == EXTRASAMPLE_ASSOCALPHA;
        image.rowBytes = std::size_t(width_) * std::size_t(channels) * bytes;
        // With no surplus samples the stored rows already have the output's layout, and the buffer
        // is taken over uncopied.
        if (std::size_t(channels) == samples_) {
            image.pixels = std::move(stored);
        } else {
            // Further extra samples are dropped: compacted in place, row by row.
            std::uint8_t* data = stored.get();
            // With 5 samples of 8 bits and alpha, pixels shrink from 5 bytes to 4, so pixel 1
            // moves from byte 5 to byte 4. The target never runs ahead of the source, so going
            // forwards overwrites no pixel still to be read. The two can overlap, hence memmove.
            const std::size_t pixelIn = bytes * samples_, pixelOut = bytes * std::size_t(channels);
            for (std::uint32_t y = 0; y < height_; ++y) {
                const std::uint8_t* from = data + std::size_t(y) * storedRowBytes;
                std::uint8_t* to = data + std::size_t(y) * image.rowBytes;
                for (std::uint32_t x = 0; x < width_; ++x)
                    std::memmove(to + x * pixelOut, from + x * pixelIn, pixelOut);
            }
            image.pixels = std::move(stored);
        }
        // Must follow the compaction, since the inversion walks the pixels by the final layout and
        // row size.
        if (photometric_ == PHOTOMETRIC_MINISWHITE) invertGrey(image);
        // The samples here are RGB or grey, so a profile of another model, such as CMYK, cannot
        // describe them and is dropped.
        if (image.pixelSpace && image.pixelSpace->model() != color::ColorModel::rgb &&
            image.pixelSpace->model() != color::ColorModel::gray) {
            image.pixelSpace = nullptr;
        }
    }

    // White is zero: turned round so that zero is black.
    void invertGrey(DecodedImage& image) const {
        // The step spans the alpha sample where there is one, but only the first sample of each
        // pixel is changed. An 8-bit 200 becomes 55, and a float 0.25 becomes 0.75.
        const std::size_t step = imaging::bytesPerPixel(image.layout);
        for (std::uint32_t y = 0; y < height_; ++y) {
            std::uint8_t* row = image.pixels.get() + std::size_t(y) * image.rowBytes;
            for (std::uint32_t x = 0; x < width_; ++x) {
                std::uint8_t* p = row + x * step;
                switch (image.layout.sample) {
                    case imaging::SampleType::U8:
                        p[0] = std::uint8_t(255 - p[0]);
                        break;
                    case imaging::SampleType::U16: {
                        std::uint16_t v;
                        // Copied through a variable, since the byte buffer is not accessed as
                        // 16-bit objects.
                        std::memcpy(&v, p, 2);
                        v = std::uint16_t(65535 - v);
                        std::memcpy(p, &v, 2);
                        break;
                    }
                    case imaging::SampleType::F32: {
                        float v;
                        std::memcpy(&v, p, 4);
                        v = 1.0f - v;
                        std::memcpy(p, &v, 4);
                        break;
                    }
                    // Reached by 16-bit float samples, for which there is no inversion here.
                    default:
                        throw DecodeFailure("unsupported white-is-zero samples");
                }
            }
        }
    }

    // CMYK ink amounts through the file's CMYK profile (or the plain complement) to sRGB.
    void readCmyk(DecodedImage& image) {
        std::size_t storedRowBytes = 0;
        auto stored = readStored(storedRowBytes);
        const std::size_t bytes = sampleBytes();
        const std::size_t pixels = std::size_t(width_) * height_;
        // The conversion takes tightly packed 8-bit CMYK, so the ink is gathered in one array and
        // the alpha, which does not go through the profile, in another.
        std::vector<std::uint8_t> cmyk(pixels * 4);
        std::vector<std::uint8_t> alpha(alpha_ ? pixels : 0);
        for (std::uint32_t y = 0; y < height_; ++y) {
            const std::uint8_t* row = stored.get() + std::size_t(y) * storedRowBytes;
            for (std::uint32_t x = 0; x < width_; ++x) {
                const std::uint8_t* p = row + std::size_t(x) * bytes * samples_;
                const std::size_t i = std::size_t(y) * width_ + x;
                // 16-bit ink goes to the 8 bits the conversion takes: the high byte.
                for (int c = 0; c < 4; ++c) cmyk[i * 4 + c] = bytes == 2 ? sample16High(p + 2 * c) : p[c];
                // The fifth sample is the alpha: byte 8 of a 16-bit pixel, byte 4 of an 8-bit one.
                // Further samples are ignored.
                if (alpha_) alpha[i] = bytes == 2 ? sample16High(p + 8) : p[4];
            }
        }
        // Frees the stored samples before the output is allocated, to lower the peak memory use.
        stored.reset();
        const int channels = alpha_ ? 4 : 3;
        image.rowBytes = std::size_t(width_) * std::size_t(channels);
        auto rgb = allocatePixels(std::size_t(width_) * 3, int(height_));
        if (!rgb) throw std::bad_alloc();
        // A borrowed pointer into image.pixelSpace, so that space may not be replaced until the
        // conversion is done. A profile of another model counts as none.
        const color::ColorSpace* profile =
            image.pixelSpace && image.pixelSpace->model() == color::ColorModel::cmyk ? image.pixelSpace.get() : nullptr;
        color::convertCMYKToSRGB(profile, cmyk.data(), false, rgb.get(), pixels);
        if (alpha_) {
            // The conversion writes 3 bytes per pixel, so alpha needs a second buffer, where
            // colour and alpha are woven together.
            auto rgba = allocatePixels(image.rowBytes, int(height_));
            if (!rgba) throw std::bad_alloc();
            for (std::size_t i = 0; i < pixels; ++i) {
                std::memcpy(rgba.get() + i * 4, rgb.get() + i * 3, 3);
                rgba[i * 4 + 3] = alpha[i];
            }
            rgb = std::move(rgba);
        }
        image.pixels = std::move(rgb);
        image.layout = {imaging::SampleType::U8, alpha_ ? imaging::ChannelLayout::RGBA : imaging::ChannelLayout::RGB};
        image.hasAlpha = alpha_;
        image.alphaPremultiplied = alpha_ && firstExtra_ == EXTRASAMPLE_ASSOCALPHA;
        // The pixels are now sRGB, so the CMYK space must not stay attached to them. The raw
        // profile in the metadata is left as it was.
        image.pixelSpace = color::ColorSpace::sRGB();
    }

    // libtiff delivers 16-bit samples in the machine's byte order, so the shift finds the high
    // byte on either kind of machine: 0x12FF gives 0x12. The value is cut, not rounded.
    static std::uint8_t sample16High(const std::uint8_t* p) {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return std::uint8_t(v >> 8);
    }

    // libtiff's RGBA reader: 8-bit RGBA, alpha associated, rows in stored order.
    void readRgba(DecodedImage& image) {
        char why[1024] = {};
        TIFFRGBAImage reader;
        // The 1 asks libtiff to stop at the first read error instead of going on with the rest of
        // the image.
        if (!TIFFRGBAImageBegin(&reader, tiff_, 1, why)) fail(std::string("unsupported layout: ") + why);
        // Asking for the stored orientation leaves the rows as stored; it is applied later.
        reader.req_orientation = reader.orientation;
        const bool alpha = reader.alpha != 0;
        auto rgba = allocatePixels(std::size_t(width_) * 4, int(height_));
        if (!rgba) {
            // The reader holds memory of its own that no destructor frees, so it is ended on this
            // path before the throw.
            TIFFRGBAImageEnd(&reader);
            throw std::bad_alloc();
        }
        // The raster holds one 32-bit word per pixel, which is why 4 bytes are allocated even when
        // the alpha is dropped afterwards.
        const int ok = TIFFRGBAImageGet(&reader, reinterpret_cast<std::uint32_t*>(rgba.get()), width_, height_);
        TIFFRGBAImageEnd(&reader);
        if (!ok || !failure_.empty()) fail("unreadable image data");
        const std::size_t pixels = std::size_t(width_) * height_;
        // Packed as A B G R from the high byte: R G B A in memory on little-endian machines.
        for (std::size_t i = 0; i < pixels; ++i) {
            // The word is read out before its place is written, so the repacking can run in the
            // same buffer. Without alpha, pixel 5 is read from bytes 20 to 23 and written to bytes
            // 15 to 17, behind everything still to be read.
            std::uint32_t v;
            std::memcpy(&v, rgba.get() + i * 4, 4);
            const std::uint8_t p[4] = {std::uint8_t(TIFFGetR(v)), std::uint8_t(TIFFGetG(v)), std::uint8_t(TIFFGetB(v)),
                                       std::uint8_t(TIFFGetA(v))};
            std::memcpy(rgba.get() + i * (alpha ? 4 : 3), p, alpha ? 4 : 3);
        }
        image.layout = {imaging::SampleType::U8, alpha ? imaging::ChannelLayout::RGBA : imaging::ChannelLayout::RGB};
        // Without alpha the rows are packed at 3 bytes per pixel, and the end of the buffer stays
        // unused.
        image.rowBytes = std::size_t(width_) * (alpha ? 4 : 3);
        image.pixels = std::move(rgba);
        image.hasAlpha = alpha;
        image.alphaPremultiplied = alpha;
        // The reader has turned grey, palette, YCbCr and Lab into RGB; a profile for them no
        // longer applies.
        if (image.pixelSpace && image.pixelSpace->model() != color::ColorModel::rgb) image.pixelSpace = nullptr;
        // The Lab values have been converted, so even a profile with an RGB model is not applied
        // to the result.
        if (photometric_ == PHOTOMETRIC_CIELAB || photometric_ == PHOTOMETRIC_ICCLAB) image.pixelSpace = nullptr;
    }

    std::filesystem::path path_;
    TIFF* tiff_ = nullptr;
    std::string failure_;  // the first error libtiff reported
    std::uint32_t width_ = 0, height_ = 0;
    // The values in force until readLayout has read the tags; the getters leave a variable alone
    // when they find nothing.
    std::uint16_t samples_ = 1, bits_ = 1, sampleFormat_ = SAMPLEFORMAT_UINT, planar_ = PLANARCONFIG_CONTIG;
    std::uint16_t photometric_ = PHOTOMETRIC_MINISBLACK, compression_ = COMPRESSION_NONE;
    std::uint16_t firstExtra_ = EXTRASAMPLE_UNSPECIFIED;
    int orientation_ = 1;
    // Colour samples per pixel, without alpha: 1, 3 or 4 on the direct and CMYK routes.
    int colours_ = 0;
    // Set for the direct and CMYK routes only; the RGBA reader decides about alpha for itself.
    bool alpha_ = false;
    Route route_ = Route::direct;
};

}  // namespace

// Does not touch the file: opening it, and any failure to do so, waits for readHeader.
std::unique_ptr<ImageDecoder> makeTiffDecoder(const std::filesystem::path& path) {
    return std::make_unique<TiffDecoder>(path);
}

}  // namespace zr::engine
