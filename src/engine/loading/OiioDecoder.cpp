// PNG, TIFF, WebP, Photoshop and the other formats OpenImageIO reads. Alpha is asked for
// unassociated, so that it is premultiplied once, in linear light, after colour conversion.
#include <algorithm>
#include <optional>
#include <string_view>

#include <OpenImageIO/imageio.h>

#include "engine/loading/ImageDecoder.h"
#include "engine/loading/ImageProperties.h"
#include "engine/loading/SourceMetadata.h"
#include "engine/loading/TiffStructure.h"

namespace zr::engine {
namespace {

std::string collectedErrors(OIIO::ImageInput* input) {
    std::string text = input != nullptr ? input->geterror() : std::string();
    std::string global = OIIO::geterror();
    if (!global.empty()) text += (text.empty() ? "" : "; ") + global;
    return text.empty() ? std::string("unreadable") : text;
}

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

std::vector<std::uint8_t> readBytes(const ByteSource& source, std::uint64_t at, std::uint64_t length) {
    if (length == 0 || length > source.size()) return {};
    std::vector<std::uint8_t> bytes(length);
    if (!source.readExactly(at, bytes.data(), bytes.size())) return {};
    return bytes;
}

// The ICC profile of a TIFF's first directory; empty when there is none or it cannot be read.
std::vector<std::uint8_t> tiffProfile(const ByteSource& source) {
    TiffStructure tiff(source);
    auto directory = tiff.readDirectory(tiff.firstDirectoryOffset());
    const TiffStructure::Entry* entry = TiffStructure::find(directory, 34675);
    if (entry == nullptr || (entry->type != 1 && entry->type != 7)) return {};
    return readBytes(source, entry->valueOffset, entry->count);
}

struct PhotoshopResource {
    std::uint16_t id = 0;
    std::uint64_t at = 0;  // of the data
    std::uint64_t length = 0;
};

// The image resources of a Photoshop file; none when a section or a resource claims more bytes
// than the file holds. OpenImageIO 2.4 allocates (and clears) what such a length claims before
// it reads: gigabytes for a few damaged bytes.
std::optional<std::vector<PhotoshopResource>> photoshopResources(const ByteSource& source) {
    std::uint8_t field[8];
    auto length = [&](std::uint64_t at, std::size_t bytes) -> std::optional<std::uint64_t> {
        if (!source.readExactly(at, field, bytes)) return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i) value = value << 8 | field[i];
        return value;
    };
    const std::uint64_t size = source.size();
    auto version = length(4, 2);
    auto mode = length(26, 4);  // colour mode data
    if (!version || !mode || 30 + *mode > size) return std::nullopt;
    std::uint64_t at = 30 + *mode;
    auto section = length(at, 4);
    if (!section || at + 4 + *section > size) return std::nullopt;
    at += 4;
    const std::uint64_t end = at + *section;
    std::vector<PhotoshopResource> resources;
    while (at + 12 <= end) {
        std::uint8_t head[7];  // signature, identifier, length of the name
        if (!source.readExactly(at, head, sizeof head)) return std::nullopt;
        at += 6 + ((2 + std::uint64_t(head[6])) & ~std::uint64_t(1));  // the name, padded to even
        auto data = length(at, 4);
        if (!data || at + 4 + *data > end) return std::nullopt;
        resources.push_back({std::uint16_t(head[4] << 8 | head[5]), at + 4, *data});
        at += 4 + *data + (*data & 1);
    }
    // Layers and masks: a 4-byte length, 8 bytes in the large format (version 2).
    const std::size_t bytes = *version == 2 ? 8 : 4;
    auto layers = length(end, bytes);
    if (!layers || end + bytes + *layers > size) return std::nullopt;
    return resources;
}

// OpenImageIO 2.4 trusts lengths inside an embedded profile when it describes it: a "text" or
// "desc" tag shorter than its own header, or a multi-language text whose name lies outside the
// profile, makes it read far past the data. Such a profile is damaged and its file is refused
// before the library parses it.
bool profileIsSafeToParse(const std::vector<std::uint8_t>& icc) {
    const std::uint64_t size = icc.size();
    if (size == 0) return true;
    if (size < 132) return false;
    const std::uint64_t count = bigEndian32(&icc[128]);
    for (std::uint64_t i = 0; i < count && 132 + 12 * (i + 1) <= size; ++i) {
        const std::uint8_t* entry = &icc[132 + 12 * i];
        const std::uint64_t offset = bigEndian32(entry + 4);
        const std::uint64_t length = bigEndian32(entry + 8);
        if (offset + std::max<std::uint64_t>(4, length) > size) return false;
        std::string_view type(reinterpret_cast<const char*>(&icc[offset]), 4);
        if ((type == "text" && length < 8) || (type == "desc" && length < 12)) return false;
        if (type != "mluc") continue;
        // Records of 12 bytes (language, country, length, offset from the tag) after a 16-byte head.
        if (length < 16 || bigEndian32(&icc[offset + 12]) != 12) return false;
        const std::uint64_t records = bigEndian32(&icc[offset + 8]);
        for (std::uint64_t r = 0; r < records; ++r) {
            const std::uint64_t record = offset + 16 + 12 * r;
            if (record + 12 > size) return false;
            if (offset + bigEndian32(&icc[record + 8]) + bigEndian32(&icc[record + 4]) > size) return false;
        }
    }
    return true;
}

// Samples keep their type where the image layer stores it; other types become float.
OIIO::TypeDesc storedType(OIIO::TypeDesc format, imaging::SampleType& sample) {
    switch (format.basetype) {
    case OIIO::TypeDesc::UINT8: sample = imaging::SampleType::U8; return OIIO::TypeDesc::UINT8;
    case OIIO::TypeDesc::UINT16: sample = imaging::SampleType::U16; return OIIO::TypeDesc::UINT16;
    case OIIO::TypeDesc::HALF: sample = imaging::SampleType::F16; return OIIO::TypeDesc::HALF;
    default: sample = imaging::SampleType::F32; return OIIO::TypeDesc::FLOAT;
    }
}

}  // namespace

