// JPEG through libjpeg-turbo into the sink: an error manager that unwinds instead of ending the
// process, messages to the engine log, and the metadata as the markers readers look for (Exif
// and XMP in APP1, IPTC in a Photoshop APP13 block, the profile in APP2).
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "engine/EngineLog.h"
#include "engine/export/ImageEncoder.h"

namespace zr::engine {
namespace {

// The marker's 16-bit length field counts its own two bytes: 65535 − 2.
constexpr std::size_t markerLimit = 65533;                    // a marker's payload
constexpr char exifHeader[] = "Exif\0";                       // with the terminating zero: "Exif\0\0"
constexpr char xmpHeader[] = "http://ns.adobe.com/xap/1.0/";  // and its zero
constexpr char photoshopHeader[] = "Photoshop 3.0";           // and its zero

// All that libjpeg's callbacks need, reached through client_data. The structs point into each
// other and into `buffer`, so the object must stay where it is while the compressor lives. The
// sink is borrowed.
struct JpegState {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_destination_mgr destination{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    platform::FileSink* sink = nullptr;
    std::vector<JOCTET> buffer;
};

JpegState& stateOf(j_common_ptr info) { return *reinterpret_cast<JpegState*>(info->client_data); }

// libjpeg expects error_exit not to return. The text is formatted first, into the state, so that
// encodeJpeg can still read it after the jump back into compress().
void onError(j_common_ptr info) {
    JpegState& state = stateOf(info);
    (*info->err->format_message)(info, state.message);
    std::longjmp(state.jump, 1);
}

void onMessage(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    logLine(std::string("libjpeg: ") + text);
}

// Only the first warning of a picture is logged; later ones are just counted.
void onEmit(j_common_ptr info, int level) {
    // Warnings only; trace messages (level 1 and up) are for libjpeg's own debugging.
    if (level < 0 && info->err->num_warnings++ == 0) onMessage(info);
}

// Marks the whole buffer as free. libjpeg calls it at the start, and flushFull after each write.
void startDestination(j_compress_ptr info) {
    JpegState& state = stateOf(reinterpret_cast<j_common_ptr>(info));
    state.destination.next_output_byte = state.buffer.data();
    state.destination.free_in_buffer = state.buffer.size();
}

// Writes the full buffer without looking at free_in_buffer, which libjpeg does not keep current at
// this call. TRUE says the space is free again; FALSE would suspend the compressor. A failed write
// leaves through onError.
boolean flushFull(j_compress_ptr info) {
    JpegState& state = stateOf(reinterpret_cast<j_common_ptr>(info));
    if (!state.sink->tryWrite(state.buffer.data(), state.buffer.size())) ERREXIT(info, JERR_FILE_WRITE);
    startDestination(info);
    return TRUE;
}

void flushRest(j_compress_ptr info) {
    JpegState& state = stateOf(reinterpret_cast<j_common_ptr>(info));
    // With 60000 of 65536 bytes still free, 5536 are left to write. jpeg_finish_compress makes
    // this call.
    std::size_t used = state.buffer.size() - state.destination.free_in_buffer;
    if (used > 0 && !state.sink->tryWrite(state.buffer.data(), used)) ERREXIT(info, JERR_FILE_WRITE);
}

// The payload includes the identifying header but not the marker code or the length field.
struct Marker {
    int code;
    std::vector<JOCTET> payload;
};

// The whole compression with only plain data alive across the jump.
bool compress(JpegState& state, const RenderedImage& image, int quality, const std::vector<Marker>& markers,
              const std::vector<std::uint8_t>& icc, std::vector<std::uint8_t>& rows, int band) {
    // Returns a second time, with 1, when onError jumps. The vectors belong to the caller, so the
    // jump skips no destructor of theirs.
    if (setjmp(state.jump)) return false;
    jpeg_create_compress(&state.info);
    state.info.client_data = &state;
    state.info.dest = &state.destination;
    state.info.image_width = static_cast<JDIMENSION>(image.width);
    state.info.image_height = static_cast<JDIMENSION>(image.height);
    state.info.input_components = 3;
    state.info.in_color_space = JCS_RGB;
    // Needs in_color_space set beforehand, and must precede jpeg_set_quality, whose tables it
    // would overwrite.
    jpeg_set_defaults(&state.info);
    jpeg_set_quality(&state.info, quality, TRUE);
    // Markers are accepted only between this call and the first scanline, so the metadata and the
    // profile follow at once.
    jpeg_start_compress(&state.info, TRUE);
    for (const Marker& marker : markers) {
        jpeg_write_marker(&state.info, marker.code, marker.payload.data(),
                          static_cast<unsigned>(marker.payload.size()));
    }
    // libjpeg splits the profile over as many APP2 markers as it needs, so markerLimit does not
    // apply to it.
    if (!icc.empty()) jpeg_write_icc_profile(&state.info, icc.data(), static_cast<unsigned>(icc.size()));
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 3;
    // jpeg_write_scanlines advances next_scanline. A height of 40 with a band of 16 is read as 16,
    // 16 and 8 rows.
    while (state.info.next_scanline < state.info.image_height) {
        int y = static_cast<int>(state.info.next_scanline);
        int count = std::min(band, image.height - y);
        // Three channels, so any transparency is already composited over white. An exception from
        // here passes through C++ frames only, up to the catch in encodeJpeg.
        fileRows8(image, y, count, 3, rows.data());
        for (int i = 0; i < count; ++i) {
            JSAMPROW row = rows.data() + rowBytes * static_cast<std::size_t>(i);
            // The count returned can be ignored: the destination never suspends, so the row is
            // taken or onError jumps.
            jpeg_write_scanlines(&state.info, &row, 1);
        }
    }
    // Writes the buffer's rest through flushRest, so a write error can still surface here.
    jpeg_finish_compress(&state.info);
    return true;
}

// The limit covers header and data together: Exif with its 6-byte header may hold 65527 bytes, XMP
// with its 29-byte header 65504.
Marker markerWithHeader(int code, const char* header, std::size_t headerSize, const void* data, std::size_t size) {
    if (headerSize + size > markerLimit) throw MetadataRefused("a metadata block is too large for a JPEG marker");
    Marker marker{code, {}};
    marker.payload.reserve(headerSize + size);
    marker.payload.insert(marker.payload.end(), header, header + headerSize);
    const auto* bytes = static_cast<const JOCTET*>(data);
    marker.payload.insert(marker.payload.end(), bytes, bytes + size);
    return marker;
}

// IPTC datasets wrapped as Photoshop's image resource 0x0404.
std::vector<std::uint8_t> photoshopIptcBlock(const std::vector<std::uint8_t>& iptc) {
    std::vector<std::uint8_t> block = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0};  // type, id, empty name padded
    const auto size = static_cast<std::uint32_t>(iptc.size());
    // Size in big-endian order: 300 is stored as 0, 0, 1, 44.
    for (int shift = 24; shift >= 0; shift -= 8) block.push_back(static_cast<std::uint8_t>(size >> shift));
    block.insert(block.end(), iptc.begin(), iptc.end());
    // Resources are padded to an even length; the pad byte is not counted in the size written
    // above.
    if (block.size() % 2 != 0) block.push_back(0);
    return block;
}

}  // namespace

// The markers are built before the compressor starts, so MetadataRefused is thrown before a byte
// reaches the sink and the caller can try again without metadata.
void encodeJpeg(const RenderedImage& image, platform::FileSink& sink, const EncodeRequest& request) {
    OutputMetadata mark;
    const OutputMetadata* metadata = request.metadata;
    if (!metadata && request.tagged) {
        // `mark` lives to the end of the function because `metadata` points to it.
        mark = softwareTagMetadata();
        metadata = &mark;
    }
    std::vector<Marker> markers;
    if (metadata) {
        if (!metadata->exif.empty()) {
            markers.push_back(markerWithHeader(JPEG_APP0 + 1, exifHeader, sizeof exifHeader, metadata->exif.data(),
                                               metadata->exif.size()));
        }
        if (!metadata->xmp.empty()) {
            markers.push_back(markerWithHeader(JPEG_APP0 + 1, xmpHeader, sizeof xmpHeader, metadata->xmp.data(),
                                               metadata->xmp.size()));
        }
        if (!metadata->iptc.empty()) {
            std::vector<std::uint8_t> block = photoshopIptcBlock(metadata->iptc);
            markers.push_back(
                markerWithHeader(JPEG_APP0 + 13, photoshopHeader, sizeof photoshopHeader, block.data(), block.size()));
        }
    }
    const std::vector<std::uint8_t> icc = embeddableProfile(image.iccProfile);

    JpegState state;
    state.sink = &sink;
    // Must be sized before compress(), since startDestination takes its pointer and length from
    // it.
    state.buffer.resize(64 << 10);
    // Fills in the default handlers, so it comes before the three replacements. The error manager
    // must be in place before jpeg_create_compress, which keeps it.
    state.info.err = jpeg_std_error(&state.errors);
    state.errors.error_exit = onError;
    state.errors.output_message = onMessage;
    state.errors.emit_message = onEmit;
    state.destination.init_destination = startDestination;
    state.destination.empty_output_buffer = flushFull;
    state.destination.term_destination = flushRest;
    const int band = 16;
    // Room for one full band, reused for each: a width of 4000 takes 4000 · 3 · 16 = 192000 bytes.
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(image.width) * 3 * band);
    // libjpeg has no quality 0.
    bool done = false;
    try {
        done = compress(state, image, std::max(1, encoderQuality(request.quality)), markers, icc, rows, band);
    } catch (...) {
        // Rows rendered as they are read may fail; the compressor goes with them.
        jpeg_destroy_compress(&state.info);
        throw;
    }
    // Needed after success and failure alike, as the jump out of libjpeg releases none of its
    // memory.
    jpeg_destroy_compress(&state.info);
    if (!done) {
        // Asked first because a failed write also ends as a libjpeg error, whose text lacks the
        // sink's error number and path.
        if (sink.error() != 0) throwWriteError(sink);
        throw EncodeError(std::string("libjpeg: ") + state.message);
    }
}

}  // namespace zr::engine
