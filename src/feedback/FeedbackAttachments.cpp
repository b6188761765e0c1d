/*
 * Turns a file on disk or pasted picture data into a feedback attachment within the byte budget.
 * attachmentFromFile chooses by name: pictures are decoded to a thumbnail, converted to sRGB,
 * scaled and encoded as JPEG, while other files are read unchanged. The helpers on the picture
 * path return nothing when a step fails, and the two attachment functions turn that into a
 * FeedbackAttachmentError.
 */
#include "feedback/FeedbackAttachments.h"

#include <jpeglib.h>
#include <lcms2.h>

#include <QMimeDatabase>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "desktop/LocalizedText.h"
#include "engine/export/ImageEncoder.h"
#include "engine/export/Thumbnail.h"
#include "feedback/FeedbackText.h"
#include "platform/Files.h"
#include "platform/Uuid.h"

namespace zr::feedback {
namespace {

// Ordered from best to worst, because the search stops at the first quality that fits.
constexpr double qualityLadder[] = {0.86, 0.78, 0.7, 0.6, 0.5};
constexpr int smallestShrunkSide = 256;

// Packed 8-bit RGB rows.
struct RgbPicture {
    int width = 0;
    int height = 0;
    // Holds width * height * 3 bytes with no padding between rows; the JPEG and resize code
    // compute row positions from that.
    std::vector<std::uint8_t> pixels;
};

// unique_ptr skips the deleter for a null handle, so a profile that failed to open needs no check
// before release.
struct LcmsProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using LcmsProfile = std::unique_ptr<void, LcmsProfileCloser>;
struct LcmsTransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};

// The image's samples as 8-bit RGB in sRGB: colour with alpha over white, an RGB profile other
// than sRGB converted through LittleCMS. Nothing when the profile cannot be linked to sRGB.
std::optional<RgbPicture> sRGBPicture(const engine::RenderedImage& image) {
    if (!image.isValid()) return std::nullopt;
    RgbPicture picture{image.width, image.height,
                       std::vector<std::uint8_t>(static_cast<std::size_t>(image.width) * image.height * 3)};
    engine::fileRows8(image, 0, image.height, 3, picture.pixels.data());
    if (image.iccProfile.empty()) return picture;
    LcmsProfile source(
        cmsOpenProfileFromMem(image.iccProfile.data(), static_cast<cmsUInt32Number>(image.iccProfile.size())));
    // Grey or unreadable profiles: the rows are already grey-on-RGB, taken as sRGB.
    if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData) return picture;
    LcmsProfile sRGB(cmsCreate_sRGBProfile());
    if (!sRGB) return std::nullopt;
    std::unique_ptr<void, LcmsTransformDeleter> transform(
        cmsCreateTransform(source.get(), TYPE_RGB_8, sRGB.get(), TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0));
    if (!transform) return std::nullopt;
    // Converts in place, which works because source and target pixels have the same 3-byte layout.
    // The last argument counts pixels, not bytes.
    cmsDoTransform(transform.get(), picture.pixels.data(), picture.pixels.data(),
                   static_cast<cmsUInt32Number>(static_cast<std::size_t>(picture.width) * picture.height));
    return picture;
}

struct JpegFailure {};

// libjpeg requires error_exit not to return, and its default handler ends the process. Throwing
// leads to the catch in encodedJpeg.
[[noreturn]] void throwJpegFailure(j_common_ptr) { throw JpegFailure{}; }

// Replaces the default handler, which prints to stderr.
void ignoreJpegMessage(j_common_ptr) {}

// One JPEG of the picture at `quality` (0…1), in memory; nothing when libjpeg fails.
std::optional<std::string> encodedJpeg(const RgbPicture& picture, double quality) {
    jpeg_compress_struct compress{};
    jpeg_error_mgr errors{};
    // The error manager must be in place before jpeg_create_compress, which can already report
    // errors through it.
    compress.err = jpeg_std_error(&errors);
    errors.error_exit = throwJpegFailure;
    errors.output_message = ignoreJpegMessage;
    // A null buffer with size 0 makes jpeg_mem_dest allocate with malloc, hence std::free rather
    // than delete at the end.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::optional<std::string> result;
    try {
        jpeg_create_compress(&compress);
        jpeg_mem_dest(&compress, &buffer, &size);
        compress.image_width = static_cast<JDIMENSION>(picture.width);
        compress.image_height = static_cast<JDIMENSION>(picture.height);
        compress.input_components = 3;
        compress.in_color_space = JCS_RGB;
        // Reads in_color_space, so that is set first. It also resets the quality, so
        // jpeg_set_quality has to follow.
        jpeg_set_defaults(&compress);
        jpeg_set_quality(&compress, engine::encoderQuality(quality), TRUE);
        jpeg_start_compress(&compress, TRUE);
        const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 3;
        while (compress.next_scanline < compress.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(picture.pixels.data() + compress.next_scanline * rowBytes);
            jpeg_write_scanlines(&compress, &row, 1);
        }
        jpeg_finish_compress(&compress);
        // The buffer pointer and size are final once jpeg_finish_compress has flushed the output,
        // so the copy is made after it.
        result = std::string(reinterpret_cast<const char*>(buffer), size);
    } catch (const JpegFailure&) {
        result.reset();
    }
    jpeg_destroy_compress(&compress);
    std::free(buffer);
    return result;
}

// A failed encode counts like one that is too big: the next lower quality is tried.
std::optional<std::string> firstWithinBudget(const RgbPicture& picture, std::size_t budget) {
    for (const double quality : qualityLadder) {
        auto bytes = encodedJpeg(picture, quality);
        if (bytes && bytes->size() <= budget) return bytes;
    }
    return std::nullopt;
}