std::optional<std::string> unsafeForOpenImageIO(const std::filesystem::path& path, const std::string& format) {
    FileByteSource source(path);
    std::vector<std::uint8_t> icc;
    if (format == "tiff") icc = tiffProfile(source);
    if (format == "psd") {
        auto resources = photoshopResources(source);
        if (!resources) return "a section longer than the file";
        for (const PhotoshopResource& resource : *resources) {
            if (resource.id == 1039) icc = readBytes(source, resource.at, resource.length);
        }
    }
    if (!profileIsSafeToParse(icc)) return "damaged ICC profile";
    return std::nullopt;
}

namespace {

class OiioDecoder final : public ImageDecoder {
public:
    OiioDecoder(const std::filesystem::path& path, std::string format) : path_(path), format_(std::move(format)) {}

    ImageHeader readHeader() override {
        if (auto problem = unsafeForOpenImageIO(path_, format_)) throw DecodeFailure(*problem);
        OIIO::ImageSpec config;
        config.attribute("oiio:UnassociatedAlpha", 1);
        // The plug-in of the sniffed format, whatever the file's extension says.
        input_ = OIIO::ImageInput::create(format_.empty() ? path_.string() : format_);
        OIIO::ImageSpec opened;
        if (!input_ || !input_->open(path_.string(), opened, config)) {
            std::string why = collectedErrors(input_.get());
            input_.reset();
            throw DecodeFailure(why);
        }
        const OIIO::ImageSpec& spec = input_->spec();
        if (spec.depth > 1 || spec.nchannels < 1) throw DecodeFailure("volume or channel-less image");
        // OpenImageIO 2.4 allocates whole tiles before reading them: a tile larger than the
        // image (and than tiles are ever made) claims memory the file cannot fill.
        if (spec.tile_width > 0 && double(spec.tile_width) * double(std::max(spec.tile_height, 1)) >
                                       std::max(double(spec.width) * double(spec.height), 4096.0 * 4096.0)) {
            throw DecodeFailure("tiles larger than the image");
        }
        // OpenImageIO 2.4 turns CMYK below 8 bits into RGB wrongly from strips and past the
        // end of its buffer from tiles.
        if (spec.get_int_attribute("tiff:PhotometricInterpretation", -1) == 5 &&
            spec.get_int_attribute("oiio:BitsPerSample", 8) < 8) {
            throw DecodeFailure("CMYK below 8 bits per sample");
        }
        ImageHeader header;
        header.width = spec.width;
        header.height = spec.height;
        header.orientation = std::clamp(spec.get_int_attribute("Orientation", 1), 1, 8);
        return header;
    }

