#include "engine/loading/PhotoshopStructure.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "engine/loading/ImageTypeSniffer.h"

namespace zr::engine {
namespace {

// Photoshop's own bound on a side, for documents and layers alike (PSB).
constexpr std::int64_t kMaxSide = 300000;
// Decompressed data is at most this many times its compressed length (deflate's bound is
// 1032; PackBits' is 64): a channel may not claim more pixels than its bytes can hold.
constexpr double kMaxExpansion = 1100;

class Problem {
public:
    explicit Problem(std::string what) : what_(std::move(what)) {}
    const std::string& what() const { return what_; }

private:
    std::string what_;
};

// Big-endian reads within [0, end) of the source; a read past `end` is a Problem.
class Reader {
public:
    Reader(const ByteSource& source, std::uint64_t at, std::uint64_t end) : source_(source), at_(at), end_(end) {}

    std::uint64_t at() const { return at_; }
    std::uint64_t end() const { return end_; }
    std::uint64_t left() const { return end_ - at_; }

    std::uint64_t number(std::size_t bytes) {
        std::uint8_t field[8];
        if (bytes > left() || !source_.readExactly(at_, field, bytes)) throw Problem("a field past its section");
        at_ += bytes;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i) value = value << 8 | field[i];
        return value;
    }
    std::int64_t signed32() { return std::int32_t(std::uint32_t(number(4))); }
    std::string_view key(char (&out)[4]) {
        if (4 > left() || !source_.readExactly(at_, out, 4)) throw Problem("a field past its section");
        at_ += 4;
        return std::string_view(out, 4);
    }
    void skip(std::uint64_t bytes, const char* what) {
        if (bytes > left()) throw Problem(std::string(what) + " longer than its section");
        at_ += bytes;
    }
    // The next `length` bytes as a reader of their own.
    Reader part(std::uint64_t length, const char* what) {
        if (length > left()) throw Problem(std::string(what) + " longer than its section");
        Reader inner(source_, at_, at_ + length);
        at_ += length;
        return inner;
    }
    // A length followed by that many bytes within this reader; a reader over them.
    Reader section(std::size_t lengthBytes, const char* what) { return part(number(lengthBytes), what); }

private:
    const ByteSource& source_;
    std::uint64_t at_;
    std::uint64_t end_;
};

struct Rect {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool valid() const { return width >= 0 && height >= 0 && width <= kMaxSide && height <= kMaxSide; }
};

Rect readRect(Reader& reader) {
    const std::int64_t top = reader.signed32(), left = reader.signed32();
    const std::int64_t bottom = reader.signed32(), right = reader.signed32();
    return Rect{right - left, bottom - top};
}

// Bytes of one row of `width` samples of `depth` bits.
std::uint64_t rowBytes(std::int64_t width, int depth) {
    return depth == 1 ? (std::uint64_t(width) + 7) / 8 : std::uint64_t(width) * std::uint64_t(depth / 8);
}

// A block of layer records and their channel data (the layer info, or an "Lr16", "Lr32" or
// "Layr" block of 16- and 32-bit documents). Every channel's rectangle is bounded by the
// bytes it has: OpenImageIO 2.4 sizes its row tables and buffers from the rectangles.
void checkLayers(Reader block, bool large, int depth) {
    if (block.left() < 2) return;
    const std::int64_t count = std::abs(std::int16_t(std::uint16_t(block.number(2))));
    struct Channel {
        std::int16_t id;
        std::uint64_t length;
        Rect rect;
    };
    std::vector<Channel> channels;
    for (std::int64_t layer = 0; layer < count; ++layer) {
        const Rect rect = readRect(block);
        if (!rect.valid()) throw Problem("a layer rectangle out of range");
        const std::uint64_t channelCount = block.number(2);
        if (channelCount > 56) throw Problem("a layer with too many channels");
        const std::size_t first = channels.size();
        for (std::uint64_t c = 0; c < channelCount; ++c) {
            const auto id = std::int16_t(std::uint16_t(block.number(2)));
            channels.push_back({id, block.number(large ? 8 : 4), rect});
        }
        char signature[4];
        if (block.key(signature) != "8BIM") throw Problem("a layer record without its signature");
        block.skip(8, "a layer record");  // blend mode, opacity, clipping, flags, filler
        Reader extra = block.section(4, "a layer's extra data");
        Reader mask = extra.section(4, "a layer mask");
        Rect maskRect = rect, realRect = rect;
        const std::uint64_t maskLength = mask.left();
        if (maskLength >= 16) maskRect = realRect = readRect(mask);
        if (maskLength >= 36) {
            // The real mask's rectangle closes the block.
            mask.skip(mask.left() - 16, "a layer mask");
            realRect = readRect(mask);
        }
        for (std::size_t c = first; c < channels.size(); ++c) {
            if (channels[c].id == -2) channels[c].rect = maskRect;
            if (channels[c].id == -3) channels[c].rect = realRect;
        }
    }
    // The channel data follows the records, layer by layer, each channel with its compression.
    for (const Channel& channel : channels) {
        // A mask's rectangle matters only to a channel that is read with it.
        if (!channel.rect.valid()) throw Problem("a layer mask rectangle out of range");
        Reader data = block.part(channel.length, "a layer channel");
        const double bytes = double(rowBytes(channel.rect.width, depth)) * double(channel.rect.height);
        if (bytes == 0) continue;
        if (bytes > kMaxExpansion * double(channel.length)) throw Problem("a layer channel larger than its data");
        const std::uint64_t compression = data.number(2);
        // RLE: a length for every row first.
        if (compression == 1 && double(channel.rect.height) * (large ? 4 : 2) > double(data.left())) {
            throw Problem("layer row lengths past the channel's data");
        }
    }
}

}  // namespace

