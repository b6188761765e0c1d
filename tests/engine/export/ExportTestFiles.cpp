/*
 * Makes the inputs for export tests and reads the results back in a form that is simple to
 * compare. The image builders fill an RGBA buffer from one shared allocator, and the pattern
 * formula stands apart from the image so that a test can recompute the value expected at a pixel.
 * The two readers look at a file's first bytes: an "ftyp" box sends it to libheif, anything else
 * goes to OpenImageIO for pixels or Exiv2 for metadata. Small JPEG and TIFF writers produce flat
 * 16 by 16 files in chosen colour layouts.
 */
#include "ExportTestFiles.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <OpenImageIO/imageio.h>
#include <exiv2/exiv2.hpp>
#include <jpeglib.h>
#include <libheif/heif.h>
#include <tiffio.h>

#include "engine/loading/SourceMetadata.h"
#include "platform/color/ColorSpace.h"

namespace zr::test {
using engine::RenderedAlpha;
using engine::RenderedImage;

namespace {

// Each row carries 8 extra bytes, so code that assumes tightly packed rows will misread the image.
// At 4 bytes per pixel, a width of 3 gives 3 * 4 + 8 = 20 bytes per row. The buffer starts zeroed,
// padding included.
RenderedImage blank(int width, int height, int bits, RenderedAlpha alpha) {
    RenderedImage image;
    image.width = width;
    image.height = height;
    image.bitsPerComponent = bits;
    image.alpha = alpha;
    image.rowBytes = static_cast<std::size_t>(width) * image.bytesPerPixel() + 8;  // padded rows
    std::shared_ptr<std::uint8_t[]> bytes(new std::uint8_t[image.rowBytes * height]());
    // The aliasing constructor points at the first byte while sharing ownership with the array
    // pointer, so the memory is still released with delete[] when the last copy of the image goes.
    image.pixels = std::shared_ptr<const std::uint8_t>(bytes, bytes.get());
    image.iccProfile = srgbProfile();
    return image;
}

// Casting away const is valid because blank() allocated the bytes as writable. Samples are four to
// a pixel: x = 2, c = 1 is sample 9 of the row, which is byte 9 at 8 bits and byte 18 at 16 bits.
// Coordinates are not range checked, and higher bits of value are dropped.
void setComponent(RenderedImage& image, int x, int y, int c, std::uint32_t value) {
    auto* row = const_cast<std::uint8_t*>(image.row(y));
    if (image.bitsPerComponent == 16) {
        reinterpret_cast<std::uint16_t*>(row)[x * 4 + c] = static_cast<std::uint16_t>(value);
    } else {
        row[x * 4 + c] = static_cast<std::uint8_t>(value);
    }
}

std::string xmpPacketOf(const Exiv2::XmpData& xmp) {
    std::string packet;
    Exiv2::XmpParser::encode(packet, xmp);
    return packet;
}

// Exiv2 containers may hold the same key more than once, for example with repeated IPTC keywords.
// Values are joined in reading order, so "a" then "b" becomes "a;b" and no duplicate is lost.
void collect(std::map<std::string, std::string>& out, const std::string& key, const std::string& value) {
    auto [it, fresh] = out.emplace(key, value);
    if (!fresh) it->second += ";" + value;
}

}  // namespace

// Deterministic, with different multipliers per channel so that swapped channels or shifted rows
// show up. At 8 bits, x = 10, y = 20 gives 78, 125, 203 and 225. Alpha stays within 136 to 255 at
// 8 bits and 25536 to 65535 at 16 bits, so it is never zero. c must be 0 to 3, and any depth other
// than 16 uses the 8-bit formulas.
std::uint32_t patternValue(int x, int y, int c, int bits) {
    if (bits == 16) {
        const std::uint32_t values[4] = {(x * 1237u + y * 4111u) % 65536u, (x * 7919u + y * 523u + 17u) % 65536u,
                                         (x * y * 97u + 3u) % 65536u, 65535u - (x * 2003u + y * 307u) % 40000u};
        return values[c];
    }
    const std::uint32_t values[4] = {(x * 37u + y * 11u) % 256u, (x * 5u + y * 29u + 7u) % 256u, (x * y + 3u) % 256u,
                                     255u - (x * 13u + y * 7u) % 120u};
    return values[c];
}

RenderedImage patternImage(int width, int height, int bits, RenderedAlpha alpha) {
    RenderedImage image = blank(width, height, bits, alpha);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 4; ++c) setComponent(image, x, y, c, patternValue(x, y, c, bits));
        }
    }
    return image;
}

