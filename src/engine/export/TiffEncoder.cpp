// TIFF through libtiff: LZW with the horizontal predictor, and every tag (profile, Software,
// Exif and GPS directories, IPTC, XMP) written while the file is encoded, so a large output is
// never read back or rewritten in memory. libtiff reads, writes and seeks through our own
// procedures on the sink, so every write is checked.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

#include <exiv2/exiv2.hpp>
#include <tiffio.h>

#include "engine/export/ImageEncoder.h"
#include "engine/loading/SourceMetadata.h"

namespace zr::engine {
namespace {

int keepMessage(TIFF*, void* userData, const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    auto* message = static_cast<std::string*>(userData);
    if (message->empty()) *message = std::string(module ? module : "libtiff") + ": " + text;
    return 1;
}

int ignoreMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

platform::FileSink& sinkOf(thandle_t handle) { return *static_cast<platform::FileSink*>(handle); }

tmsize_t readProc(thandle_t handle, void* data, tmsize_t size) {
    return static_cast<tmsize_t>(sinkOf(handle).read(data, static_cast<std::size_t>(size)));
}

tmsize_t writeProc(thandle_t handle, void* data, tmsize_t size) {
    return sinkOf(handle).tryWrite(data, static_cast<std::size_t>(size)) ? size : -1;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    platform::FileSink& sink = sinkOf(handle);
    std::uint64_t base = whence == SEEK_CUR ? sink.position() : whence == SEEK_END ? sink.size() : 0;
    sink.seek(base + offset);
    return sink.position();
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return sinkOf(handle).size(); }
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

// Samples of one Exif value in the C type libtiff expects for the field.
struct FieldValues {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint16_t> shorts;
    std::vector<std::uint32_t> longs;
    std::vector<float> floats;
    std::vector<double> doubles;
    std::string text;
};

double rationalValue(const Exiv2::Exifdatum& datum, long i) {
    Exiv2::Rational r = datum.toRational(i);
    return r.second == 0 ? 0.0 : static_cast<double>(r.first) / r.second;
}

// Sets one Exif entry on the current directory through the field's own definition; entries
// libtiff does not know, or whose kind does not fit, are left out.
bool setExifField(TIFF* tif, const Exiv2::Exifdatum& datum) {
    const TIFFField* field = TIFFFindField(tif, datum.tag(), TIFF_ANY);
    if (!field || datum.count() == 0) return false;
    const TIFFDataType type = TIFFFieldDataType(field);
    const int size = TIFFFieldSetGetSize(field);
    const bool passCount = TIFFFieldPassCount(field) != 0;
    const int writeCount = TIFFFieldWriteCount(field);
    const long count = static_cast<long>(datum.count());

    if (type == TIFF_ASCII) {
        std::string text = datum.toString();
        return TIFFSetField(tif, datum.tag(), text.c_str()) == 1;
    }
    FieldValues values;
    const void* data = nullptr;
    long n = count;
    if (passCount == false && writeCount > 1) n = writeCount;  // fixed-length arrays
    auto sample = [&](long i) { return std::min(i, count - 1); };
    switch (type) {
        case TIFF_BYTE:
        case TIFF_SBYTE:
        case TIFF_UNDEFINED: {
            if (size != 1) return false;
            values.bytes.resize(static_cast<std::size_t>(datum.size()));
            datum.copy(values.bytes.data(), Exiv2::littleEndian);
            if (!passCount && writeCount > 1) values.bytes.resize(static_cast<std::size_t>(writeCount));
            n = static_cast<long>(values.bytes.size());
            data = values.bytes.data();
            if (!passCount && writeCount == 1) return TIFFSetField(tif, datum.tag(), int(values.bytes[0])) == 1;
            break;
        }
        case TIFF_SHORT:
        case TIFF_SSHORT:
        case TIFF_LONG:
        case TIFF_SLONG:
            if (!passCount && writeCount == 1) {
                if (size == 2) return TIFFSetField(tif, datum.tag(), int(datum.toLong(0))) == 1;
                if (size == 4) return TIFFSetField(tif, datum.tag(), std::uint32_t(datum.toLong(0))) == 1;
                return false;
            }
            if (size == 2) {
                for (long i = 0; i < n; ++i)
                    values.shorts.push_back(static_cast<std::uint16_t>(datum.toLong(sample(i))));
                data = values.shorts.data();
            } else if (size == 4) {
                for (long i = 0; i < n; ++i)
                    values.longs.push_back(static_cast<std::uint32_t>(datum.toLong(sample(i))));
                data = values.longs.data();
            } else {
                return false;
            }
            break;
        case TIFF_RATIONAL:
        case TIFF_SRATIONAL:
        case TIFF_FLOAT:
        case TIFF_DOUBLE: {
            auto real = [&](long i) {
                return type == TIFF_RATIONAL || type == TIFF_SRATIONAL ? rationalValue(datum, sample(i))
                                                                       : static_cast<double>(datum.toFloat(sample(i)));
            };
            if (!passCount && writeCount == 1) return TIFFSetField(tif, datum.tag(), real(0)) == 1;
            if (size == 4) {
                for (long i = 0; i < n; ++i) values.floats.push_back(static_cast<float>(real(i)));
                data = values.floats.data();
            } else if (size == 8) {
                for (long i = 0; i < n; ++i) values.doubles.push_back(real(i));
                data = values.doubles.data();
            } else {
                return false;
            }
            break;
        }
        default:
            return false;
    }
    if (!passCount) return TIFFSetField(tif, datum.tag(), data) == 1;
    if (TIFFFieldSetGetCountSize(field) == 4) return TIFFSetField(tif, datum.tag(), std::uint32_t(n), data) == 1;
    return TIFFSetField(tif, datum.tag(), int(n), data) == 1;
}

// Writes the entries of one Exif group as a custom directory and gives its offset, or 0.
std::uint64_t writeCustomDirectory(TIFF* tif, const Exiv2::ExifData& exif, const char* group, bool gps,
                                   std::string& message, const platform::FileSink& sink) {
    bool any = false;
    for (const auto& datum : exif) any = any || datum.groupName() == group;
    if (!any) return 0;
    if ((gps ? TIFFCreateGPSDirectory(tif) : TIFFCreateEXIFDirectory(tif)) != 0) {
        throw MetadataRefused("the Exif directory cannot be made");
    }
    for (const auto& datum : exif) {
        // A maker note's offsets point into the file it came from; moved alone it would be garbage.
        if (datum.groupName() == group && datum.tag() != 0x927c) setExifField(tif, datum);
    }
    message.clear();  // an entry libtiff refused is only left out
    std::uint64_t offset = 0;
    if (!TIFFWriteCustomDirectory(tif, &offset)) {
        if (sink.error() != 0) throwWriteError(sink);
        throw MetadataRefused("the Exif directory cannot be written: " + message);
    }
    // libtiff 4.5 drops the values of a written custom directory when the next one is made
    // without freeing them (about 400 bytes per export with Exif and GPS).
    TIFFFreeDirectory(tif);
    return offset;
}

bool isOwnTag(std::uint16_t tag) {
    // Set from the image itself, or the links to the Exif and GPS directories.
    return tag == TIFFTAG_ORIENTATION || tag == TIFFTAG_SOFTWARE || tag == TIFFTAG_EXIFIFD || tag == TIFFTAG_GPSIFD;
}

}  // namespace

void encodeTiff(const RenderedImage& image, platform::FileSink& sink, const EncodeRequest& request) {
    const int channels = image.alpha == RenderedAlpha::none ? 3 : 4;
    const int bits = image.bitsPerComponent;
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * channels * (bits / 8);
    const double rawBytes = static_cast<double>(rowBytes) * image.height;

    Exiv2::ExifData exif;
    if (request.metadata && !request.metadata->exif.empty()) {
        prepareExiv2();
        const auto& block = request.metadata->exif;
        if (Exiv2::ExifParser::decode(exif, block.data(), static_cast<std::uint32_t>(block.size())) ==
            Exiv2::invalidByteOrder) {
            throw MetadataRefused("the Exif block cannot be parsed");
        }
    }

    std::string message;
    std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(TIFFOpenOptionsAlloc(),
                                                                             TIFFOpenOptionsFree);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepMessage, &message);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignoreMessage, nullptr);
    // Classic TIFF offsets end at 4 GiB; LZW can outgrow the raw samples on noise by up to
    // half again (12-bit codes for single bytes; 1.37 measured on random samples).
    const char* mode = rawBytes * 1.5 > 4.0e9 ? "w8" : "w";
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt(sink.path().c_str(), mode, &sink, readProc, writeProc,
                                                            seekProc, closeProc, sizeProc, mapProc, unmapProc,
                                                            options.get()));
    if (!tif) throw EncodeError("cannot create the TIFF file: " + message);
    TIFF* t = tif.get();

    const std::uint32_t rowsPerStrip = static_cast<std::uint32_t>(std::clamp<std::size_t>(
        (256u << 10) / std::max<std::size_t>(rowBytes, 1), 1, static_cast<std::size_t>(image.height)));
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(image.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(image.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, channels);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (channels == 4) {
        std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (request.tagged) TIFFSetField(t, TIFFTAG_SOFTWARE, appSoftwareName);
    const std::vector<std::uint8_t> icc = embeddableProfile(image.iccProfile);
    if (!icc.empty()) TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(icc.size()), icc.data());
    for (const auto& datum : exif) {
        if (datum.groupName() == "Image" && !isOwnTag(datum.tag())) setExifField(t, datum);
    }
    if (request.metadata && !request.metadata->xmp.empty()) {
        const std::string& xmp = request.metadata->xmp;
        TIFFSetField(t, TIFFTAG_XMLPACKET, std::uint32_t(xmp.size()), xmp.data());
    }
    if (request.metadata && !request.metadata->iptc.empty()) {
        // Readers expect the IPTC block in whole 32-bit words.
        std::vector<std::uint8_t> iptc = request.metadata->iptc;
        iptc.resize((iptc.size() + 3) / 4 * 4, 0);
        const TIFFField* field = TIFFFindField(t, TIFFTAG_RICHTIFFIPTC, TIFF_ANY);
        std::uint32_t count = field && TIFFFieldDataType(field) == TIFF_LONG ? std::uint32_t(iptc.size() / 4)
                                                                             : std::uint32_t(iptc.size());
        TIFFSetField(t, TIFFTAG_RICHTIFFIPTC, count, iptc.data());
    }

    message.clear();  // an entry libtiff refused is only left out; from here on errors fail the file
    std::vector<std::uint8_t> strip(rowBytes * rowsPerStrip);
    for (int y = 0, index = 0; y < image.height; y += static_cast<int>(rowsPerStrip), ++index) {
        int rows = std::min<int>(static_cast<int>(rowsPerStrip), image.height - y);
        fileRows(image, y, rows, channels, strip.data());
        if (TIFFWriteEncodedStrip(t, static_cast<std::uint32_t>(index), strip.data(),
                                  static_cast<tmsize_t>(rowBytes * static_cast<std::size_t>(rows))) < 0) {
            throw EncodeError("TIFF strip not written: " + message);
        }
    }

    bool hasExif = false, hasGps = false;
    for (const auto& datum : exif) {
        hasExif = hasExif || datum.groupName() == "Photo";
        hasGps = hasGps || datum.groupName() == "GPSInfo";
    }
    if (hasExif || hasGps) {
        // The image directory goes first; the Exif and GPS directories follow and the image
        // directory is written again with the links to them.
        if (!TIFFWriteDirectory(t)) throw EncodeError("TIFF directory not written: " + message);
        std::uint64_t exifOffset = hasExif ? writeCustomDirectory(t, exif, "Photo", false, message, sink) : 0;
        std::uint64_t gpsOffset = hasGps ? writeCustomDirectory(t, exif, "GPSInfo", true, message, sink) : 0;
        if (!TIFFSetDirectory(t, 0)) throw EncodeError("TIFF directory not reread: " + message);
        if (exifOffset) TIFFSetField(t, TIFFTAG_EXIFIFD, exifOffset);
        if (gpsOffset) TIFFSetField(t, TIFFTAG_GPSIFD, gpsOffset);
        if (!TIFFRewriteDirectory(t)) throw EncodeError("TIFF directory not rewritten: " + message);
    } else if (!TIFFWriteDirectory(t)) {
        throw EncodeError("TIFF directory not written: " + message);
    }
    TIFF* closing = tif.release();
    TIFFClose(closing);
    if (sink.error() != 0) throwWriteError(sink);
    if (!message.empty()) throw EncodeError(message);
}

}  // namespace zr::engine
