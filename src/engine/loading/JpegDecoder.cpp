// JPEG through libjpeg-turbo. libjpeg reports fatal errors through a longjmp: every C++
// object lives outside the guarded calls, so the jump skips no destructor.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <jpeglib.h>
#include <jerror.h>

#include "engine/loading/ImageDecoder.h"
#include "engine/loading/ImageProperties.h"

namespace zr::engine {
namespace {

// The libjpeg part has to stay the first member: the callbacks receive a pointer to it and cast
// that to the whole struct. The truncated flag is set by onMessage and ends the scanline loop.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated;
};

// Stands in for libjpeg's own handler, which would end the process. The jump must land in a
// function that is still running, so readHeader and readScanlines each set their own target before
// calling the library.
void onError(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    std::longjmp(manager->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    // For libjpeg an early end of the data is a mere warning, after which it fills up the rest of
    // the picture; the flag lets decode refuse such a file.
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) manager->truncated = true;
    // Damaged files repeat their complaint for every block: log it once.
    if (cinfo->err->num_warnings++ == 0) {
        char text[JMSG_LENGTH_MAX];
        (*cinfo->err->format_message)(cinfo, text);
        logLibraryWarning("libjpeg", text);
    }
}

bool hasPrefix(const jpeg_saved_marker_ptr marker, const char* prefix, std::size_t length) {
    return marker->data_length >= length && std::memcmp(marker->data, prefix, length) == 0;
}

// Decodes one JPEG held in memory. readHeader must run before decode, which relies on the state
// the header left in cinfo_ and moves the metadata and pixels out, so each is called once. libjpeg
// keeps pointers to errors_ and file_, so the object must stay where it is and file_ unchanged
// while decoding.
class JpegDecoder final : public ImageDecoder {
public:
    // From the file, or from `bytes` when they are given (the path then names nothing).
    JpegDecoder(const std::filesystem::path& path, std::vector<std::uint8_t> bytes, int reduceToSide)
        : path_(path), file_(std::move(bytes)), reduceToSide_(reduceToSide) {
        std::memset(&cinfo_, 0, sizeof cinfo_);
        std::memset(&errors_, 0, sizeof errors_);
        // jpeg_std_error fills in every handler, so the two replacements have to follow it.
        cinfo_.err = jpeg_std_error(&errors_.base);
        errors_.base.error_exit = onError;
        errors_.base.emit_message = onMessage;
    }

    ~JpegDecoder() override {
        if (created_) jpeg_destroy_decompress(&cinfo_);
    }

    ImageHeader readHeader() override {
        // Done before the jump target is set, since reading the file creates C++ objects that a
        // jump would skip. An empty buffer means that the path is the source.
        if (file_.empty()) readFile();

        // setjmp returns 0 when it sets the target and non-zero when onError jumps back; the
        // library's error becomes a C++ exception here.
        if (setjmp(errors_.jump)) throw DecodeFailure(errors_.message);
        jpeg_create_decompress(&cinfo_);
        created_ = true;
        // libjpeg reads straight from this buffer and makes no copy.
        jpeg_mem_src(&cinfo_, file_.data(), static_cast<unsigned long>(file_.size()));
        // Markers have to be asked for before the header is read, or libjpeg drops them. APP1
        // carries Exif and XMP, APP2 the colour profile and APP13 the Photoshop resources; 0xFFFF
        // keeps them at full length.
        jpeg_save_markers(&cinfo_, JPEG_APP0 + 1, 0xFFFF);
        jpeg_save_markers(&cinfo_, JPEG_APP0 + 2, 0xFFFF);
        jpeg_save_markers(&cinfo_, JPEG_APP0 + 13, 0xFFFF);
        jpeg_read_header(&cinfo_, TRUE);
        readMarkers();

        ImageHeader header;
        header.width = cinfo_.image_width;
        header.height = cinfo_.image_height;
        header.orientation = imageproperty::exifOrientation(metadata_.exif).value_or(1);
        return header;
    }