// Gradients rather than wrapping values, so on larger images neighbouring pixels stay close, which
// suits lossy codecs. Integer division keeps red in 40 to 199, green in 60 to 179 and alpha in 156
// to 255. With width 16, the last column has red 40 + 2400 / 16 = 190 and alpha 255 - 1500 / 16 =
// 162.
RenderedImage smoothImage(int width, int height, RenderedAlpha alpha) {
    RenderedImage image = blank(width, height, 8, alpha);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            setComponent(image, x, y, 0, 40 + (x * 160) / width);
            setComponent(image, x, y, 1, 60 + (y * 120) / height);
            setComponent(image, x, y, 2, 150);
            setComponent(image, x, y, 3, 255 - (x * 100) / width);
        }
    }
    return image;
}

// The four values are stored as given. The colours are not multiplied by a, whichever alpha mode
// is set.
RenderedImage solidImage(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a,
                         RenderedAlpha alpha) {
    RenderedImage image = blank(width, height, 8, alpha);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            setComponent(image, x, y, 0, r);
            setComponent(image, x, y, 1, g);
            setComponent(image, x, y, 2, b);
            setComponent(image, x, y, 3, a);
        }
    }
    return image;
}

// Mirrors setComponent(), going through row() so that the row padding is skipped.
std::uint32_t componentAt(const RenderedImage& image, int x, int y, int c) {
    const std::uint8_t* row = image.row(y);
    if (image.bitsPerComponent == 16) return reinterpret_cast<const std::uint16_t*>(row)[x * 4 + c];
    return row[x * 4 + c];
}

std::vector<std::uint8_t> srgbProfile() { return color::ColorSpace::sRGB()->iccData(); }

// Mixes tags that describe the photo with tags that describe the layout of the source file, such
// as its size, compression and thumbnails, across Exif, IPTC and XMP. Each set is returned as
// serialized bytes.
engine::ImageMetadata cameraMetadata() {
    engine::prepareExiv2();
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Canon";
    exif["Exif.Image.Model"] = "EOS R5";
    exif["Exif.Image.Artist"] = "Jane Roe";
    exif["Exif.Image.Orientation"] = std::uint16_t(6);
    exif["Exif.Image.ImageWidth"] = std::uint32_t(6000);
    exif["Exif.Image.ImageLength"] = std::uint32_t(4000);
    exif["Exif.Image.Compression"] = std::uint16_t(7);
    exif["Exif.Image.DNGVersion"] = "1 4 0 0";
    exif["Exif.Photo.DateTimeOriginal"] = "2024:05:01 10:00:00";
    // The rational 28/10 is an aperture of f/2.8.
    exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
    exif["Exif.Photo.ISOSpeedRatings"] = std::uint16_t(400);
    exif["Exif.Photo.PixelXDimension"] = std::uint32_t(6000);
    exif["Exif.Photo.PixelYDimension"] = std::uint32_t(4000);
    exif["Exif.GPSInfo.GPSVersionID"] = "2 3 0 0";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    // Degrees, minutes and seconds as rationals: 55 + 45/60 = 55.75 degrees north.
    exif["Exif.GPSInfo.GPSLatitude"] = "55/1 45/1 0/1";
    const Exiv2::byte thumbnail[] = {0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0xff, 0xd9};
    // ExifThumb works on a reference to exif and adds its entries there, so this has to happen
    // before the encode below.
    Exiv2::ExifThumb(exif).setJpegThumbnail(thumbnail, sizeof thumbnail);
    Exiv2::Blob exifBlob;
    Exiv2::ExifParser::encode(exifBlob, Exiv2::littleEndian, exif);

    Exiv2::IptcData iptc;
    iptc["Iptc.Application2.Keywords"] = "portrait";
    iptc["Iptc.Application2.City"] = "Riga";
    Exiv2::DataBuf iptcBuffer = Exiv2::IptcParser::encode(iptc);

    Exiv2::XmpData xmp;
    xmp["Xmp.dc.subject"] = "portrait";
    xmp["Xmp.tiff.Orientation"] = "6";
    // The empty value marked as an alternative array creates the parent node. It must exist before
    // the item path Thumbnails[1] is set, and XMP array items count from 1.
    Exiv2::XmpTextValue thumbnails;
    thumbnails.setXmpArrayType(Exiv2::XmpValue::xaAlt);
    xmp.add(Exiv2::XmpKey("Xmp.xmp.Thumbnails"), &thumbnails);
    xmp["Xmp.xmp.Thumbnails[1]/xmpGImg:image"] = "/9j/4AAQSkZJRgABAQ==";

    engine::ImageMetadata metadata;
    metadata.exif.assign(exifBlob.begin(), exifBlob.end());
    metadata.iptc.assign(iptcBuffer.pData_, iptcBuffer.pData_ + iptcBuffer.size_);
    std::string packet = xmpPacketOf(xmp);
    metadata.xmp.assign(packet.begin(), packet.end());
    return metadata;
}