    DecodedImage decode() override {
        const OIIO::ImageSpec spec = input_->spec();
        DecodedImage image;
        image.width = spec.width;
        image.height = spec.height;
        image.orientation = std::clamp(spec.get_int_attribute("Orientation", 1), 1, 8);

        // A reader may name an alpha channel that is not there (the GIF reader says 4 of 4).
        const int namedAlpha = spec.alpha_channel < spec.nchannels ? spec.alpha_channel : -1;
        bool alpha = namedAlpha >= 0 || spec.nchannels == 2 || spec.nchannels >= 4;
        int colour = spec.nchannels >= 3 ? 3 : 1;
        int channels = colour + (alpha ? 1 : 0);
        imaging::SampleType sample;
        OIIO::TypeDesc type = storedType(spec.format, sample);
        image.layout.sample = sample;
        image.layout.channels = colour == 3 ? (alpha ? imaging::ChannelLayout::RGBA : imaging::ChannelLayout::RGB)
                                            : (alpha ? imaging::ChannelLayout::GrayAlpha : imaging::ChannelLayout::Gray);
        image.rowBytes = std::size_t(image.width) * std::size_t(channels) * type.size();
        image.pixels = allocatePixels(image.rowBytes, image.height);
        if (!image.pixels) throw std::bad_alloc();

        // Alpha is the channel the file names as alpha, or else the one after the colour.
        int alphaIndex = namedAlpha >= 0 ? namedAlpha : colour;
        bool ok;
        if (!alpha || alphaIndex == colour) {
            ok = input_->read_image(0, 0, 0, channels, type, image.pixels.get(), OIIO::AutoStride,
                                    OIIO::stride_t(image.rowBytes));
        } else {
            std::size_t sampleBytes = type.size();
            OIIO::stride_t pixelBytes = OIIO::stride_t(channels * sampleBytes);
            ok = input_->read_image(0, 0, 0, colour, type, image.pixels.get(), pixelBytes,
                                    OIIO::stride_t(image.rowBytes)) &&
                 input_->read_image(0, 0, alphaIndex, alphaIndex + 1, type, image.pixels.get() + colour * sampleBytes,
                                    pixelBytes, OIIO::stride_t(image.rowBytes));
        }
        // A reader that met damaged data may still fill the buffer; what it reported decides.
        if (!ok || input_->has_error()) throw DecodeFailure(collectedErrors(input_.get()));

        image.hasAlpha = alpha;
        // Readers that keep alpha unassociated say so; the others hand over premultiplied colour.
        image.alphaPremultiplied = alpha && spec.get_int_attribute("oiio:UnassociatedAlpha", 0) == 0;
        image.isFloat = spec.format.is_floating_point();
        int bits = spec.get_int_attribute("oiio:BitsPerSample", int(spec.format.size() * 8));
        image.depth = bits;
        int photometric = spec.get_int_attribute("tiff:PhotometricInterpretation", -1);
        image.colorModel = photometric == 5 ? imageproperty::colorModelCMYK
                           : colour == 1    ? imageproperty::colorModelGray
                                            : imageproperty::colorModelRGB;

        if (const OIIO::ParamValue* icc = spec.find_attribute("ICCProfile")) {
            const auto* bytes = static_cast<const std::uint8_t*>(icc->data());
            image.metadata.icc.assign(bytes, bytes + icc->datasize());
            image.pixelSpace = color::ColorSpace::fromICC(bytes, icc->datasize());
        }
        readSourceMetadata(path_, image.metadata);
        image.properties = imageproperty::fromExif(image.metadata.exif);
        if (std::string_view(input_->format_name()) == "png") {
            std::string software = spec.get_string_attribute("Software");
            if (!software.empty()) image.properties[imageproperty::pngDictionary][imageproperty::software] = software;
        }
        input_->close();
        return image;
    }

private:
    std::filesystem::path path_;
    std::string format_;
    std::unique_ptr<OIIO::ImageInput> input_;
};

}  // namespace

std::unique_ptr<ImageDecoder> makeOiioDecoder(const std::filesystem::path& path, const std::string& format) {
    return std::make_unique<OiioDecoder>(path, format);
}

}  // namespace zr::engine
