// HEIC through libheif: 8-bit HEVC, alpha as its own image, the colour profile and metadata as
// libheif's own blocks (Exif, and XMP that also carries the IPTC fields).
#include <memory>
#include <string>

#include <libheif/heif.h>

#include "engine/export/ImageEncoder.h"

namespace zr::engine {
namespace {

void check(heif_error error, const char* what) {
    if (error.code != heif_error_Ok) {
        throw EncodeError(std::string(what) + ": " + (error.message ? error.message : "libheif error"));
    }
}

}  // namespace

void encodeHeic(const RenderedImage& image, const std::filesystem::path& file, const EncodeRequest& request) {
    const bool alpha = image.alpha != RenderedAlpha::none;
    const int channels = alpha ? 4 : 3;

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

    if (image.bitsPerComponent == 8) {
        for (int y = 0; y < image.height; ++y) fileRows(image, y, 1, channels, plane + static_cast<std::size_t>(y) * stride);
    } else {
        // HEIC is written with 8 bits; 16-bit samples are rounded down to them.
        std::vector<std::uint16_t> row(static_cast<std::size_t>(image.width) * channels);
        for (int y = 0; y < image.height; ++y) {
            fileRows(image, y, 1, channels, reinterpret_cast<std::uint8_t*>(row.data()));
            std::uint8_t* out = plane + static_cast<std::size_t>(y) * stride;
            for (std::size_t i = 0; i < row.size(); ++i) out[i] = static_cast<std::uint8_t>((row[i] * 255u + 32767u) / 65535u);
        }
    }
    if (!image.iccProfile.empty()) {
        check(heif_image_set_raw_color_profile(heifImage.get(), "prof", image.iccProfile.data(), image.iccProfile.size()),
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
    std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(rawHandle, heif_image_handle_release);

    OutputMetadata mark;
    const OutputMetadata* metadata = request.metadata;
    if (!metadata && request.tagged) {
        mark = softwareTagMetadata();
        metadata = &mark;
    }
    if (metadata) {
        if (!metadata->exif.empty()) {
            check(heif_context_add_exif_metadata(context.get(), handle.get(), metadata->exif.data(),
                                                 static_cast<int>(metadata->exif.size())),
                  "HEIC Exif not added");
        }
        std::string xmp;
        try {
            xmp = xmpWithIptc(*metadata);
        } catch (const std::exception& error) {
            throw EncodeError(error.what());
        }
        if (!xmp.empty()) {
            check(heif_context_add_XMP_metadata(context.get(), handle.get(), xmp.data(), static_cast<int>(xmp.size())),
                  "HEIC XMP not added");
        }
    }
    check(heif_context_write_to_file(context.get(), file.c_str()), "HEIC not written");
}

}  // namespace zr::engine