ReadBack readBack(const std::filesystem::path& file) {
    ReadBack out;
    std::string head = readBytes(file).substr(0, 12);
    // In ISO media files the first four bytes are the box size and the next four its type, hence
    // the compare at offset 4. A shorter file fails the size test and goes to OpenImageIO.
    if (head.size() == 12 && head.compare(4, 4, "ftyp") == 0) {
        out.format = "heif";
        // The context is freed on every exit, including the throw below, while the handle and
        // image are released by hand.
        std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
        if (heif_context_read_from_file(context.get(), file.c_str(), nullptr).code != heif_error_Ok) {
            throw std::runtime_error("libheif cannot read " + file.string());
        }
        heif_image_handle* handle = nullptr;
        heif_context_get_primary_image_handle(context.get(), &handle);
        const bool alpha = heif_image_handle_has_alpha_channel(handle);
        out.channels = alpha ? 4 : 3;
        // This is the depth stored in the file. The decode below asks for 8-bit interleaved
        // samples, so a 10-bit file reports 10 here while its pixels run from 0 to 255.
        out.bits = heif_image_handle_get_luma_bits_per_pixel(handle);
        out.icc.resize(heif_image_handle_get_raw_color_profile_size(handle));
        if (!out.icc.empty()) heif_image_handle_get_raw_color_profile(handle, out.icc.data());
        heif_image* image = nullptr;
        heif_decode_image(handle, &image, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr);
        out.width = heif_image_get_width(image, heif_channel_interleaved);
        out.height = heif_image_get_height(image, heif_channel_interleaved);
        int stride = 0;
        const std::uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        // Rows are stepped by stride, which may be larger than width * channels, so only real
        // samples are copied.
        for (int y = 0; y < out.height; ++y) {
            for (int i = 0; i < out.width * out.channels; ++i) out.pixels.push_back(plane[y * stride + i]);
        }
        heif_image_release(image);
        heif_image_handle_release(handle);
        return out;
    }
    OIIO::ImageSpec config;
    // Without this hint OpenImageIO multiplies colour by alpha on reading, and the samples would
    // no longer match those stored in a file with straight alpha.
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto input = OIIO::ImageInput::open(file.string(), &config);
    if (!input) throw std::runtime_error("OpenImageIO cannot read " + file.string() + ": " + OIIO::geterror());
    const OIIO::ImageSpec& spec = input->spec();
    out.format = input->format_name();
    out.width = spec.width;
    out.height = spec.height;
    out.channels = spec.nchannels;
    out.bits = static_cast<int>(spec.format.size() * 8);
    out.compression = spec.get_string_attribute("compression");
    if (const OIIO::ParamValue* icc = spec.find_attribute("ICCProfile")) {
        const auto* bytes = static_cast<const std::uint8_t*>(icc->data());
        // type().size() is the byte size of the whole array attribute, not of one element.
        out.icc.assign(bytes, bytes + icc->type().size());
    }
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(spec.width) * spec.height * spec.nchannels);
    // Files of 16 bits keep their full range. Every other depth is converted to 8-bit samples by
    // OpenImageIO, although bits still reports the depth it found.
    if (out.bits == 16) {
        input->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::UINT16, samples.data());
        out.pixels.assign(samples.begin(), samples.end());
    } else {
        std::vector<std::uint8_t> bytes(samples.size());
        input->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::UINT8, bytes.data());
        out.pixels.assign(bytes.begin(), bytes.end());
    }
    input->close();
    return out;
}

