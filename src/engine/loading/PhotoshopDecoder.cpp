// Photoshop files through OpenImageIO's module, the one format it still reads here. Its 2.4 reader
// trusts the lengths and rectangles of the file, so the file's structure is walked and bounded
// first, and the library then runs in a child process with an address-space and a time limit:
// whatever a structure not foreseen here claims fails in the child, never in the program.
#include <algorithm>
#include <optional>

#include "engine/loading/ChildProcess.h"
#include "engine/loading/ImageDecoder.h"
#include "engine/loading/ImageProperties.h"
#include "engine/loading/LoadedImage.h"
#include "engine/loading/OpenImageIO.h"
#include "engine/loading/PhotoshopStructure.h"
#include "engine/loading/SourceMetadata.h"

namespace zr::engine {
namespace {

using ChildHeader = openimageio::PhotoshopChildHeader;
static_assert(int(imaging::SampleType::U8) == 0 && int(imaging::SampleType::U16) == 1 &&
              int(imaging::SampleType::F16) == 2 && int(imaging::SampleType::F32) == 3);

// The module's reader, released when the decode ends.
class PhotoshopReader {
public:
    explicit PhotoshopReader(const openimageio::ModuleTable& module) : module_(module) {
        std::string error;
        reader_ = module_.createPhotoshopReader(&error);
        if (reader_ == nullptr) throw DecodeFailure(error);
    }
    ~PhotoshopReader() { module_.destroyPhotoshopReader(reader_); }
    PhotoshopReader(const PhotoshopReader&) = delete;
    PhotoshopReader& operator=(const PhotoshopReader&) = delete;

    void decodeInChild(const std::string& path, int fd) { module_.decodePhotoshopInChild(reader_, path.c_str(), fd); }

private:
    const openimageio::ModuleTable& module_;
    void* reader_ = nullptr;
};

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

        PhotoshopReader reader(openImageIO());
        const std::string path = path_.string();
        std::optional<ChildProcess> running;
        try {
            running.emplace(limits, "openimageio", [&](int fd) { reader.decodeInChild(path, fd); });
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
