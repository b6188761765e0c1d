/*
 * Checks how export settings are read, stored and turned into the format, depth and extension of
 * an output. Settings come from JSON, with a default for a field that cannot be used, and go back
 * to JSON with the quality clamped. They are then resolved against a LoadedImage, whose type,
 * depth, raw flag and file name settle what the settings leave open. The images are filled in by
 * hand, so no photograph is needed on disk.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/export/ExportOptions.h"
#include "engine/export/ImageEncoder.h"

namespace zr::engine {
namespace {

using platform::ordered_json;

TEST(ExportChoices, RangesAndNamesAsFrontEndsOfferThem) {
    EXPECT_EQ(ExportChoices::qualityRangeText(), "0.3 to 1");
    EXPECT_EQ(ExportChoices::formatNamesText(), "original, jpeg, tiff, png or heic");
    EXPECT_EQ(ExportChoices::bitDepthNamesText(), "8, 16 or auto");
    // Front ends offer a narrower range than the options can store: 0.1 rises to 0.3 here, while
    // clampQuality lets 0 through.
    EXPECT_EQ(ExportChoices::limitQuality(0.1), 0.3);
    EXPECT_EQ(ExportChoices::limitQuality(0.5), 0.5);
    EXPECT_EQ(ExportChoices::limitQuality(3), 1.0);
    for (ExportFormat format : ExportChoices::formats) EXPECT_EQ(exportFormatFromRawValue(rawValue(format)), format);
    for (std::string_view depth : ExportChoices::bitDepthNames) {
        // auto is no number, so std::stoll would throw on it.
        if (depth != "auto") {
            EXPECT_TRUE(exportBitDepthFromRawValue(std::stoll(std::string(depth))));
        }
    }
}

TEST(ExportOptions, DecodingFallsBackFieldByField) {
    const ExportOptions defaults;
    struct Row {
        const char* json;
        ExportOptions expected;
    };
    // A bad field costs only itself: in the heic row, 8.5 and AdobeRGB fall back to automatic and
    // original while heic stays. 16.0 counts as 16, names are matched with their letter case, and
    // an unknown key is ignored.
    std::vector<Row> rows = {
        {R"({})", defaults},
        {R"({"format":"gif","bitDepth":12})", defaults},
        {R"({"format":7,"bitDepth":"8","jpegQuality":"high","colorSpace":null,"keepMetadata":1})", defaults},
        {R"({"format":"png","bitDepth":16.0,"jpegQuality":0.5,"colorSpace":"displayP3","keepMetadata":false})",
         {ExportFormat::png, ExportBitDepth::sixteen, 0.5, ExportColorSpace::displayP3, false}},
        {R"({"format":"heic","bitDepth":8.5,"colorSpace":"AdobeRGB"})",
         {ExportFormat::heic, ExportBitDepth::automatic, 0.95, ExportColorSpace::original, true}},
        {R"({"format":"tiff","bitDepth":0,"colorSpace":"adobeRGB","extra":true})",
         {ExportFormat::tiff, ExportBitDepth::automatic, 0.95, ExportColorSpace::adobeRGB, true}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ExportOptions::fromJson(ordered_json::parse(row.json)), row.expected) << row.json;
    }
    // Falling back is for single fields; JSON that is no object at all throws instead of giving
    // defaults.
    EXPECT_THROW(ExportOptions::fromJson(ordered_json::parse("[]")), nlohmann::json::type_error);
    EXPECT_THROW(ExportOptions::fromJson(ordered_json::parse("\"jpeg\"")), nlohmann::json::type_error);
}

TEST(ExportOptions, QualityIsClampedWhereverItComesFrom) {
    struct Row {
        double given;
        double clamped;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN compares false with both bounds, so a plain comparison could let it through; it has to
    // give the default 0.95, while the infinities end at 0 and 1.
    for (Row row :
         std::vector<Row>{{0.5, 0.5}, {1.5, 1}, {-0.25, 0}, {inf, 1}, {-inf, 0}, {nan, 0.95}, {0, 0}, {1, 1}}) {
        EXPECT_EQ(ExportOptions::clampQuality(row.given), row.clamped) << row.given;
        ExportOptions options;
        // Set directly, the field can hold any double, even NaN, which JSON cannot express, so
        // toJson has to clamp on the way out.
        options.jpegQuality = row.given;
        // Encoding never fails and never writes an out-of-range quality.
        EXPECT_EQ(options.toJson()["jpegQuality"].get<double>(), row.clamped) << row.given;
    }
    EXPECT_EQ(ExportOptions::fromJson(ordered_json::parse(R"({"jpegQuality":7})")).jpegQuality, 1.0);
    EXPECT_EQ(ExportOptions::fromJson(ordered_json::parse(R"({"jpegQuality":-3})")).jpegQuality, 0.0);
    // The encoder takes whole percent after the same clamping: 2.0 becomes 1 and then 100, NaN
    // becomes 0.95 and then 95.
    EXPECT_EQ(encoderQuality(2.0), 100);
    EXPECT_EQ(encoderQuality(-1.0), 0);
    EXPECT_EQ(encoderQuality(nan), 95);
}

TEST(ExportOptions, EncodingWritesAllFiveKeysInOrder) {
    ExportOptions options{ExportFormat::jpeg, ExportBitDepth::eight, 0.8, ExportColorSpace::sRGB, false};
    // The comparison is on text, so key order counts; ordered_json keeps the order of insertion
    // where the plain nlohmann type would sort by key.
    EXPECT_EQ(platform::writeJson(options.toJson()),
              R"({"format":"jpeg","bitDepth":8,"jpegQuality":0.8,"colorSpace":"sRGB","keepMetadata":false})");
    // The automatic depth is stored as 0, the number that reads back as automatic.
    EXPECT_EQ(platform::writeJson(ExportOptions{}.toJson()),
              R"({"format":"original","bitDepth":0,"jpegQuality":0.95,"colorSpace":"original","keepMetadata":true})");
    EXPECT_EQ(ExportOptions::fromJson(options.toJson()), options);
}

LoadedImage source(const char* file, const char* type, int depth, bool raw = false) {
    LoadedImage s;
    s.url = std::string("/photos/") + file;
    s.type = type;
    s.bitDepth = depth;
    s.isRAW = raw;
    return s;
}

TEST(ExportOptions, ResolveTable) {
    struct Row {
        LoadedImage source;
        ExportFormat format;
        ExportBitDepth depth;
        ResolvedExport expected;
    };
    // With the format original, the content type decides: JPEG, TIFF, PNG and HEIC stay, while
    // raw, WebP and layered files become TIFF. JPEG and HEIC come out at 8 bit whatever was asked,
    // so a 10-bit heif with sixteen gives 8; otherwise automatic follows the source. The source's
    // extension is kept, letter case included, when its format is kept and the name fits:
    // IMG_1.JPG keeps JPG, but scan.jpeg exported as TIFF gets tif.
    std::vector<Row> rows = {
        {source("a.dng", imagetype::dng, 16, true),
         ExportFormat::original,
         ExportBitDepth::automatic,
         {ExportFormat::tiff, imagetype::tiff, 16, "tif"}},
        {source("a.png", imagetype::png, 16),
         ExportFormat::jpeg,
         ExportBitDepth::automatic,
         {ExportFormat::jpeg, imagetype::jpeg, 8, "jpg"}},
        {source("a.tif", imagetype::tiff, 8),
         ExportFormat::original,
         ExportBitDepth::automatic,
         {ExportFormat::tiff, imagetype::tiff, 8, "tif"}},
        {source("a.tiff", imagetype::tiff, 16),
         ExportFormat::png,
         ExportBitDepth::sixteen,
         {ExportFormat::png, imagetype::png, 16, "png"}},
        {source("IMG_1.JPG", imagetype::jpeg, 8),
         ExportFormat::original,
         ExportBitDepth::sixteen,
         {ExportFormat::jpeg, imagetype::jpeg, 8, "JPG"}},
        {source("scan.jpeg", imagetype::jpeg, 8),
         ExportFormat::tiff,
         ExportBitDepth::automatic,
         {ExportFormat::tiff, imagetype::tiff, 8, "tif"}},
        {source("a.webp", imagetype::webp, 8),
         ExportFormat::original,
         ExportBitDepth::automatic,
         {ExportFormat::tiff, imagetype::tiff, 8, "tif"}},
        {source("a.psd", imagetype::photoshop, 16),
         ExportFormat::original,
         ExportBitDepth::automatic,
         {ExportFormat::tiff, imagetype::tiff, 16, "tif"}},
        {source("a.heif", imagetype::heif, 10),
         ExportFormat::original,
         ExportBitDepth::sixteen,
         {ExportFormat::heic, imagetype::heic, 8, "heif"}},
        {source("a.HIF", imagetype::heic, 8),
         ExportFormat::original,
         ExportBitDepth::automatic,
         {ExportFormat::heic, imagetype::heic, 8, "HIF"}},
        // A raw file whose name says TIFF still gets the default extension.
        {source("a.tif", imagetype::nef, 16, true),
         ExportFormat::original,
         ExportBitDepth::eight,
         {ExportFormat::tiff, imagetype::tiff, 8, "tif"}},
        // A JPEG named .png: the content decides the format, the name no longer fits it.
        {source("a.png", imagetype::jpeg, 8),
         ExportFormat::original,
         ExportBitDepth::automatic,
         {ExportFormat::jpeg, imagetype::jpeg, 8, "jpg"}},
        {source("noextension", imagetype::png, 8),
         ExportFormat::original,
         ExportBitDepth::automatic,
         {ExportFormat::png, imagetype::png, 8, "png"}},
    };
    for (const auto& row : rows) {
        ExportOptions options;
        options.format = row.format;
        options.bitDepth = row.depth;
        EXPECT_EQ(resolve(options, row.source), row.expected) << row.source.url;
    }
}

TEST(ExportOptions, MatchesSourceIgnoresOnlyQuality) {
    LoadedImage jpeg = source("a.jpg", imagetype::jpeg, 8);
    ExportOptions options;
    options.jpegQuality = 0.5;
    EXPECT_TRUE(matchesSource(options, jpeg));
    options.keepMetadata = false;
    EXPECT_FALSE(matchesSource(options, jpeg));
    // The options are reset before each change so that one field alone differs from the defaults.
    options = {};
    options.colorSpace = ExportColorSpace::sRGB;
    EXPECT_FALSE(matchesSource(options, jpeg));
    options = {};
    options.format = ExportFormat::png;
    EXPECT_FALSE(matchesSource(options, jpeg));
    // Even untouched options do not match here: a raw source resolves to TIFF, not to its own
    // format.
    EXPECT_FALSE(matchesSource(ExportOptions{}, source("a.nef", imagetype::nef, 16, true)));
}

TEST(ExportOptions, OutputColorSpace) {
    LoadedImage photo = source("a.jpg", imagetype::jpeg, 8);
    // This space differs from the three fixed choices, so returning the source's own space cannot
    // be confused with one of them.
    photo.colorSpace = color::ColorSpace::proPhotoRGB();
    EXPECT_EQ(outputColorSpace(ExportColorSpace::original, photo), photo.colorSpace);
    EXPECT_EQ(outputColorSpace(ExportColorSpace::sRGB, photo), color::ColorSpace::sRGB());
    EXPECT_EQ(outputColorSpace(ExportColorSpace::displayP3, photo), color::ColorSpace::displayP3());
    EXPECT_EQ(outputColorSpace(ExportColorSpace::adobeRGB, photo), color::ColorSpace::adobeRGB1998());
}

TEST(ExportFormat, RawValuesAndExtensions) {
    // Stored names are matched exactly, so HEIC is refused, while the file extensions below are
    // read in either letter case.
    EXPECT_EQ(exportFormatFromRawValue("heic"), ExportFormat::heic);
    EXPECT_EQ(exportFormatFromRawValue("HEIC"), std::nullopt);
    EXPECT_EQ(exportBitDepthFromRawValue(16), ExportBitDepth::sixteen);
    EXPECT_EQ(exportBitDepthFromRawValue(12), std::nullopt);
    EXPECT_EQ(exportColorSpaceFromRawValue("displayP3"), ExportColorSpace::displayP3);
    EXPECT_EQ(exportColorSpaceFromRawValue("p3"), std::nullopt);

    EXPECT_EQ(formatFromFileExtension("JPEG"), ExportFormat::jpeg);
    EXPECT_EQ(formatFromFileExtension("hif"), ExportFormat::heic);
    EXPECT_EQ(formatFromFileExtension("dng"), std::nullopt);
    EXPECT_EQ(formatFromFileExtension("psd"), std::nullopt);
    EXPECT_EQ(formatFromFileExtension(""), std::nullopt);
    EXPECT_EQ(fileTypeFromExtension("txt"), std::nullopt);
    // A raw extension can have a file type and still name no export format, which is why dng gives
    // nullopt above.
    EXPECT_EQ(fileTypeFromExtension("NEF"), std::string(imagetype::nef));
}

}  // namespace
}  // namespace zr::engine