PhotoshopCheck checkPhotoshopStructure(const ByteSource& source, long long maximumPixels) {
    PhotoshopCheck check;
    try {
        PhotoshopStructure psd;
        Reader file(source, 0, source.size());
        char signature[4];
        if (file.key(signature) != "8BPS") throw Problem("no Photoshop signature");
        psd.version = std::uint16_t(file.number(2));
        if (psd.version != 1 && psd.version != 2) throw Problem("unknown version");
        const bool large = psd.version == 2;
        file.skip(6, "the header");
        psd.channels = std::uint16_t(file.number(2));
        psd.height = std::uint32_t(file.number(4));
        psd.width = std::uint32_t(file.number(4));
        psd.depth = std::uint16_t(file.number(2));
        psd.colorMode = std::uint16_t(file.number(2));
        if (psd.channels < 1 || psd.channels > 56) throw Problem("channel count out of range");
        if (psd.depth != 1 && psd.depth != 8 && psd.depth != 16 && psd.depth != 32) throw Problem("unknown depth");

        file.section(4, "the colour mode data");

        Reader resources = file.section(4, "the image resources");
        while (resources.left() >= 12) {
            char kind[4];
            resources.key(kind);
            const auto id = std::uint16_t(resources.number(2));
            const std::uint64_t nameLength = resources.number(1);
            resources.skip(nameLength + ((nameLength + 1) & 1), "a resource name");  // padded to even
            Reader data = resources.section(4, "an image resource");
            if (data.left() & 1) resources.skip(std::min<std::uint64_t>(1, resources.left()), "padding");
            psd.resources.push_back({id, data.at(), data.left()});
            if (id == 1033 || id == 1036) {
                // A thumbnail: 28 bytes of description, then JPEG data. OpenImageIO 2.4 takes the
                // JPEG's length as the resource's less 28 (4 GB for a shorter one) and decodes it
                // at the size its frame claims.
                if (data.left() < 28) throw Problem("a thumbnail resource shorter than its description");
                std::vector<std::uint8_t> jpeg(std::size_t(std::min<std::uint64_t>(data.left() - 28, 1 << 16)));
                if (!jpeg.empty() && source.readExactly(data.at() + 28, jpeg.data(), jpeg.size())) {
                    if (auto header = probeImageHeader(MemoryByteSource(jpeg), imagetype::jpeg)) {
                        if (header->width > 0 && header->height > maximumPixels / std::max(1LL, header->width)) {
                            throw Problem("a thumbnail larger than the pixel limit");
                        }
                    }
                }
            }
        }

        Reader layersAndMasks = file.section(large ? 8 : 4, "the layers and masks");
        if (layersAndMasks.left() > 0) {
            Reader info = layersAndMasks.section(large ? 8 : 4, "the layer info");
            checkLayers(info, large, psd.depth);
            if (layersAndMasks.left() >= 4) layersAndMasks.section(4, "the global layer mask");
            // Further blocks: signature, key, length (8 bytes in PSB for some keys), data.
            static constexpr std::array<std::string_view, 13> longKeys{
                "LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn", "Alph", "FMsk", "lnk2", "FEid", "FXid", "PxSD"};
            while (layersAndMasks.left() >= 12) {
                char blockSignature[4], key[4];
                std::string_view sig = layersAndMasks.key(blockSignature);
                if (sig != "8BIM" && sig != "8B64") break;
                std::string_view name = layersAndMasks.key(key);
                const bool longLength = large && std::find(longKeys.begin(), longKeys.end(), name) != longKeys.end();
                Reader block = layersAndMasks.section(longLength ? 8 : 4, "an additional layer block");
                if (name == "Lr16" || name == "Lr32" || name == "Layr") checkLayers(block, large, psd.depth);
            }
        }

        // The merged image: with RLE, a row length for every row of every channel comes first.
        const std::uint64_t compression = file.number(2);
        if (compression == 1) {
            const double counts = double(psd.channels) * double(psd.height) * (large ? 4 : 2);
            if (counts > double(file.left())) throw Problem("image row lengths past the end of the file");
        }
        check.structure = std::move(psd);
    } catch (const Problem& problem) {
        check.problem = problem.what();
    }
    return check;
}

}  // namespace zr::engine
