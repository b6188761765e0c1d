// HEIC and HEIF through libheif's C API: 10- and 12-bit images stay deep, the ICC profile or
// the colour description (nclx) and the Exif and XMP blocks are kept. libheif applies the
// file's rotation and mirroring while decoding, so the pixels come out upright.
#include <algorithm>
#include <cstring>

#include <libheif/heif.h>
#include <tbb/parallel_for.h>

#include "engine/loading/ImageDecoder.h"
#include "engine/loading/ImageProperties.h"

namespace zr::engine {
namespace {

// Turns libheif's returned status into an exception, so a sequence of calls stops at the first
// that fails.
void check(heif_error error) {
    if (error.code != heif_error_Ok) throw DecodeFailure(error.message != nullptr ? error.message : "libheif error");
}

// The colour description of video-style files as a colour space.
color::ColorSpacePtr spaceFromNclx(const heif_color_profile_nclx& nclx) {
    using color::ColorSpace;
    using color::TransferCurve;
    // sRGB stands unless a case below replaces it, so unspecified and unknown transfers both end
    // up with it; only the unknown ones are logged.
    TransferCurve curve = TransferCurve::sRGB();
    switch (nclx.transfer_characteristics) {
        case heif_transfer_characteristic_ITU_R_BT_709_5:
        case heif_transfer_characteristic_ITU_R_BT_601_6:
        case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
        case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit:
            curve = TransferCurve::rec709();
            break;
        case heif_transfer_characteristic_linear:
            curve = TransferCurve::linear();
            break;
        case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
            curve = TransferCurve::power(2.2);
            break;
        case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
            curve = TransferCurve::power(2.8);
            break;
        case heif_transfer_characteristic_IEC_61966_2_1:
        case heif_transfer_characteristic_unspecified:
            break;
        default:
            logLibraryWarning("libheif", "transfer characteristic " +
                                             std::to_string(int(nclx.transfer_characteristics)) + " read as sRGB");
            break;
    }
    // Exponent and linear slope must both match before a ready-made sRGB or Display P3 space may
    // stand in; any other curve needs a space built from the primaries.
    bool srgbCurve =
        curve.gamma == TransferCurve::sRGB().gamma && curve.linearSlope == TransferCurve::sRGB().linearSlope;
    switch (nclx.color_primaries) {
        case heif_color_primaries_SMPTE_EG_432_1:
            if (srgbCurve) return ColorSpace::displayP3();
            return ColorSpace::fromPrimaries("Display P3",
                                             {{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, {0.3127, 0.3290}}, curve);
        case heif_color_primaries_ITU_R_BT_2020_2_and_2100_0:
            return ColorSpace::fromPrimaries("ITU-R BT.2020",
                                             {{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}, {0.3127, 0.3290}}, curve);
        // Unspecified and unlisted primaries are read as BT.709, which sRGB shares.
        default:
            if (srgbCurve) return ColorSpace::sRGB();
            return ColorSpace::fromPrimaries("ITU-R BT.709",
                                             {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, {0.3127, 0.3290}}, curve);
    }
}

// Decodes either the primary image or its first thumbnail. readHeader opens the file and picks
// handle_, which decode depends on; the handles and the context belong to this object and live
// until it is destroyed.
class HeifDecoder final : public ImageDecoder {
public:
    HeifDecoder(const std::filesystem::path& path, bool thumbnail) : path_(path), thumbnail_(thumbnail) {}

    // The null checks matter when readHeader threw halfway, leaving only some of the three set.
    // Handles are released before the context they came from.
    ~HeifDecoder() override {
        if (handle_ != nullptr) heif_image_handle_release(handle_);
        if (primary_ != nullptr) heif_image_handle_release(primary_);
        if (context_ != nullptr) heif_context_free(context_);
    }

    ImageHeader readHeader() override {
        context_ = heif_context_alloc();
        if (context_ == nullptr) throw std::bad_alloc();
        check(heif_context_read_from_file(context_, path_.c_str(), nullptr));
        check(heif_context_get_primary_image_handle(context_, &handle_));
        if (thumbnail_) {
            // The primary image stays for its profile and metadata.
            heif_item_id id = 0;
            // Room for one id is enough, as only the first thumbnail is used.
            if (heif_image_handle_get_list_of_thumbnail_IDs(handle_, &id, 1) < 1) throw DecodeFailure("no thumbnail");
            primary_ = handle_;
            // Cleared before the next call, which can throw: with both members on the same handle
            // the destructor would release it twice.
            handle_ = nullptr;
            check(heif_image_handle_get_thumbnail(primary_, id, &handle_));
        }
        ImageHeader header;
        // In thumbnail mode this is the thumbnail's size, since handle_ has been switched by now.
        header.width = heif_image_handle_get_width(handle_);
        header.height = heif_image_handle_get_height(handle_);
        return header;
    }

    DecodedImage decode() override {
        DecodedImage image;
        bool alpha = heif_image_handle_has_alpha_channel(handle_) != 0;
        // Anything reported below 8 bits counts as 8, so the choice here is between one byte and
        // two bytes per sample.
        int bits = std::max(8, heif_image_handle_get_luma_bits_per_pixel(handle_));
        bool deep = bits > 8;
        // Interleaved output puts all channels in one plane, so a single copy of each row is
        // enough. Deep samples are requested as little-endian pairs, the order in which copyRows
        // joins them.
        heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                  : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
        heif_image* decoded = nullptr;
        check(heif_decode_image(handle_, &decoded, heif_colorspace_RGB, chroma, nullptr));
        // Frees the decoded image on every way out, including the exceptions thrown below.
        std::unique_ptr<heif_image, decltype(&heif_image_release)> owner(decoded, heif_image_release);

        int stride = 0;
        const std::uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
        // The size comes from the decoded plane and not from the header, because this plane is
        // what gets copied.
        image.width = heif_image_get_width(decoded, heif_channel_interleaved);
        image.height = heif_image_get_height(decoded, heif_channel_interleaved);
        if (plane == nullptr || image.width < 1 || image.height < 1) throw DecodeFailure("no decoded plane");
        int channels = alpha ? 4 : 3;
        image.layout = {deep ? imaging::SampleType::U16 : imaging::SampleType::U8,
                        alpha ? imaging::ChannelLayout::RGBA : imaging::ChannelLayout::RGB};
        // Rows are packed without padding: 4000 RGBA pixels of 10 bits take 4000 × 4 × 2 = 32,000
        // bytes.
        image.rowBytes = std::size_t(image.width) * std::size_t(channels) * (deep ? 2 : 1);
        // The plane's rows may be padded and so longer than ours; shorter ones would make copyRows
        // read beyond them.
        if (std::size_t(stride) < image.rowBytes) throw DecodeFailure("short rows");
        image.pixels = allocatePixels(image.rowBytes, image.height);
        if (!image.pixels) throw std::bad_alloc();
        // The range is the number of bits that carry the value, such as 10, not the 16 each sample
        // occupies; copyRows derives its shift from it.
        int storedBits = deep ? heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved) : 8;
        copyRows(plane, std::size_t(stride), image, storedBits);

        // Depth keeps the file's own figure, so a 10-bit image reports 10 although its layout is
        // U16.
        image.depth = bits;
        image.hasAlpha = alpha;
        image.alphaPremultiplied = alpha && heif_image_handle_is_premultiplied_alpha(handle_) != 0;
        // The decoded handle's own profile comes first. A thumbnail that yields no colour space
        // borrows the primary's, and in thumbnail mode the metadata is read from the primary
        // alone.
        readProfile(image, handle_);
        if (!image.pixelSpace && primary_ != nullptr) readProfile(image, primary_);
        readMetadataBlocks(image.metadata, primary_ != nullptr ? primary_ : handle_);
        // Needs metadata.exif, so it has to follow readMetadataBlocks.
        image.properties = imageproperty::fromExif(image.metadata.exif);
        // The pixels are already turned upright; the Exif orientation no longer applies.
        image.properties.erase(imageproperty::orientation);
        if (image.properties.contains(imageproperty::tiffDictionary)) {
            image.properties[imageproperty::tiffDictionary].erase("Orientation");
        }
        return image;
    }

private:
    // Deep samples are widened from their stored range (10 or 12 bits) to the full 16 bits.
    static void copyRows(const std::uint8_t* plane, std::size_t stride, DecodedImage& image, int storedBits) {
        std::uint8_t* out = image.pixels.get();
        std::size_t rowBytes = image.rowBytes;
        // Samples of 8 or of full 16 bits are copied as they are; only 9 to 15 bits need spreading
        // over the 16-bit range.
        bool widen = image.layout.sample == imaging::SampleType::U16 && storedBits > 8 && storedBits < 16;
        int shift = 16 - storedBits;
        // Each row is written by one task and read from its own source row, so the rows can run in
        // parallel without locks.
        tbb::parallel_for(0, image.height, [&](int y) {
            const std::uint8_t* from = plane + std::size_t(y) * stride;
            std::uint8_t* to = out + std::size_t(y) * rowBytes;
            if (!widen) {
                std::memcpy(to, from, rowBytes);
                return;
            }
            std::size_t samples = rowBytes / 2;
            for (std::size_t i = 0; i < samples; ++i) {
                std::uint16_t v = std::uint16_t(from[2 * i] | from[2 * i + 1] << 8);
                // The top bits are repeated in the gap below, so full scale stays full scale. For
                // 10 bits the shift is 6: 1023 gives 65472 | 63 = 65535, where shifting alone
                // would stop at 65472; 0 stays 0.
                std::uint16_t wide = std::uint16_t(v << shift | v >> (storedBits - shift));
                std::memcpy(to + 2 * i, &wide, 2);
            }
        });
    }

    // An ICC profile is preferred, and the nclx description is read only when no colour space came
    // of it. Failures are not thrown: pixelSpace just stays empty, which decode tests before
    // turning to the primary.
    static void readProfile(DecodedImage& image, heif_image_handle* handle) {
        heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
        if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
            std::vector<std::uint8_t> icc(heif_image_handle_get_raw_color_profile_size(handle));
            if (!icc.empty() && heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok) {
                image.pixelSpace = color::ColorSpace::fromICC(icc.data(), icc.size());
                // Moved only after fromICC has read the bytes; the other way round it would be
                // handed an empty vector.
                image.metadata.icc = std::move(icc);
            }
        }
        if (!image.pixelSpace) {
            heif_color_profile_nclx* nclx = nullptr;
            if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code == heif_error_Ok && nclx != nullptr) {
                image.pixelSpace = spaceFromNclx(*nclx);
                heif_nclx_color_profile_free(nclx);
            }
        }
    }