    DecodedImage decode() override {
        // DCT scaling: the smallest of 1/8, 1/4, 1/2 that keeps the longer side at the size asked.
        const JDIMENSION longer = std::max(cinfo_.image_width, cinfo_.image_height);
        int denominator = 1;
        // For a longer side of 6000 and 1000 asked, 1/8 gives 750, which is too small, and 1/4
        // gives 1500, so 4 is taken. With 0 asked the denominator stays 1.
        for (int d : {8, 4, 2}) {
            if (reduceToSide_ > 0 && scaled(longer, d) >= JDIMENSION(reduceToSide_)) {
                denominator = d;
                break;
            }
        }
        cinfo_.scale_num = 1;
        cinfo_.scale_denom = denominator;
        DecodedImage image;
        image.width = int(scaled(cinfo_.image_width, denominator));
        image.height = int(scaled(cinfo_.image_height, denominator));
        image.metadata = std::move(metadata_);
        image.orientation = imageproperty::exifOrientation(image.metadata.exif).value_or(1);
        image.properties = imageproperty::fromExif(image.metadata.exif);
        image.depth = 8;

        // YCCK counts as CMYK, since libjpeg can convert it to CMYK but not to RGB.
        bool cmyk = cinfo_.jpeg_color_space == JCS_CMYK || cinfo_.jpeg_color_space == JCS_YCCK;
        bool gray = cinfo_.jpeg_color_space == JCS_GRAYSCALE;
        const int channels = cmyk ? 4 : gray ? 1 : 3;
        image.colorModel = cmyk   ? imageproperty::colorModelCMYK
                           : gray ? imageproperty::colorModelGray
                                  : imageproperty::colorModelRGB;
        std::size_t decodedRowBytes = std::size_t(image.width) * std::size_t(channels);
        // Allocated before the guarded calls and held in a member, so the buffer keeps its owner
        // when an error jumps out of them.
        decoded_ = allocatePixels(decodedRowBytes, image.height);
        if (!decoded_) throw std::bad_alloc();

        readScanlines(cmyk   ? JCS_CMYK
                      : gray ? JCS_GRAYSCALE
                             : JCS_RGB,
                      channels, decodedRowBytes, image.width, image.height);
        // A picture that is only partly filled is an error and is not returned.
        if (errors_.truncated) throw DecodeFailure("premature end of JPEG data");

        if (!image.metadata.icc.empty()) {
            image.pixelSpace = color::ColorSpace::fromICC(image.metadata.icc.data(), image.metadata.icc.size());
        }
        if (cmyk) {
            // The file's CMYK profile does its work here; the pixels go on as sRGB.
            auto rgb = allocatePixels(std::size_t(image.width) * 3, image.height);
            if (!rgb) throw std::bad_alloc();
            // Files with an Adobe marker usually store CMYK inverted, so the conversion is told
            // whether the marker was seen.
            color::convertCMYKToSRGB(image.pixelSpace.get(), decoded_.get(), cinfo_.saw_Adobe_marker != 0, rgb.get(),
                                     std::size_t(image.width) * std::size_t(image.height));
            decoded_ = std::move(rgb);
            image.pixelSpace = color::ColorSpace::sRGB();
        }
        // After the conversion a CMYK picture has 3 channels, while its colorModel goes on naming
        // what the file held.
        const int stored = cmyk ? 3 : channels;
        image.layout = {imaging::SampleType::U8,
                        stored == 1 ? imaging::ChannelLayout::Gray : imaging::ChannelLayout::RGB};
        image.rowBytes = std::size_t(image.width) * std::size_t(stored);
        image.pixels = std::move(decoded_);
        return image;
    }

private:
    // The guarded libjpeg calls: only members live across the longjmp.
    void readScanlines(J_COLOR_SPACE space, int channels, std::size_t rowBytes, int width, int height) {
        // The target set in readHeader is dead once that function has returned, so a new one is
        // needed here.
        if (setjmp(errors_.jump)) throw DecodeFailure(errors_.message);
        cinfo_.out_color_space = space;
        jpeg_start_decompress(&cinfo_);
        // The buffer was sized from our own rounding. If libjpeg arrived at another shape, its
        // rows would overrun the buffer, so the shapes are compared before the first row is
        // written.
        if (cinfo_.output_width != JDIMENSION(width) || cinfo_.output_height != JDIMENSION(height) ||
            cinfo_.output_components != channels) {
            std::strcpy(errors_.message, "unexpected output shape");
            std::longjmp(errors_.jump, 1);
        }
        while (cinfo_.output_scanline < cinfo_.output_height && !errors_.truncated) {
            JSAMPROW rows[16];
            JDIMENSION first = cinfo_.output_scanline;
            // A call may deliver fewer rows than asked, so position and count are taken afresh
            // each time; 20 rows need at least two rounds, of 16 and 4.
            JDIMENSION count = std::min<JDIMENSION>(16, cinfo_.output_height - first);
            for (JDIMENSION i = 0; i < count; ++i) rows[i] = decoded_.get() + std::size_t(first + i) * rowBytes;
            jpeg_read_scanlines(&cinfo_, rows, count);
        }
        // Finishing before all rows are read is an error in libjpeg; after a truncation the
        // destructor does the cleaning up.
        if (!errors_.truncated) jpeg_finish_decompress(&cinfo_);
    }

