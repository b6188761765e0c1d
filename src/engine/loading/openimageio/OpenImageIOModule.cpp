// The module's side: every call into OpenImageIO the program makes.
// Alpha is asked for unassociated, so that it is premultiplied once, in linear light.
#include "engine/loading/openimageio/OpenImageIOModule.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <OpenImageIO/imageio.h>

namespace zr::engine::openimageio {
namespace {

// The image layer's sample types, by number, as the child reports them.
enum class ReportedSample : std::int32_t { U8 = 0, U16 = 1, F16 = 2, F32 = 3 };

// Joins the reader's own error with the library's global one, so "a" and "b" become "a; b".
// Fetching the texts also clears them. The result is never empty, which matters to sendError: a
// length of 0 would not announce an error.
std::string collectedErrors(OIIO::ImageInput& input) {
    std::string text = input.geterror();
    std::string global = OIIO::geterror();
    if (!global.empty()) text += (text.empty() ? "" : "; ") + global;
    return text.empty() ? std::string("unreadable") : text;
}

// A pipe may take fewer bytes than offered, so the loop goes on from where the last write stopped.
// An interrupted write is repeated; any other failure throws.
void writeAll(int fd, const void* data, std::size_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (count > 0) {
        ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("result pipe closed");
        bytes += n;
        count -= std::size_t(n);
    }
}

// Sends a header whose positive errorLength tells the receiver that text follows instead of
// pixels. The text is cut at 4096 bytes and has no terminating NUL, so the length is the only mark
// of its end.
void sendError(int fd, const std::string& text) {
    PhotoshopChildHeader header;
    header.errorLength = std::int32_t(std::min<std::size_t>(text.size(), 4096));
    writeAll(fd, &header, sizeof header);
    writeAll(fd, text.data(), std::size_t(header.errorLength));
}

// Samples keep their type where the image layer stores it; other types become float.
OIIO::TypeDesc storedType(OIIO::TypeDesc format, ReportedSample& sample) {
    switch (format.basetype) {
        case OIIO::TypeDesc::UINT8:
            sample = ReportedSample::U8;
            return OIIO::TypeDesc::UINT8;
        case OIIO::TypeDesc::UINT16:
            sample = ReportedSample::U16;
            return OIIO::TypeDesc::UINT16;
        case OIIO::TypeDesc::HALF:
            sample = ReportedSample::F16;
            return OIIO::TypeDesc::HALF;
        // A 32-bit integer or double file, for example, lands here; read_scanlines converts its
        // samples to float because this type is passed to it.
        default:
            sample = ReportedSample::F32;
            return OIIO::TypeDesc::FLOAT;
    }
}

// Takes a reader made by createPhotoshopReader and writes one header, then the packed rows from
// top to bottom. Failures found before the header is sent go through sendError. Later ones have to
// throw, because the receiver already expects pixels and an error text would be taken for them.
void decodePhotoshopInChild(void* reader, const char* path, int fd) {
    OIIO::ImageInput& input = *static_cast<OIIO::ImageInput*>(reader);
    // The thread pool's workers were not forked with this thread.
    OIIO::attribute("threads", 1);
    input.threads(1);
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    OIIO::ImageSpec opened;
    if (!input.open(path, opened, config)) return sendError(fd, collectedErrors(input));
    const OIIO::ImageSpec spec = input.spec();
    if (spec.depth > 1 || spec.nchannels < 1 || spec.width < 1 || spec.height < 1) {
        return sendError(fd, "volume or channel-less image");
    }
    // A reader may name an alpha channel that is not there.
    const int namedAlpha = spec.alpha_channel < spec.nchannels ? spec.alpha_channel : -1;
    // Without a named alpha, the channel count decides: two channels are grey and alpha, four or
    // more are RGB with alpha in the fourth. Five unnamed channels give colour 3 and alphaIndex 3,
    // and the fifth is dropped.
    const bool alpha = namedAlpha >= 0 || spec.nchannels == 2 || spec.nchannels >= 4;
    const int colour = spec.nchannels >= 3 ? 3 : 1;
    const int alphaIndex = namedAlpha >= 0 ? namedAlpha : colour;
    ReportedSample sample;
    const OIIO::TypeDesc type = storedType(spec.format, sample);

    PhotoshopChildHeader header;
    header.width = spec.width;
    header.height = spec.height;
    header.colour = colour;
    header.alpha = alpha;
    // The request in config is only a wish. The opened spec carries the attribute when the alpha
    // was left unassociated; if it is missing, the samples count as premultiplied.
    header.alphaPremultiplied = alpha && spec.get_int_attribute("oiio:UnassociatedAlpha", 0) == 0;
    header.sample = std::int32_t(sample);
    // The file's own depth where the reader states it, otherwise the size of the sample type: a
    // half float gives 2 * 8 = 16.
    header.bits = spec.get_int_attribute("oiio:BitsPerSample", int(spec.format.size() * 8));
    header.isFloat = spec.format.is_floating_point();
    // Exif orientations run from 1 to 8, so other values are pulled into that range.
    header.orientation = std::clamp(spec.get_int_attribute("Orientation", 1), 1, 8);
    writeAll(fd, &header, sizeof header);

    // Rows in chunks of about 16 MB: all channels as read, then the ones kept.
    const std::size_t sampleBytes = type.size();
    const std::size_t inPixel = sampleBytes * std::size_t(spec.nchannels);
    const std::size_t outPixel = sampleBytes * std::size_t(colour + (alpha ? 1 : 0));
    // A row of 10000 pixels with four float channels takes 160000 bytes, so 16777216 / 160000
    // gives 104 rows. The lower bound of 1 keeps the loop below advancing when a single row
    // exceeds 16 MB.
    const int chunkRows = int(std::clamp<std::size_t>((16u << 20) / (inPixel * std::size_t(spec.width)), 1, 256));
    std::vector<std::uint8_t> in(inPixel * std::size_t(spec.width) * std::size_t(chunkRows));
    std::vector<std::uint8_t> out(outPixel * std::size_t(spec.width) * std::size_t(chunkRows));
    for (int y = 0; y < spec.height; y += chunkRows) {
        // The last chunk may be shorter: 250 rows in chunks of 104 are read as 104, 104 and 42.
        const int rows = std::min(chunkRows, spec.height - y);
        // Rows are counted from spec.y, since the data window need not start at 0, and the end row
        // is exclusive.
        if (!input.read_scanlines(0, 0, spec.y + y, spec.y + y + rows, 0, 0, spec.nchannels, type, in.data())) {
            throw std::runtime_error(collectedErrors(input));
        }
        const std::size_t pixels = std::size_t(rows) * std::size_t(spec.width);
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t* from = in.data() + i * inPixel;
            std::uint8_t* to = out.data() + i * outPixel;
            std::memcpy(to, from, sampleBytes * std::size_t(colour));
            // Alpha moves from wherever the file keeps it to the place right after the colour
            // channels.
            if (alpha) std::memcpy(to + sampleBytes * colour, from + sampleBytes * alphaIndex, sampleBytes);
        }
        // Sends only the pixels filled this time, as a short last chunk leaves older rows at the
        // end of the buffer.
        writeAll(fd, out.data(), pixels * outPixel);
    }
    // A reader that met damaged data may still fill the rows; what it reported decides.
    if (input.has_error()) throw std::runtime_error(collectedErrors(input));
    input.close();
}

// Ownership passes to the caller as an untyped pointer, to be given back through
// destroyPhotoshopReader. On failure nothing is allocated and the error text is set.
void* createPhotoshopReader(std::string* error) {
    std::unique_ptr<OIIO::ImageInput> input = OIIO::ImageInput::create("psd");
    if (!input) {
        *error = OIIO::geterror();
        return nullptr;
    }
    return input.release();
}

void destroyPhotoshopReader(void* reader) { delete static_cast<OIIO::ImageInput*>(reader); }

bool readFileHeader(const char* path, const char* format, FileHeaderFacts* facts) {
    auto input = OIIO::ImageInput::create(format);
    OIIO::ImageSpec spec;
    if (!input || !input->open(path, spec)) {
        // Both texts are fetched only to clear them, so that they do not turn up in a later
        // collectedErrors.
        if (input) input->geterror();
        OIIO::geterror();
        return false;
    }
    // The facts are written only once the file has opened; on false the caller's struct is
    // untouched.
    facts->channels = spec.nchannels;
    facts->cmykJpeg = spec.get_string_attribute("jpeg:ColorSpace") == "CMYK";
    facts->photometric = spec.get_int_attribute("tiff:PhotometricInterpretation", -1);
    facts->bitsPerSample = spec.get_int_attribute("oiio:BitsPerSample", 0);
    facts->sampleBytes = int(spec.format.size());
    input->close();
    return true;
}

// Filled by position, so the order must follow the fields of ModuleTable. The two reader functions
// have types that differ, but a reordering there still has to be made here as well.
const ModuleTable table{
    moduleInterfaceVersion, readFileHeader, createPhotoshopReader, destroyPhotoshopReader, decodePhotoshopInChild,
};

}  // namespace
}  // namespace zr::engine::openimageio

// C linkage keeps the symbol's name unmangled, so it can be looked up as moduleEntryName. The
// table has static storage, so the pointer holds for as long as the module stays loaded.
extern "C" __attribute__((visibility("default"))) const zr::engine::openimageio::ModuleTable* zr_openimageio_module() {
    return &zr::engine::openimageio::table;
}