    // Keeps the first usable Exif block and the first XMP block. One that is empty or cannot be
    // read is skipped, so damaged metadata does not fail the image.
    static void readMetadataBlocks(ImageMetadata& metadata, heif_image_handle* handle) {
        int count = heif_image_handle_get_number_of_metadata_blocks(handle, nullptr);
        if (count <= 0) return;
        std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
        // The count is replaced by the number of ids actually filled in, and the loop must not go
        // past that.
        count = heif_image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids.data(), count);
        for (int i = 0; i < count; ++i) {
            heif_item_id id = ids[std::size_t(i)];
            std::vector<std::uint8_t> data(heif_image_handle_get_metadata_size(handle, id));
            if (data.empty() || heif_image_handle_get_metadata(handle, id, data.data()).code != heif_error_Ok) continue;
            std::string_view type = heif_image_handle_get_metadata_type(handle, id);
            const char* content = heif_image_handle_get_metadata_content_type(handle, id);
            if (type == "Exif" && metadata.exif.empty() && data.size() >= 4) {
                // A 4-byte big-endian offset to the TIFF header comes first.
                std::uint32_t offset = std::uint32_t(data[0]) << 24 | std::uint32_t(data[1]) << 16 |
                                       std::uint32_t(data[2]) << 8 | std::uint32_t(data[3]);
                // The offset counts from after the 4-byte field: 0 starts the copy at byte 4, and
                // 6 at byte 10. Comparing with size - 4, which the size test above keeps from
                // wrapping, holds the start within the data.
                if (offset <= data.size() - 4) metadata.exif.assign(data.begin() + 4 + offset, data.end());
            } else if (type == "mime" && content != nullptr && std::string_view(content) == "application/rdf+xml" &&
                       metadata.xmp.empty()) {
                metadata.xmp = std::move(data);
            }
        }
    }

    std::filesystem::path path_;
    bool thumbnail_;
    heif_context* context_ = nullptr;
    heif_image_handle* handle_ = nullptr;   // the image decoded
    heif_image_handle* primary_ = nullptr;  // the primary image when its thumbnail is decoded
};

}  // namespace

// Only stores the path and the choice; the file is first opened in readHeader, so a bad file shows
// up there.
std::unique_ptr<ImageDecoder> makeHeifDecoder(const std::filesystem::path& path, bool thumbnail) {
    return std::make_unique<HeifDecoder>(path, thumbnail);
}

}  // namespace zr::engine
