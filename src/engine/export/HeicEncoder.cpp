// HEIC through libheif: 8-bit HEVC, alpha as its own image, the colour profile and metadata as
// libheif's own blocks (Exif, and XMP that also carries the IPTC fields). The file goes out
// through libheif's writer interface, whose errors come back to us (its own file writing
// ignores them).
#include <algorithm>
#include <memory>
#include <string>

#include <libheif/heif.h>

#include "engine/export/ImageEncoder.h"

namespace zr::engine {
namespace {

std::string describe(heif_error error, const char* what) {
    return std::string(what) + ": " + (error.message ? error.message : "libheif error");
}

void check(heif_error error, const char* what) {
    if (error.code != heif_error_Ok) throw EncodeError(describe(error, what));
}

// Metadata libheif will not take is a refusal of the metadata, not a failure of the file.
void checkMetadata(heif_error error, const char* what) {
    if (error.code != heif_error_Ok) throw MetadataRefused(describe(error, what));
}

std::string cannotCode(const RenderedImage& image) {
    return "HEVC cannot code a picture of " + std::to_string(image.width) + " × " + std::to_string(image.height) +
           " pixels; JPEG, PNG and TIFF can hold it";
}

heif_error writeToSink(heif_context*, const void* data, size_t size, void* userData) {
    auto* sink = static_cast<platform::FileSink*>(userData);
    if (sink->tryWrite(data, size)) return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
    return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "the file cannot be written"};
}

}  // namespace

void encodeHeic(const RenderedImage& image, platform::FileSink& sink, const EncodeRequest& request) {
    const bool alpha = image.alpha != RenderedAlpha::none;
    const int channels = alpha ? 4 : 3;
    // libheif codes a side shorter than 32 pixels in 16-pixel blocks, which x265 allows only up
    // to level 4.1, whose pictures are at most 4222 pixels wide or high (libheif pads sides to
    // multiples of 8); x265 refuses anything longer, and leaks as it does. libheif 1.15 has no
    // grid to cut such a picture into pieces.
    const int shortSide = std::min(image.width, image.height);
    const int longSide = (std::max(image.width, image.height) + 7) / 8 * 8;
    if (shortSide < 32 && longSide > 4222) throw EncodeError(cannotCode(image));

    std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
    if (!context) throw EncodeError("libheif context not made");

    heif_image* rawImage = nullptr;
    check(heif_image_create(image.width, image.height, heif_colorspace_RGB,
                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &rawImage),
          "HEIC image not made");
    std::unique_ptr<heif_image, decltype(&heif_image_release)> heifImage(rawImage, heif_image_release);
    check(heif_image_add_plane(heifImage.get(), heif_channel_interleaved, image.width, image.height, 8),
          "HEIC plane not made");
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(heifImage.get(), heif_channel_interleaved, &stride);
    if (!plane) throw EncodeError("HEIC plane not available");

    // HEIC is written with 8 bits; 16-bit samples are rounded to them.
    for (int y = 0; y < image.height; ++y)
        fileRows8(image, y, 1, channels, plane + static_cast<std::size_t>(y) * stride);
    const std::vector<std::uint8_t> icc = embeddableProfile(image.iccProfile);
    if (!icc.empty()) {
        check(heif_image_set_raw_color_profile(heifImage.get(), "prof", icc.data(), icc.size()),
              "HEIC colour profile not set");
    }

    heif_encoder* rawEncoder = nullptr;
    check(heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder), "no HEVC encoder");
    std::unique_ptr<heif_encoder, decltype(&heif_encoder_release)> encoder(rawEncoder, heif_encoder_release);
    check(heif_encoder_set_lossy_quality(encoder.get(), encoderQuality(request.quality)), "HEIC quality not set");
    // x265's "medium" halves libheif's default "slow" on a 24-megapixel photograph; the file is
    // within 0.2 % of its size.
    heif_encoder_set_parameter_string(encoder.get(), "preset", "medium");

    std::unique_ptr<heif_encoding_options, decltype(&heif_encoding_options_free)> options(heif_encoding_options_alloc(),
                                                                                          heif_encoding_options_free);
    options->save_alpha_channel = alpha ? 1 : 0;
    heif_image_handle* rawHandle = nullptr;
    check(heif_context_encode_image(context.get(), heifImage.get(), encoder.get(), options.get(), &rawHandle),
          "HEIC not encoded");
    std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(rawHandle,
                                                                                    heif_image_handle_release);

    OutputMetadata mark;
    const OutputMetadata* metadata = request.metadata;
    if (!metadata && request.tagged) {
        mark = softwareTagMetadata();
        metadata = &mark;
    }
    if (metadata) {
        if (!metadata->exif.empty()) {
            checkMetadata(heif_context_add_exif_metadata(context.get(), handle.get(), metadata->exif.data(),
                                                         static_cast<int>(metadata->exif.size())),
                          "HEIC Exif not added");
        }
        std::string xmp;
        try {
            xmp = xmpWithIptc(*metadata);
        } catch (const std::exception& error) {
            throw MetadataRefused(error.what());
        }
        if (!xmp.empty()) {
            checkMetadata(
                heif_context_add_XMP_metadata(context.get(), handle.get(), xmp.data(), static_cast<int>(xmp.size())),
                "HEIC XMP not added");
        }
    }
    heif_writer writer{1, writeToSink};
    heif_error written = heif_context_write(context.get(), &writer, &sink);
    if (sink.error() != 0) throwWriteError(sink);
    check(written, "HEIC not written");
}

}  // namespace zr::engine
