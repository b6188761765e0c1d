/*
 * Checks which existing files an export may write over and which names it may give out. Small
 * files are written into a temporary folder, by the export code itself or by plain test writers,
 * and then put before the overwrite check, the check for saving in place, and the check for the
 * Software mark that tells the program's own outputs from other files. The naming test builds on
 * that mark: a marked file may be replaced, an unmarked one pushes the new name to a number.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include "ExportTestFiles.h"
#include "engine/export/AppOutput.h"
#include "engine/export/ExportNamer.h"
#include "engine/export/ExportTarget.h"
#include "engine/ImageIOError.h"
#include "engine/export/InPlaceSaving.h"
#include "support/TempHome.h"

namespace zr::engine {
namespace {

// A file this program wrote, as an export of a small opaque image.
void writeOwnOutput(const std::filesystem::path& file, ExportFormat format) {
    ExportTarget target;
    target.source.type = imagetype::jpeg;
    target.url = file;
    target.options.format = format;
    target.resolved = resolve(target.options, target.source);
    target.write(test::solidImage(16, 16, 90, 90, 90, 255, RenderedAlpha::none));
}

// The same picture written by someone else (no Software entry).
void writeForeignPng(const std::filesystem::path& file) {
    writeOwnOutput(file, ExportFormat::png);
    // Rewrite the text chunk's keyword so that the file no longer carries the mark.
    std::string bytes = test::readBytes(file);
    auto at = bytes.find("Software");
    // A failure here leaves this helper but not the calling test, and keeps replace from throwing
    // on npos.
    ASSERT_NE(at, std::string::npos);
    // Both keywords have eight characters, so the file keeps its length and the chunks after this
    // one stay where they were.
    bytes.replace(at, 8, "Comment_");
    test::writeBytes(file, bytes);
}

// Turns the thrown error into a value the table can compare; nullopt means the destination was
// accepted. An error must also name the file by its last path part, without the folder.
std::optional<ImageIOError::Kind> checkResult(ExportFormat format, const std::filesystem::path& destination) {
    ResolvedExport resolved{format, std::string(uniformType(format)), 8, std::string(defaultExtension(format))};
    try {
        resolved.checkOverwrite(destination);
    } catch (const ImageIOError& error) {
        EXPECT_EQ(error.file(), destination.filename().string());
        return error.kind();
    }
    return std::nullopt;
}

TEST(ExportChecks, OverwriteTable) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.path() / "out.jpg");
    test::writeBytes(dir.path() / "empty.jpg", "");
    writeOwnOutput(dir.path() / "png.png", ExportFormat::png);
    std::filesystem::rename(dir.path() / "png.png", dir.path() / "png.jpg");
    writeOwnOutput(dir.path() / "real.jpg", ExportFormat::jpeg);
    test::writeBytes(dir.path() / "notes.jpg", "plain text, no image");
    const auto mismatch = ImageIOError::Kind::formatMismatch;
    struct Row {
        const char* name;
        ExportFormat format;
        std::optional<ImageIOError::Kind> expected;
    };
    // The name alone can refuse: a missing, unknown or other format's extension is a mismatch even
    // where no file exists, while .JPEG and .heif pass. Where something exists, a folder gives
    // writeFailed, an empty file is accepted, and other content must be of the chosen format:
    // png.jpg and real.jpg differ only in what they hold.
    std::vector<Row> rows = {
        {"photo.NEF", ExportFormat::tiff, mismatch},  // a raw name, even with no file there
        {"photo.dng", ExportFormat::tiff, mismatch},
        {"photo", ExportFormat::jpeg, mismatch},
        {"photo.txt", ExportFormat::jpeg, mismatch},
        {"photo.png", ExportFormat::jpeg, mismatch},
        {"new.jpg", ExportFormat::jpeg, std::nullopt},
        {"new.JPEG", ExportFormat::jpeg, std::nullopt},
        {"new.heif", ExportFormat::heic, std::nullopt},
        {"out.jpg", ExportFormat::jpeg, ImageIOError::Kind::writeFailed},
        {"empty.jpg", ExportFormat::jpeg, std::nullopt},
        {"png.jpg", ExportFormat::jpeg, mismatch},
        {"notes.jpg", ExportFormat::jpeg, mismatch},
        {"real.jpg", ExportFormat::jpeg, std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(checkResult(row.format, dir.path() / row.name), row.expected) << row.name;
    }
}

TEST(ExportChecks, InPlaceFormats) {
    test::TempDir dir;
    const auto& d = dir.path();
    writeOwnOutput(d / "rgb.jpeg", ExportFormat::jpeg);
    writeOwnOutput(d / "rgb.tif", ExportFormat::tiff);
    writeOwnOutput(d / "rgb.png", ExportFormat::png);
    writeOwnOutput(d / "rgb.HEIC", ExportFormat::heic);
    test::writeJpegFile(d / "grey.jpg", 1);
    test::writeJpegFile(d / "cmyk.jpg", 4);
    test::writeTiffFile(d / "cmyk.tif", 4, PHOTOMETRIC_SEPARATED, 8, SAMPLEFORMAT_UINT);
    test::writeTiffFile(d / "lab.tif", 3, PHOTOMETRIC_CIELAB, 8, SAMPLEFORMAT_UINT);
    test::writeTiffFile(d / "float.tif", 3, PHOTOMETRIC_RGB, 32, SAMPLEFORMAT_IEEEFP);
    test::writeTiffFile(d / "deep.tif", 3, PHOTOMETRIC_RGB, 16, SAMPLEFORMAT_UINT);
    // The length is passed because the header holds a zero byte, at which a plain literal would
    // end.
    test::writeBytes(d / "layers.psd", std::string("8BPS\0\1", 6) + std::string(40, '\0'));
    // These copies keep readable content under a name that does not fit it: a raw extension over
    // TIFF data, then .jpg over PNG data. Both are refused.
    std::filesystem::copy_file(d / "rgb.tif", d / "raw.dng");
    std::filesystem::copy_file(d / "rgb.png", d / "named.jpg");
    // A JPEG whose header cannot be read past its first marker: no properties, type still JPEG.
    test::writeBytes(d / "cut.jpg", std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11));

    struct Row {
        const char* name;
        std::optional<ExportFormat> expected;
    };
    // A format is returned when the type is supported, the name fits it and the samples are RGB of
    // an accepted depth: 16-bit integers pass in deep.tif, 32-bit floats in float.tif do not.
    // Properties that cannot be read do not count against a file, as cut.jpg shows.
    std::vector<Row> rows = {
        {"rgb.jpeg", ExportFormat::jpeg}, {"rgb.tif", ExportFormat::tiff},  {"rgb.png", ExportFormat::png},
        {"rgb.HEIC", ExportFormat::heic}, {"deep.tif", ExportFormat::tiff}, {"cut.jpg", ExportFormat::jpeg},
        {"grey.jpg", std::nullopt},       {"cmyk.jpg", std::nullopt},       {"cmyk.tif", std::nullopt},
        {"lab.tif", std::nullopt},        {"float.tif", std::nullopt},      {"layers.psd", std::nullopt},
        {"raw.dng", std::nullopt},        {"named.jpg", std::nullopt},      {"missing.jpg", std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(inPlaceFormat(d / row.name), row.expected) << row.name;

    EXPECT_TRUE(canReplaceInPlace(d / "rgb.jpeg"));
    EXPECT_FALSE(canReplaceInPlace(d / "grey.jpg"));
    // Root can write whatever the permission bits say, so the read-only case is checked only for
    // other users. rgb.png passed the format table above, which leaves the permission as the one
    // reason to refuse.
    if (geteuid() != 0) {
        ::chmod((d / "rgb.png").c_str(), 0444);
        EXPECT_FALSE(canReplaceInPlace(d / "rgb.png"));
    }
}

TEST(ExportChecks, InPlaceForALoadedImageReadsItsProperties) {
    LoadedImage source;
    // The answer has to come from the type and properties held in memory; the path need not exist.
    source.url = "/photos/x.jpeg";
    source.type = imagetype::jpeg;
    EXPECT_EQ(inPlaceFormatForImage(source), ExportFormat::jpeg);
    source.properties = {{"ColorModel", "RGB"}, {"Depth", 8}};
    EXPECT_EQ(inPlaceFormatForImage(source), ExportFormat::jpeg);
    source.properties = {{"ColorModel", "Gray"}, {"Depth", 8}};
    EXPECT_EQ(inPlaceFormatForImage(source), std::nullopt);
    source.url = "/photos/x.tif";
    source.type = imagetype::tiff;
    source.properties = {{"ColorModel", "RGB"}, {"Depth", 32}};
    EXPECT_EQ(inPlaceFormatForImage(source), std::nullopt);
    source.type = imagetype::nef;
    // Emptied so that the refusal rests on the raw type: missing properties alone are no obstacle,
    // as the first JPEG check shows.
    source.properties = nlohmann::json::object();
    EXPECT_EQ(inPlaceFormatForImage(source), std::nullopt);
}

TEST(ExportChecks, AppOutputIsTheExactSoftwareName) {
    struct Row {
        nlohmann::json properties;
        bool expected;
    };
    // The mark counts in either the TIFF or the PNG dictionary, whatever the other one says, but
    // it has to be the whole string in the same letter case. A number, a Software entry at the top
    // level, or an array in place of the object answers false without throwing.
    std::vector<Row> rows = {
        {{{"{TIFF}", {{"Software", "Zorvika Davurod AI"}}}}, true},
        {{{"{TIFF}", {{"Software", "Zorvika Davurod AI 2"}}}}, false},
        {{{"{TIFF}", {{"Software", "zorvika davurod ai"}}}}, false},
        {{{"{TIFF}", {{"Software", "Lightroom"}}}, {"{PNG}", {{"Software", "Zorvika Davurod AI"}}}}, true},
        {{{"{TIFF}", {{"Software", "Zorvika Davurod AI"}}}, {"{PNG}", {{"Software", "Other"}}}}, true},
        {{{"{PNG}", {{"Software", "Zorvika Davurod AI"}}}}, true},
        {{{"{PNG}", {{"Software", 7}}}}, false},
        {{{"Software", "Zorvika Davurod AI"}}, false},
        {nlohmann::json::array(), false},
    };
    for (const auto& row : rows) EXPECT_EQ(isAppOutput(row.properties), row.expected) << row.properties.dump();

    test::TempDir dir;
    writeForeignPng(dir.path() / "foreign.png");
    EXPECT_FALSE(isAppOutputFile(dir.path() / "foreign.png"));
    test::writeJpegFile(dir.path() / "camera.jpg", 3);
    EXPECT_FALSE(isAppOutputFile(dir.path() / "camera.jpg"));
    EXPECT_FALSE(isAppOutputFile(dir.path() / "missing.jpg"));
}

TEST(ExportChecks, DamagedFilesAreNoAppOutputAndDoNotCrash) {
    // Profiles that make the TIFF reader read past the data: the check must not open them.
    for (const char* name : {"icc_damaged.tif", "icc_damaged.psd"}) {
        auto file = test::fixturePath(std::string("loading/") + name);
        // A missing file also answers false, so without this check the test would pass with no
        // fixture at all.
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        EXPECT_FALSE(isAppOutputFile(file)) << name;
    }
}

TEST(ExportNamer, NamingTable) {
    test::TempDir dir;
    const auto& d = dir.path();
    test::writeBytes(d / "Photo.JPG", "source");
    std::filesystem::create_directory(d / "out.jpg");
    writeOwnOutput(d / "mine.png", ExportFormat::png);
    writeForeignPng(d / "theirs.png");
    writeOwnOutput(d / "linked-target.png", ExportFormat::png);
    std::filesystem::create_symlink(d / "linked-target.png", d / "linked.png");

    // The second source is spelled through a folder that does not exist, so seeded.jpg can be
    // recognised as taken only if the path is reduced first.
    ExportNamer namer({d / "Photo.JPG", d / "sub" / ".." / "seeded.jpg"});
    struct Row {
        const char* base;
        const char* extension;
        const char* expected;
    };
    // The rows share one namer, so their order matters: the first photo.jpg is free, the second
    // becomes photo 2.jpg though no file was written between them. An empty extension falls back
    // to tif.
    std::vector<Row> rows = {
        {"Photo", "JPG", "Photo 2.JPG"},  // the run's own source is never an output
        {"photo", "jpg", "photo.jpg"},    // names are compared exactly, as the file system does
        {"photo", "jpg", "photo 2.jpg"},  // given out earlier in this run
        {"seeded", "jpg", "seeded 2.jpg"},
        {"empty", "", "empty.tif"},
        {"out", "jpg", "out 2.jpg"},  // a folder stands there
        {"mine", "png", "mine.png"},  // an earlier output of this program is written over
        {"theirs", "png", "theirs 2.png"},
        {"linked", "png", "linked 2.png"},  // a link is nobody's output to replace
        {"Caf\xC3\xA9", "jpg", "Caf\xC3\xA9.jpg"},
        {"Cafe\xCC\x81", "jpg", "Cafe\xCC\x81.jpg"},  // another spelling, another file on Linux
    };
    for (const auto& row : rows) {
        EXPECT_EQ(namer.uniqueURL(d, row.base, row.extension), d / row.expected) << row.base;
    }
}

}  // namespace
}  // namespace zr::engine