// Never enlarges. 4000x3000 at side 2048 gives 2048x1536; 5000x2 at side 256 would give a height
// of 0, which the lower limit raises to 1. The products are computed in long long so they cannot
// overflow int.
RgbPicture scaledToSide(const RgbPicture& picture, int side) {
    const int longer = std::max(picture.width, picture.height);
    if (longer <= side) return picture;
    const int width = std::max(1, static_cast<int>(static_cast<long long>(picture.width) * side / longer));
    const int height = std::max(1, static_cast<int>(static_cast<long long>(picture.height) * side / longer));
    RgbPicture scaled{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    // Both Mats wrap existing buffers without copying. `to` already has the target size and type,
    // so cv::resize writes straight into scaled.pixels instead of allocating its own memory.
    const cv::Mat from(picture.height, picture.width, CV_8UC3, const_cast<std::uint8_t*>(picture.pixels.data()));
    cv::Mat to(height, width, CV_8UC3, scaled.pixels.data());
    cv::resize(from, to, cv::Size(width, height), 0, 0, cv::INTER_AREA);
    return scaled;
}

// Looks at the extension alone and never opens the file. An unknown extension gives the generic
// binary type.
std::string mimeTypeOfName(const std::string& name) {
    const auto type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(name), QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) return "application/octet-stream";
    return type.name().toStdString();
}

bool namesPicture(const std::string& name) {
    return QString::fromStdString(mimeTypeOfName(name)).startsWith(QLatin1String("image/"));
}

FeedbackAttachment jpegAttachment(const std::string& stem, std::string bytes) {
    return {platform::makeUUIDText(), (stem.empty() ? std::string("image") : stem) + ".jpg", "image/jpeg",
            std::move(bytes)};
}

// Nothing means either that no thumbnail could be made or that no encode fitted; the callers
// report both as unreadable.
std::optional<std::string> encodedThumbnail(const std::filesystem::path& file) {
    const auto thumbnail = engine::makeThumbnail(file, attachmentMaxSide);
    if (!thumbnail) return std::nullopt;
    return encodeJPEGWithinBudget(*thumbnail, attachmentByteBudget, attachmentMaxSide);
}

}  // namespace

FeedbackAttachmentError::FeedbackAttachmentError(Kind kind, std::string name)
    : std::runtime_error("feedback attachment refused: " + name), kind_(kind), name_(std::move(name)) {}

std::string FeedbackAttachmentError::text() const {
    const auto name = QString::fromStdString(name_);
    switch (kind_) {
        case Kind::tooLarge:
            return desktop::localizedText("Файл «%@» больше 900 КБ — уменьшите его или отправьте ссылку в тексте",
                                          {name})
                .toStdString();
        case Kind::unreadable:
            return desktop::localizedText("Не удалось прочитать файл «%@»", {name}).toStdString();
        case Kind::tooMany:
            return desktop::localizedText("Можно приложить не больше 6 файлов").toStdString();
    }
    // Reached only if kind_ holds a value outside the enum.
    return what();
}

std::optional<std::string> encodeJPEGWithinBudget(const engine::RenderedImage& image, std::size_t budget, int maxSide) {
    const auto picture = sRGBPicture(image);
    if (!picture) return std::nullopt;
    const int longer = std::max(picture->width, picture->height);
    // Too small to shrink: one try at its own size rather than no picture at all.
    if (longer < smallestShrunkSide) return firstWithinBudget(*picture, budget);
    // From 2048 the sides run 2048, 1638, 1310 and so on down to 273; the next, 218, ends the
    // loop. Each size tries the whole quality ladder and is scaled from the full picture, so
    // resampling losses do not add up. A maxSide below 256 gives no try at all.
    for (int side = std::min(longer, maxSide); side >= smallestShrunkSide; side = static_cast<int>(side * 0.8)) {
        if (auto bytes = firstWithinBudget(scaledToSide(*picture, side), budget)) return bytes;
    }
    return std::nullopt;
}

FeedbackAttachment attachmentFromFile(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    if (namesPicture(name)) {
        auto bytes = encodedThumbnail(file);
        if (!bytes) throw FeedbackAttachmentError::unreadable(name);
        return jpegAttachment(splitFileName(name).stem, std::move(*bytes));
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // Refuses a big file before reading it. If the size cannot be queried, the read below decides.
    if (!error && size > attachmentByteBudget) throw FeedbackAttachmentError::tooLarge(name);
    // The limit is given again because the file can grow after the size check.
    auto read = platform::readFile(file, attachmentByteBudget);
    if (read.status == platform::ReadStatus::tooLarge) throw FeedbackAttachmentError::tooLarge(name);
    // An empty file is refused as unreadable too.
    if (read.status != platform::ReadStatus::ok || read.bytes.empty()) throw FeedbackAttachmentError::unreadable(name);
    return {platform::makeUUIDText(), name, mimeTypeOfName(name), std::move(read.bytes)};
}

FeedbackAttachment attachmentFromImageData(std::string_view data, std::string name) {
    if (name.empty()) name = "image";
    // The decoders read files: the data go through a private temporary one.
    QTemporaryDir folder;
    // Stays empty if the folder, the write or the encode fails, so one check below covers them
    // all. The folder is deleted on return, which is why the encode happens inside this function.
    std::optional<std::string> bytes;
    if (folder.isValid()) {
        const std::filesystem::path file = folder.filePath(QStringLiteral("pasted")).toStdString();
        std::ofstream out(file, std::ios::binary);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        // Closing flushes the stream, so the test after it also catches write errors that appear
        // only then.
        out.close();
        if (out) bytes = encodedThumbnail(file);
    }
    if (!bytes) throw FeedbackAttachmentError::unreadable(name);
    return jpegAttachment(splitFileName(name).stem, std::move(*bytes));
}

}  // namespace zr::feedback
