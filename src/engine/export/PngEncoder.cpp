// PNG through libpng into the sink: errors unwind back to us, warnings go to the engine log.
// The metadata as Exiv2 and the programs before it write it: Exif and IPTC as the texts
// "Raw profile type exif" and "Raw profile type iptc", XMP in the iTXt "XML:com.adobe.xmp",
// the mark as the Software text.
#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include <png.h>

#include "engine/EngineLog.h"
#include "engine/export/ImageEncoder.h"

namespace zr::engine {
namespace {

// Shared between encodePng, encode and the libpng callbacks: libpng hands back its address as both
// error pointer and write pointer. It has to outlive the png struct, and jump is usable only while
// encode, which fills it, is still running.
struct PngState {
    std::jmp_buf jump{};
    char message[256] = {};
    platform::FileSink* sink = nullptr;
};

void onError(png_structp png, png_const_charp text) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    // The text is copied into the state before the jump, because encodePng reads it after the png
    // struct has been destroyed. A text longer than 255 characters is cut.
    std::snprintf(state->message, sizeof state->message, "%s", text != nullptr ? text : "libpng error");
    // libpng requires that an error handler does not return. The jump lands at the setjmp in
    // encode, which then returns false.
    std::longjmp(state->jump, 1);
}

void onWarning(png_structp, png_const_charp text) {
    logLine(std::string("libpng warning: ") + (text != nullptr ? text : ""));
}

void onWrite(png_structp png, png_bytep data, png_size_t size) {
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    // A refused write becomes a libpng error, so it leaves through onError and the jump like the
    // others. encodePng then prefers the sink's own error over this text.
    if (!state->sink->tryWrite(data, size)) png_error(png, "write failed");
}

// Given explicitly because libpng replaces a null flush function with its default, which would
// treat the write pointer as a stdio FILE.
void onFlush(png_structp) {}

// ImageMagick's raw profile text, which Exiv2 and other readers take: the type, the length
// and the bytes in hexadecimal, 36 to a line.
std::string rawProfileText(const char* type, const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    char length[32];
    // The length counts raw bytes, not hexadecimal digits, and is padded to eight places: 106
    // bytes give five spaces and 106.
    std::snprintf(length, sizeof length, "%8zu", bytes.size());
    std::string text = std::string("\n") + type + "\n" + length;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // True at i = 0 as well, which ends the length's line. 40 bytes thus give one line of 72
        // digits and one of 8.
        if (i % 36 == 0) text += '\n';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    text += '\n';
    return text;
}

// Everything encode needs that has a destructor lives here, in the caller's frame, so a longjmp
// out of libpng skips no destructor. The entries in texts point into exifText, iptcText and
// strings local to encodePng, so none of these may change or move before encode returns.
struct PngContent {
    const RenderedImage* image = nullptr;
    int channels = 3;
    std::vector<std::uint8_t> icc;
    const OutputMetadata* metadata = nullptr;
    bool tagged = false;
    std::string exifText;
    std::string iptcText;
    std::vector<png_text> texts;
    std::vector<std::uint8_t> rows;
    int band = 1;
};

// The whole encoding with only plain data alive across the jump.
bool encode(PngState& state, png_structp png, png_infop info, PngContent& content) {
    // Returns 0 when the jump is set and 1 when onError comes back through it. The png struct is
    // left for encodePng to destroy.
    if (setjmp(state.jump)) return false;
    const RenderedImage& image = *content.image;
    png_set_write_fn(png, &state, onWrite, onFlush);
    // zlib level 3: a 24-megapixel photograph 4 times faster than the default 6, 3 % larger.
    png_set_compression_level(png, 3);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height),
                 image.bitsPerComponent, content.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The profile and the texts must be set before png_write_info, which writes them ahead of the
    // pixels.
    if (!content.icc.empty()) {
        png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE, content.icc.data(),
                     static_cast<png_uint_32>(content.icc.size()));
    }
    if (!content.texts.empty()) png_set_text(png, info, content.texts.data(), static_cast<int>(content.texts.size()));
    png_write_info(png, info);
    // PNG stores 16-bit samples big-endian. The swap has to follow png_write_info, since
    // png_set_swap looks at the bit depth that writing the header records.
    if (image.bitsPerComponent == 16 && std::endian::native == std::endian::little) png_set_swap(png);
    const std::size_t rowBytes =
        static_cast<std::size_t>(image.width) * content.channels * (image.bitsPerComponent / 8);
    for (int y = 0; y < image.height; y += content.band) {
        // The last band may be shorter: 1000 rows in bands of 43 end with 11 rows from row 989.
        int count = std::min(content.band, image.height - y);
        fileRows(image, y, count, content.channels, content.rows.data());
        for (int i = 0; i < count; ++i)
            png_write_row(png, content.rows.data() + rowBytes * static_cast<std::size_t>(i));
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

void encodePng(const RenderedImage& image, platform::FileSink& sink, const EncodeRequest& request) {
    PngContent content;
    content.image = &image;
    // Both kinds of alpha give four channels; an opaque image drops its fourth sample and is
    // written as RGB.
    content.channels = image.alpha != RenderedAlpha::none ? 4 : 3;
    content.icc = embeddableProfile(image.iccProfile);
    content.metadata = request.metadata;

    // png_text takes non-const pointers, so keys and values are held in writable strings, declared
    // here to stay alive until encode has returned.
    std::string software = appSoftwareName;
    std::string xmpKey = "XML:com.adobe.xmp", exifKey = "Raw profile type exif", iptcKey = "Raw profile type iptc",
                softwareKey = "Software";
    std::string xmp;
    if (request.tagged) {
        png_text text{};
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = softwareKey.data();
        text.text = software.data();
        text.text_length = software.size();
        content.texts.push_back(text);
    }
    if (request.metadata && !request.metadata->xmp.empty()) {
        xmp = request.metadata->xmp;
        png_text text{};
        text.compression = PNG_ITXT_COMPRESSION_NONE;
        text.key = xmpKey.data();
        text.text = xmp.data();
        // An iTXt entry carries its length in itxt_length, while the tEXt and zTXt entries use
        // text_length.
        text.itxt_length = xmp.size();
        content.texts.push_back(text);
    }
    if (request.metadata && !request.metadata->exif.empty()) {
        // The six bytes "Exif", 0, 0 go in front of the metadata and are counted in the length
        // that rawProfileText writes.
        std::vector<std::uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0};
        exif.insert(exif.end(), request.metadata->exif.begin(), request.metadata->exif.end());
        content.exifText = rawProfileText("exif", exif);
        png_text text{};
        // Hexadecimal takes two characters per byte, so the profile texts are compressed, unlike
        // the mark and the XMP.
        text.compression = PNG_TEXT_COMPRESSION_zTXt;
        text.key = exifKey.data();
        text.text = content.exifText.data();
        text.text_length = content.exifText.size();
        content.texts.push_back(text);
    }
    if (request.metadata && !request.metadata->iptc.empty()) {
        content.iptcText = rawProfileText("iptc", request.metadata->iptc);
        png_text text{};
        text.compression = PNG_TEXT_COMPRESSION_zTXt;
        text.key = iptcKey.data();
        text.text = content.iptcText.data();
        text.text_length = content.iptcText.size();
        content.texts.push_back(text);
    }
    const std::size_t rowBytes =
        static_cast<std::size_t>(image.width) * content.channels * (image.bitsPerComponent / 8);
    // Bands hold about 1 MiB: 6000 pixels of 8-bit RGB make 18000 bytes a row, hence 58 rows. A
    // row larger than 1 MiB gives 0, which is raised to 1.
    content.band = std::max(1, std::min(image.height, static_cast<int>((1u << 20) / rowBytes)));
    content.rows.resize(rowBytes * static_cast<std::size_t>(content.band));

    PngState state;
    state.sink = &sink;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
    if (png == nullptr) throw std::bad_alloc();
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw std::bad_alloc();
    }
    bool done = false;
    try {
        done = encode(state, png, info, content);
    } catch (...) {
        // Rows rendered as they are read may fail; the writer goes with them.
        png_destroy_write_struct(&png, &info);
        throw;
    }
    png_destroy_write_struct(&png, &info);
    if (!done) {
        // The sink's error is looked at first because libpng's message would say no more than
        // "write failed". The message serves for failures inside libpng.
        if (sink.error() != 0) throwWriteError(sink);
        throw EncodeError(std::string("libpng: ") + state.message);
    }
}

}  // namespace zr::engine
