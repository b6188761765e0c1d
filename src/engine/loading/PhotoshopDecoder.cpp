// Photoshop files through OpenImageIO, the one format it still reads here. Its 2.4 reader
// trusts the lengths and rectangles of the file, so the file's structure is walked and bounded
// first, and the library then runs in a child process with an address-space and a time limit:
// whatever a structure not foreseen here claims fails in the child, never in the program.
// Alpha is asked for unassociated, so that it is premultiplied once, in linear light.
#include <algorithm>
#include <cstring>
#include <optional>

#include <unistd.h>

#include <OpenImageIO/imageio.h>

#include "engine/loading/ChildProcess.h"
#include "engine/loading/ImageDecoder.h"
#include "engine/loading/ImageProperties.h"
#include "engine/loading/LoadedImage.h"
#include "engine/loading/PhotoshopStructure.h"
#include "engine/loading/SourceMetadata.h"

namespace zr::engine {
namespace {

// What the child reports before the pixels.
struct ChildHeader {
    std::int32_t errorLength = 0;  // > 0: the error text follows instead of pixels
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t colour = 0;  // 1 or 3
    std::int32_t alpha = 0;
    std::int32_t alphaPremultiplied = 0;
    std::int32_t sample = 0;  // imaging::SampleType
    std::int32_t bits = 0;
    std::int32_t isFloat = 0;
    std::int32_t orientation = 1;
};

std::string collectedErrors(OIIO::ImageInput& input) {
    std::string text = input.geterror();
    std::string global = OIIO::geterror();
    if (!global.empty()) text += (text.empty() ? "" : "; ") + global;
    return text.empty() ? std::string("unreadable") : text;
}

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

void sendError(int fd, const std::string& text) {
    ChildHeader header;
    header.errorLength = std::int32_t(std::min<std::size_t>(text.size(), 4096));
    writeAll(fd, &header, sizeof header);
    writeAll(fd, text.data(), std::size_t(header.errorLength));
}

// Samples keep their type where the image layer stores it; other types become float.
OIIO::TypeDesc storedType(OIIO::TypeDesc format, imaging::SampleType& sample) {
    switch (format.basetype) {
        case OIIO::TypeDesc::UINT8:
            sample = imaging::SampleType::U8;
            return OIIO::TypeDesc::UINT8;
        case OIIO::TypeDesc::UINT16:
            sample = imaging::SampleType::U16;
            return OIIO::TypeDesc::UINT16;
        case OIIO::TypeDesc::HALF:
            sample = imaging::SampleType::F16;
            return OIIO::TypeDesc::HALF;
        default:
            sample = imaging::SampleType::F32;
            return OIIO::TypeDesc::FLOAT;
    }
}

// In the child: opens and reads the file, sending the header and then the rows.
void decodeInChild(OIIO::ImageInput& input, const std::string& path, int fd) {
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
    const bool alpha = namedAlpha >= 0 || spec.nchannels == 2 || spec.nchannels >= 4;
    const int colour = spec.nchannels >= 3 ? 3 : 1;
    const int alphaIndex = namedAlpha >= 0 ? namedAlpha : colour;
    imaging::SampleType sample;
    const OIIO::TypeDesc type = storedType(spec.format, sample);

    ChildHeader header;
    header.width = spec.width;
    header.height = spec.height;
    header.colour = colour;
    header.alpha = alpha;
    header.alphaPremultiplied = alpha && spec.get_int_attribute("oiio:UnassociatedAlpha", 0) == 0;
    header.sample = std::int32_t(sample);
    header.bits = spec.get_int_attribute("oiio:BitsPerSample", int(spec.format.size() * 8));
    header.isFloat = spec.format.is_floating_point();
    header.orientation = std::clamp(spec.get_int_attribute("Orientation", 1), 1, 8);
    writeAll(fd, &header, sizeof header);

    // Rows in chunks of about 16 MB: all channels as read, then the ones kept.
    const std::size_t sampleBytes = type.size();
    const std::size_t inPixel = sampleBytes * std::size_t(spec.nchannels);
    const std::size_t outPixel = sampleBytes * std::size_t(colour + (alpha ? 1 : 0));
    const int chunkRows = int(std::clamp<std::size_t>((16u << 20) / (inPixel * std::size_t(spec.width)), 1, 256));
    std::vector<std::uint8_t> in(inPixel * std::size_t(spec.width) * std::size_t(chunkRows));
    std::vector<std::uint8_t> out(outPixel * std::size_t(spec.width) * std::size_t(chunkRows));
    for (int y = 0; y < spec.height; y += chunkRows) {
        const int rows = std::min(chunkRows, spec.height - y);
        if (!input.read_scanlines(0, 0, spec.y + y, spec.y + y + rows, 0, 0, spec.nchannels, type, in.data())) {
            throw std::runtime_error(collectedErrors(input));
        }
        const std::size_t pixels = std::size_t(rows) * std::size_t(spec.width);
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t* from = in.data() + i * inPixel;
            std::uint8_t* to = out.data() + i * outPixel;
            std::memcpy(to, from, sampleBytes * std::size_t(colour));
            if (alpha) std::memcpy(to + sampleBytes * colour, from + sampleBytes * alphaIndex, sampleBytes);
        }
        writeAll(fd, out.data(), pixels * outPixel);
    }
    // A reader that met damaged data may still fill the rows; what it reported decides.
    if (input.has_error()) throw std::runtime_error(collectedErrors(input));
    input.close();
}

class PhotoshopDecoder final : public ImageDecoder {
public:
    explicit PhotoshopDecoder(const std::filesystem::path& path) : path_(path) {}