// Flattens all metadata into one map. Keys keep their Exiv2 family prefix, so Exif, IPTC and XMP
// entries do not collide.
std::map<std::string, std::string> readMetadataKeys(const std::filesystem::path& file) {
    engine::prepareExiv2();
    std::map<std::string, std::string> out;
    std::string head = readBytes(file).substr(0, 12);
    if (head.size() == 12 && head.compare(4, 4, "ftyp") == 0) {
        std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
        heif_context_read_from_file(context.get(), file.c_str(), nullptr);
        heif_image_handle* handle = nullptr;
        heif_context_get_primary_image_handle(context.get(), &handle);
        // A null type filter counts blocks of every type. Below, a block not typed "Exif" is
        // parsed as XMP.
        int count = heif_image_handle_get_number_of_metadata_blocks(handle, nullptr);
        std::vector<heif_item_id> ids(count);
        heif_image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids.data(), count);
        for (heif_item_id id : ids) {
            std::vector<std::uint8_t> data(heif_image_handle_get_metadata_size(handle, id));
            heif_image_handle_get_metadata(handle, id, data.data());
            if (std::string(heif_image_handle_get_metadata_type(handle, id)) == "Exif") {
                // A HEIF Exif block opens with a big-endian 32-bit offset, counted from the end of
                // those four bytes to the TIFF header. An offset of 6 starts decoding at byte 10
                // and leaves size - 10 bytes.
                std::uint32_t offset = (data[0] << 24) | (data[1] << 16) | (data[2] << 8) | data[3];
                Exiv2::ExifData exif;
                Exiv2::ExifParser::decode(exif, data.data() + 4 + offset,
                                          static_cast<std::uint32_t>(data.size() - 4 - offset));
                for (const auto& datum : exif) collect(out, datum.key(), datum.toString());
            } else {
                Exiv2::XmpData xmp;
                Exiv2::XmpParser::decode(xmp, std::string(data.begin(), data.end()));
                for (const auto& datum : xmp) collect(out, datum.key(), datum.toString());
            }
        }
        heif_image_handle_release(handle);
        return out;
    }
    auto image = Exiv2::ImageFactory::open(file.string());
    // Opening only identifies the file type; the three containers stay empty until this call.
    image->readMetadata();
    for (const auto& datum : image->exifData()) collect(out, datum.key(), datum.toString());
    for (const auto& datum : image->iptcData()) collect(out, datum.key(), datum.toString());
    for (const auto& datum : image->xmpData()) collect(out, datum.key(), datum.toString());
    return out;
}

// Writes every sample as 120. One component gives greyscale, four give CMYK, and any other count
// is tagged RGB.
void writeJpegFile(const std::filesystem::path& file, int components) {
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) throw std::runtime_error("cannot create " + file.string());
    jpeg_compress_struct jpeg{};
    jpeg_error_mgr errors{};
    // The error manager must be in place before the compressor is created. libjpeg's standard
    // handler ends the process on a fatal error instead of returning.
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    jpeg_stdio_dest(&jpeg, out);
    jpeg.image_width = 16;
    jpeg.image_height = 16;
    jpeg.input_components = components;
    jpeg.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    // The defaults are derived from in_color_space, so that field has to be set first.
    jpeg_set_defaults(&jpeg);
    jpeg_start_compress(&jpeg, TRUE);
    std::vector<JSAMPLE> row(16 * components, 120);
    JSAMPROW rows[1] = {row.data()};
    for (int y = 0; y < 16; ++y) jpeg_write_scanlines(&jpeg, rows, 1);
    // Flushes the remaining output to the stream, so it must come before fclose.
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    std::fclose(out);
}

// The caller picks the sample layout and the pixel data is all zero bytes, so the tags are what
// varies between files.
void writeTiffFile(const std::filesystem::path& file, int samples, int photometric, int bits, int sampleFormat) {
    TIFF* tif = TIFFOpen(file.c_str(), "w");
    if (!tif) throw std::runtime_error("cannot create " + file.string());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 16);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, sampleFormat);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Bytes in one row: 3 samples of 16 bits give 16 * 3 * 16 / 8 = 96, and a single 1-bit sample
    // gives 2.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(16 * samples * bits / 8), 0);
    for (int y = 0; y < 16; ++y) TIFFWriteScanline(tif, row.data(), y, 0);
    TIFFClose(tif);
}

// Lists names starting with a dot, files and folders alike, without descending into subfolders.
// The order is unspecified, "." and ".." are never reported, and a missing folder throws.
std::vector<std::string> hiddenEntries(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (!name.empty() && name[0] == '.') out.push_back(name);
    }
    return out;
}

// A file that cannot be opened yields an empty string, not an exception.
std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces existing content. The explicit length lets zero bytes inside the string reach the file.
void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zr::test