    // A side scaled by 1/denominator as libjpeg rounds it (up).
    static JDIMENSION scaled(JDIMENSION side, int denominator) { return (side + denominator - 1) / denominator; }

    void readFile() {
        std::ifstream in(path_, std::ios::binary);
        if (!in) throw DecodeFailure("cannot open");
        in.seekg(0, std::ios::end);
        std::streamoff size = in.tellg();
        // tellg gives -1 on failure, so this also stops an unknown size from reaching resize.
        if (size <= 0) throw DecodeFailure("empty file");
        file_.resize(static_cast<std::size_t>(size));
        in.seekg(0);
        if (!in.read(reinterpret_cast<char*>(file_.data()), size)) throw DecodeFailure("cannot read");
    }

    void readMarkers() {
        static constexpr char exifPrefix[] = "Exif\0\0";
        static constexpr char xmpPrefix[] = "http://ns.adobe.com/xap/1.0/";
        // The list is in file order, and the first Exif and the first XMP segment win.
        for (jpeg_saved_marker_ptr marker = cinfo_.marker_list; marker != nullptr; marker = marker->next) {
            const std::uint8_t* data = marker->data;
            if (marker->marker == JPEG_APP0 + 1 && hasPrefix(marker, exifPrefix, 6) && metadata_.exif.empty()) {
                metadata_.exif.assign(data + 6, data + marker->data_length);
            } else if (marker->marker == JPEG_APP0 + 1 && hasPrefix(marker, xmpPrefix, sizeof xmpPrefix) &&
                       metadata_.xmp.empty()) {
                // sizeof counts the closing zero byte, which belongs to the prefix in the file.
                metadata_.xmp.assign(data + sizeof xmpPrefix, data + marker->data_length);
            } else if (marker->marker == JPEG_APP0 + 13 && hasPrefix(marker, "Photoshop 3.0", 14)) {
                // A long resource block continues in further segments, each with the prefix again.
                const std::uint8_t* from = metadata_.iptc.empty() ? data : data + 14;
                // The first segment keeps its 14-byte prefix and later ones lose it, so the joined
                // block has it once, at the front.
                metadata_.iptc.insert(metadata_.iptc.end(), from, data + marker->data_length);
            }
        }
        JOCTET* icc = nullptr;
        unsigned int iccLength = 0;
        // Joins the profile's APP2 pieces into one malloc'd block that the caller owns, hence the
        // free below, which also accepts null.
        if (jpeg_read_icc_profile(&cinfo_, &icc, &iccLength) && icc != nullptr) {
            metadata_.icc.assign(icc, icc + iccLength);
        }
        std::free(icc);
    }

    std::filesystem::path path_;
    std::vector<std::uint8_t> file_;
    int reduceToSide_ = 0;
    jpeg_decompress_struct cinfo_;
    ErrorManager errors_;
    bool created_ = false;
    ImageMetadata metadata_;
    std::shared_ptr<std::uint8_t[]> decoded_;
};

}  // namespace

std::unique_ptr<ImageDecoder> makeJpegDecoder(const std::filesystem::path& path, int reduceToSide) {
    return std::make_unique<JpegDecoder>(path, std::vector<std::uint8_t>{}, reduceToSide);
}

std::unique_ptr<ImageDecoder> makeJpegDecoder(std::vector<std::uint8_t> bytes) {
    // Refused here because readHeader would take an empty buffer as a request to read the path,
    // which is empty too.
    if (bytes.empty()) throw DecodeFailure("empty file");
    return std::make_unique<JpegDecoder>(std::filesystem::path(), std::move(bytes), 0);
}

}  // namespace zr::engine