    ImageHeader readHeader() override {
        if (auto problem = unsafeForOpenImageIO(path_, "psd")) throw DecodeFailure(*problem);
        FileByteSource source(path_);
        PhotoshopCheck check = checkPhotoshopStructure(source, LoadedImage::maximumPixels);
        if (!check.structure) throw DecodeFailure(check.problem);
        structure_ = *check.structure;
        for (const PhotoshopResource& resource : structure_.resources) {
            if (resource.id != 1039 || resource.length == 0) continue;
            icc_.resize(std::size_t(resource.length));
            if (!source.readExactly(resource.at, icc_.data(), icc_.size())) icc_.clear();
        }
        ImageHeader header;
        header.width = structure_.width;
        header.height = structure_.height;
        return header;
    }

    DecodedImage decode() override {
        const std::uint64_t pixels = std::uint64_t(structure_.width) * structure_.height;
        // Room for the rows read and the library's own buffers: twice the largest result, and
        // a margin for the library itself.
        ChildLimits limits;
        limits.extraAddressSpace = 2 * pixels * 16 + (std::uint64_t(768) << 20);
        limits.cpuSeconds = int(10 + pixels / 4'000'000);
        limits.wallSeconds = 2 * limits.cpuSeconds + 10;

        std::unique_ptr<OIIO::ImageInput> input = OIIO::ImageInput::create("psd");
        if (!input) throw DecodeFailure(OIIO::geterror());
        const std::string path = path_.string();
        std::optional<ChildProcess> running;
        try {
            running.emplace(limits, "openimageio", [&](int fd) { decodeInChild(*input, path, fd); });
        } catch (const std::runtime_error& error) {
            throw DecodeFailure(error.what());  // no process or pipe to be had
        }
        ChildProcess& child = *running;

        ChildHeader header;
        std::string why;
        if (!child.read(&header, sizeof header)) {
            child.finish(&why);
            throw DecodeFailure("the decoder stopped: " + (why.empty() ? std::string("no result") : why));
        }
        if (header.errorLength > 0) {
            std::string text(std::size_t(std::min(header.errorLength, 4096)), '\0');
            child.read(text.data(), text.size());
            child.finish();
            throw DecodeFailure(text);
        }
        // The child's word is checked against the header read here before anything is sized by it.
        const bool sane = header.width == std::int32_t(structure_.width) &&
                          header.height == std::int32_t(structure_.height) &&
                          (header.colour == 1 || header.colour == 3) && header.sample >= 0 && header.sample <= 3;
        if (!sane) {
            child.finish();
            throw DecodeFailure("the decoder reported another image than the file's header");
        }
        DecodedImage image;
        image.width = header.width;
        image.height = header.height;
        image.layout.sample = imaging::SampleType(header.sample);
        image.layout.channels = header.colour == 3
                                    ? (header.alpha ? imaging::ChannelLayout::RGBA : imaging::ChannelLayout::RGB)
                                    : (header.alpha ? imaging::ChannelLayout::GrayAlpha : imaging::ChannelLayout::Gray);
        image.rowBytes = std::size_t(image.width) * imaging::bytesPerPixel(image.layout);
        image.pixels = allocatePixels(image.rowBytes, image.height);
        if (!image.pixels) throw std::bad_alloc();
        if (!child.read(image.pixels.get(), image.rowBytes * std::size_t(image.height)) || !child.finish(&why)) {
            if (why.empty()) child.finish(&why);
            throw DecodeFailure("the decoder stopped: " + (why.empty() ? std::string("short result") : why));
        }

        image.hasAlpha = header.alpha != 0;
        image.alphaPremultiplied = header.alphaPremultiplied != 0;
        image.isFloat = header.isFloat != 0;
        image.depth = header.bits;
        image.orientation = header.orientation;
        image.colorModel = header.colour == 1 ? imageproperty::colorModelGray : imageproperty::colorModelRGB;
        if (!icc_.empty()) {
            image.pixelSpace = color::ColorSpace::fromICC(icc_.data(), icc_.size());
            image.metadata.icc = std::move(icc_);
        }
        readSourceMetadata(path_, image.metadata);
        image.properties = imageproperty::fromExif(image.metadata.exif);
        return image;
    }

private:
    std::filesystem::path path_;
    PhotoshopStructure structure_;
    std::vector<std::uint8_t> icc_;
};

}  // namespace

std::unique_ptr<ImageDecoder> makePhotoshopDecoder(const std::filesystem::path& path) {
    return std::make_unique<PhotoshopDecoder>(path);
}

}  // namespace zr::engine
