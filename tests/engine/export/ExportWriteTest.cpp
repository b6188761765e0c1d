/*
 * Drives ExportTarget::write with small images in temporary folders and judges it by the files
 * left on disk, the exceptions, the warnings and the engine log. A typical test builds a target
 * with makeTarget, adjusts it, writes, then decodes the file with readBack and lists its tags with
 * readMetadataKeys. The failure tests put a limit, an access probe or a link in the way for the
 * length of the write, then compare the standing file with bytes read beforehand and look for
 * leftover hidden files. The probe and the log belong to the whole process, so the probe is scoped
 * and log searches rely on marker lines or file names.
 */
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

#include <exiv2/exiv2.hpp>

#include "ExportTestFiles.h"
#include "engine/export/AppOutput.h"
#include "engine/DavurodEngine.h"
#include "engine/export/ExportTarget.h"
#include "engine/ImageIOError.h"
#include "engine/loading/SourceMetadata.h"
#include "engine/export/ExportNamer.h"
#include "engine/loading/LoadedImage.h"
#include "platform/Files.h"
#include "support/ResourceLimits.h"
#include "support/SharedFolder.h"
#include "support/TempHome.h"

namespace zr::engine {
namespace {

using test::readBack;
using test::readMetadataKeys;

// The source is a JPEG at a path of its own, so the destination counts as a new output; a test of
// in-place saving has to set source.url to the destination itself. resolve runs last because it
// works from the options and the source: a test that later changes the format or the source's type
// must call it again. colorSpace is left for the tests that need one.
ExportTarget makeTarget(const std::filesystem::path& url, ExportFormat format, ExportBitDepth depth,
                        std::optional<ImageMetadata> metadata = test::cameraMetadata(), bool keep = true) {
    ExportTarget target;
    target.source.url = "/photos/source.jpg";
    target.source.type = imagetype::jpeg;
    target.source.bitDepth = 8;
    target.source.metadata = std::move(metadata);
    target.url = url;
    target.options.format = format;
    target.options.bitDepth = depth;
    // Highest quality, so that the lossy formats stay within the few steps of tolerance the pixel
    // comparisons allow.
    target.options.jpegQuality = 1.0;
    target.options.keepMetadata = keep;
    target.resolved = resolve(target.options, target.source);
    return target;
}

// Turns Exiv2's "numerator/denominator" text into a number, so "28/10" gives 2.8 and an equal
// fraction spelt differently gives the same. Text without a slash, such as the empty text of a
// missing key, gives NaN, and EXPECT_NEAR fails on NaN because no comparison with it holds.
double rationalOf(const std::string& text) {
    auto slash = text.find('/');
    if (slash == std::string::npos) return std::nan("");
    return std::stod(text.substr(0, slash)) / std::stod(text.substr(slash + 1));
}

// Only ImageIOError is turned into a return value; another exception type passes through and fails
// the test. If the write succeeds, ADD_FAILURE records it and the function still has to return
// something: unreadable is a kind that none of the callers here expects, so their comparison fails
// as well.
ImageIOError::Kind failureOf(const ExportTarget& target, const RenderedImage& image) {
    try {
        target.write(image);
    } catch (const ImageIOError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "write did not fail";
    return ImageIOError::Kind::unreadable;
}

// Written files, read back: format, depth, channels, profile, pixels, the mark and the kept
// metadata with what must not be carried over.
TEST(ExportWrite, EveryFormatReadsBackAsWritten) {
    struct Row {
        const char* file;
        ExportFormat format;
        ExportBitDepth depth;
        RenderedImage image;
        const char* oiioFormat;
        int channels;
        int tolerance;  // per component, in the image's scale; 0 for lossless formats
    };
    // The lossy formats get smoothImage, since sharp edges would push the coding error past the
    // tolerance, while the lossless ones get patternImage and must match exactly. The expected
    // channel count follows from the alpha: unassociated alpha is kept as a fourth channel, and
    // RenderedAlpha::none gives three.
    std::vector<Row> rows = {
        {"out.jpg", ExportFormat::jpeg, ExportBitDepth::automatic, test::smoothImage(48, 32, RenderedAlpha::none),
         "jpeg", 3, 4},
        {"out.png", ExportFormat::png, ExportBitDepth::eight,
         test::patternImage(37, 21, 8, RenderedAlpha::unassociated), "png", 4, 0},
        {"out16.png", ExportFormat::png, ExportBitDepth::sixteen,
         test::patternImage(37, 21, 16, RenderedAlpha::unassociated), "png", 4, 0},
        {"out.tif", ExportFormat::tiff, ExportBitDepth::eight, test::patternImage(37, 21, 8, RenderedAlpha::none),
         "tiff", 3, 0},
        {"out16.tif", ExportFormat::tiff, ExportBitDepth::sixteen,
         test::patternImage(37, 21, 16, RenderedAlpha::unassociated), "tiff", 4, 0},
        {"out.heic", ExportFormat::heic, ExportBitDepth::automatic,
         test::smoothImage(64, 48, RenderedAlpha::unassociated), "heif", 4, 8},
        {"opaque.heic", ExportFormat::heic, ExportBitDepth::automatic, test::smoothImage(64, 48, RenderedAlpha::none),
         "heif", 3, 8},
    };
    test::TempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        ExportTarget target = makeTarget(dir.path() / row.file, row.format, row.depth);
        // An empty warning list matters here: metadata that could not be written is reported as
        // metadataDropped while the write still succeeds, so the absence of an exception alone
        // would not show that it was kept.
        EXPECT_TRUE(target.write(row.image).empty());

        test::ReadBack file = readBack(target.url);
        EXPECT_EQ(file.format, row.oiioFormat);
        EXPECT_EQ(file.width, row.image.width);
        EXPECT_EQ(file.height, row.image.height);
        EXPECT_EQ(file.channels, row.channels);
        EXPECT_EQ(file.bits, row.image.bitsPerComponent);
        EXPECT_EQ(file.icc, row.image.iccProfile);
        if (row.format == ExportFormat::tiff) {
            EXPECT_EQ(file.compression, "lzw");
        }
        // The largest deviation is collected and checked once after the loops. A 37 × 21 image
        // with four channels has 3108 components, and a check on each would bury a failure in
        // messages.
        int worst = 0;
        for (int y = 0; y < file.height; ++y) {
            for (int x = 0; x < file.width; ++x) {
                for (int c = 0; c < file.channels; ++c) {
                    // Both components become signed before the subtraction; on std::uint32_t, 3 -
                    // 5 would wrap round to a huge value instead of giving -2.
                    int expected = static_cast<int>(test::componentAt(row.image, x, y, c));
                    worst = std::max(worst, std::abs(static_cast<int>(file.at(x, y, c)) - expected));
                }
            }
        }
        EXPECT_LE(worst, row.tolerance);

        // Looking a key up with [] inserts an empty text when it is absent. A missing tag
        // therefore fails the comparison rather than throwing, but a later count() of the same key
        // would find 1, so a key whose absence is checked with count() must not be read with []
        // first.
        auto keys = readMetadataKeys(target.url);
        EXPECT_EQ(keys["Exif.Image.Software"], "Zorvika Davurod AI");
        // The camera's metadata says 6, but the rendered rows are already upright. If the 6 were
        // carried over, viewers would turn the picture a second time; the XMP copy of the tag has
        // to agree, as checked below.
        EXPECT_EQ(keys["Exif.Image.Orientation"], "1");
        EXPECT_EQ(keys["Exif.Image.Make"], "Canon");
        EXPECT_EQ(keys["Exif.Image.Artist"], "Jane Roe");
        EXPECT_EQ(keys["Exif.Photo.DateTimeOriginal"], "2024:05:01 10:00:00");
        // libtiff keeps rationals as floats: the value survives, not its spelling.
        EXPECT_NEAR(rationalOf(keys["Exif.Photo.FNumber"]), 2.8, 1e-6);
        EXPECT_EQ(keys["Exif.GPSInfo.GPSLatitude"], "55/1 45/1 0/1");
        EXPECT_EQ(keys["Xmp.dc.subject"], "portrait");
        EXPECT_EQ(keys["Xmp.tiff.Orientation"], "1");
        if (row.format == ExportFormat::tiff) {
            EXPECT_EQ(keys["Exif.Image.ImageWidth"],
                      std::to_string(row.image.width));  // the file's own, not the camera's
        } else {
            EXPECT_EQ(keys["Exif.Photo.PixelXDimension"], std::to_string(row.image.width));
            EXPECT_EQ(keys["Exif.Photo.PixelYDimension"], std::to_string(row.image.height));
            EXPECT_EQ(keys.count("Exif.Image.ImageWidth"), 0u);
        }
        if (row.format == ExportFormat::heic) {
            EXPECT_EQ(keys["Xmp.photoshop.City"], "Riga");  // HEIC has no IPTC block: carried in XMP
        } else {
            EXPECT_EQ(keys["Iptc.Application2.Keywords"], "portrait");
            EXPECT_EQ(keys["Iptc.Application2.City"], "Riga");
        }
        // Searching backwards from position 0 can match only at the start of the key, so a result
        // of 0 means the key begins with that prefix. An embedded thumbnail would still show the
        // camera's picture, not the exported one.
        for (const auto& [key, value] : keys) {
            EXPECT_NE(key.rfind("Exif.Thumbnail.", 0), 0u) << key;
            EXPECT_NE(key.rfind("Xmp.xmp.Thumbnails", 0), 0u) << key;
        }
        EXPECT_EQ(keys.count("Exif.Image.DNGVersion"), 0u);
        // A TIFF has a Compression tag of its own, LZW as checked above, so its presence says
        // nothing there. In the other formats it could only have come from the source's metadata.
        if (row.format != ExportFormat::tiff) {
            EXPECT_EQ(keys.count("Exif.Image.Compression"), 0u);
        }
        EXPECT_TRUE(isAppOutputFile(target.url));
    }
    EXPECT_TRUE(test::hiddenEntries(dir.path()).empty());
}

// Photographs as the loader hands them over: their metadata goes on, upright, in every format.
TEST(ExportWrite, LoadedPhotographsKeepTheirMetadata) {
    test::TempDir dir;
    for (const char* fixture : {"loading/jpeg_orientation6.jpg", "loading/heic8.heic"}) {
        LoadedImage source = LoadedImage::load(test::fixturePath(fixture));
        ASSERT_TRUE(source.metadata.has_value()) << fixture;
        for (ExportFormat format : {ExportFormat::jpeg, ExportFormat::png, ExportFormat::tiff, ExportFormat::heic}) {
            ExportTarget target;
            target.source = source;
            target.url = dir.path() /
                         (std::filesystem::path(fixture).stem().string() + "." + std::string(defaultExtension(format)));
            target.options.format = format;
            // This target is built by hand around the loaded image, without makeTarget, so the
            // resolving step has to be done here, once the source and the format are both in
            // place.
            target.resolved = resolve(target.options, target.source);
            target.colorSpace = outputColorSpace(target.options.colorSpace, source);
            SCOPED_TRACE(target.url.filename().string());
            // The image takes the loaded photograph's own size, so the PixelXDimension check below
            // compares against the width of the picture that is really written.
            const int width = static_cast<int>(source.pixelSize.width),
                      height = static_cast<int>(source.pixelSize.height);
            RenderedImage image = test::solidImage(width, height, 120, 110, 100, 255, RenderedAlpha::none);
            // The profile goes on the image as well as on the target, so the bytes embedded in the
            // file can be compared with the target's colour space directly.
            image.iccProfile = target.colorSpace->iccData();
            EXPECT_TRUE(target.write(image).empty());
            auto keys = readMetadataKeys(target.url);
            EXPECT_EQ(keys["Exif.Image.Orientation"], "1");
            EXPECT_EQ(keys["Exif.Image.Software"], "Zorvika Davurod AI");
            if (format != ExportFormat::tiff) {
                EXPECT_EQ(keys["Exif.Photo.PixelXDimension"], std::to_string(width));
            }
            EXPECT_EQ(readBack(target.url).icc, target.colorSpace->iccData());
        }
    }
    // The Make stored in the JPEG fixture itself must survive the change of format to TIFF. Unlike
    // the tags checked in the loop, this one can come only from the source.
    EXPECT_EQ(readMetadataKeys(dir.path() / "jpeg_orientation6.tif")["Exif.Image.Make"], "Zorvika Test");
}

// One colour fills each image, so a single pixel away from the border stands for the whole picture
// and the expected values can be worked out by hand.
TEST(ExportWrite, AlphaIsKeptOrFlattenedOnWhite) {
    test::TempDir dir;
    struct Row {
        const char* file;
        ExportFormat format;
        RenderedImage image;
        std::vector<std::uint32_t> expected;  // the first pixel as the file holds it
        int tolerance;
    };
    // With alpha 128, white contributes 255 - 128 = 127 to each component. Unassociated black
    // therefore flattens to 127, and premultiplied (100, 50, 0), whose colour is already scaled by
    // alpha, becomes (227, 177, 127) by plain addition. Where alpha is kept, premultiplied colour
    // is divided by it: 100 × 255 / 128 = 199.2 gives 199, and 50 × 255 / 128 = 99.6 gives 100.
    // Rounding down would give 99 and fail, as these rows have a tolerance of 0.
    std::vector<Row> rows = {
        // JPEG has no alpha: transparent black becomes white, half-covered black mid-grey.
        {"clear.jpg",
         ExportFormat::jpeg,
         test::solidImage(16, 16, 0, 0, 0, 0, RenderedAlpha::unassociated),
         {255, 255, 255},
         2},
        {"half.jpg",
         ExportFormat::jpeg,
         test::solidImage(16, 16, 0, 0, 0, 128, RenderedAlpha::unassociated),
         {127, 127, 127},
         2},
        {"halfpre.jpg",
         ExportFormat::jpeg,
         test::solidImage(16, 16, 100, 50, 0, 128, RenderedAlpha::premultiplied),
         {227, 177, 127},
         2},
        // Premultiplied colour is divided out for the files that keep alpha.
        {"pre.png",
         ExportFormat::png,
         test::solidImage(16, 16, 100, 50, 0, 128, RenderedAlpha::premultiplied),
         {199, 100, 0, 128},
         0},
        {"pre.tif",
         ExportFormat::tiff,
         test::solidImage(16, 16, 100, 50, 0, 128, RenderedAlpha::premultiplied),
         {199, 100, 0, 128},
         0},
        // An opaque image never comes out darker, whatever its unused fourth component holds.
        {"opaque.png",
         ExportFormat::png,
         test::solidImage(16, 16, 200, 150, 100, 0, RenderedAlpha::none),
         {200, 150, 100},
         0},
        {"opaque.jpg",
         ExportFormat::jpeg,
         test::solidImage(16, 16, 200, 150, 100, 0, RenderedAlpha::none),
         {200, 150, 100},
         2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        ExportTarget target = makeTarget(dir.path() / row.file, row.format, ExportBitDepth::eight);
        target.write(row.image);
        test::ReadBack file = readBack(target.url);
        // This has to stop the test, not just record a failure: the loop below indexes
        // row.expected by the file's channels and would run past its end if the file had more of
        // them.
        ASSERT_EQ(static_cast<std::size_t>(file.channels), row.expected.size());
        for (int c = 0; c < file.channels; ++c) {
            EXPECT_NEAR(static_cast<int>(file.at(5, 5, c)), static_cast<int>(row.expected[c]), row.tolerance) << c;
        }
    }
}

// The source still carries the full camera metadata; only keepMetadata is off. The camera and
// subject tags must be gone while isAppOutputFile still recognises the file, which shows that the
// mark does not depend on keeping the metadata.
TEST(ExportWrite, WithoutKeepMetadataOnlyTheMarkIsWritten) {
    test::TempDir dir;
    for (ExportFormat format : {ExportFormat::jpeg, ExportFormat::png, ExportFormat::tiff, ExportFormat::heic}) {
        ExportTarget target = makeTarget(dir.path() / ("plain." + std::string(rawValue(format))), format,
                                         ExportBitDepth::automatic, test::cameraMetadata(), false);
        SCOPED_TRACE(target.url.filename().string());
        EXPECT_TRUE(target.write(test::smoothImage(32, 32, RenderedAlpha::none)).empty());
        auto keys = readMetadataKeys(target.url);
        EXPECT_EQ(keys.count("Exif.Image.Make"), 0u);
        EXPECT_EQ(keys.count("Xmp.dc.subject"), 0u);
        EXPECT_TRUE(isAppOutputFile(target.url));
    }
}

// The camera's metadata with what describes its own pixels' colour and a raw converter's
// develop settings, which would be applied a second time to the rendered output.
ImageMetadata metadataWithColourAndDevelopSettings() {
    // Decodes the camera's Exif and XMP, adds the unwanted tags and encodes both again, replacing
    // the old bytes as a whole. The tags that were there before, such as the camera's make and the
    // subject, stay, so a test can check in one file that these are kept and the added ones are
    // not.
    ImageMetadata metadata = test::cameraMetadata();
    prepareExiv2();
    Exiv2::ExifData exif;
    Exiv2::ExifParser::decode(exif, metadata.exif.data(), static_cast<std::uint32_t>(metadata.exif.size()));
    // An integer of this width sets the tag's type as well as its value: Exif stores ColorSpace as
    // a 16-bit short. The value 1 means sRGB. The rationals below are given as text, which Exiv2
    // parses.
    exif["Exif.Photo.ColorSpace"] = std::uint16_t(1);
    exif["Exif.Image.WhitePoint"] = "3127/10000 3290/10000";
    exif["Exif.Image.PrimaryChromaticities"] = "64/100 33/100 30/100 60/100 15/100 6/100";
    exif["Exif.Image.YCbCrCoefficients"] = "299/1000 587/1000 114/1000";
    exif["Exif.Image.ReferenceBlackWhite"] = "0/1 255/1 128/1 255/1 128/1 255/1";
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    metadata.exif.assign(blob.begin(), blob.end());

    Exiv2::XmpData xmp;
    Exiv2::XmpParser::decode(xmp, std::string(metadata.xmp.begin(), metadata.xmp.end()));
    xmp["Xmp.exif.ColorSpace"] = "1";
    // Untrue of the output, since the test that uses this metadata writes 8-bit files.
    xmp["Xmp.tiff.BitsPerSample"] = "16";
    xmp["Xmp.tiff.PrimaryChromaticities"] = "64/100";
    xmp["Xmp.crs.Exposure2012"] = "+1.50";
    xmp["Xmp.crs.HasCrop"] = "True";
    std::string packet;
    Exiv2::XmpParser::encode(packet, xmp);
    metadata.xmp.assign(packet.begin(), packet.end());
    return metadata;
}

// Exif knows 1 for sRGB and 65535 for an uncalibrated space, the value used for anything else. The
// source claims 1 throughout, so the sRGB run shows the tag may stay, and the Adobe RGB run shows
// it is rewritten to match the output rather than copied. Both runs use the same source, so a
// difference between them comes from the colour space alone.
TEST(ExportWrite, TagsUntrueOfTheOutputAreLeftBehind) {
    test::TempDir dir;
    for (ExportFormat format : {ExportFormat::jpeg, ExportFormat::png, ExportFormat::tiff, ExportFormat::heic}) {
        for (bool adobe : {false, true}) {
            ExportTarget target =
                makeTarget(dir.path() / ((adobe ? "adobe." : "srgb.") + std::string(defaultExtension(format))), format,
                           ExportBitDepth::eight, metadataWithColourAndDevelopSettings());
            // The target's colour space and the image's profile have to be set together: the first
            // says what the output is meant to be, the second describes the pixels handed over.
            target.colorSpace = adobe ? color::ColorSpace::adobeRGB1998() : color::ColorSpace::sRGB();
            RenderedImage image = test::smoothImage(16, 16, RenderedAlpha::none);
            image.iccProfile = target.colorSpace->iccData();
            SCOPED_TRACE(target.url.filename().string());
            EXPECT_TRUE(target.write(image).empty());

            auto keys = readMetadataKeys(target.url);
            EXPECT_EQ(keys["Exif.Image.Make"], "Canon");
            EXPECT_EQ(keys["Xmp.dc.subject"], "portrait");
            // The profile in the file describes the pixels; nothing may contradict it.
            EXPECT_EQ(keys["Exif.Photo.ColorSpace"], adobe ? "65535" : "1");
            EXPECT_EQ(keys["Xmp.exif.ColorSpace"], adobe ? "65535" : "1");
            // Each of these was planted by metadataWithColourAndDevelopSettings, so a count of 0
            // means it was filtered out, not that the source lacked it.
            for (const char* key :
                 {"Exif.Image.WhitePoint", "Exif.Image.PrimaryChromaticities", "Exif.Image.YCbCrCoefficients",
                  "Exif.Image.ReferenceBlackWhite", "Xmp.tiff.BitsPerSample", "Xmp.tiff.PrimaryChromaticities"}) {
                EXPECT_EQ(keys.count(key), 0u) << key;
            }
            for (const auto& [key, value] : keys) EXPECT_NE(key.rfind("Xmp.crs.", 0), 0u) << key;
        }
    }
}

// A maker note that keeps a preview of the photograph, as Nikon's does: the maker note goes on,
// the preview of the unretouched picture does not.
TEST(ExportWrite, MakerNotePreviewsAreLeftBehind) {
    prepareExiv2();
    Exiv2::ExifData exif;
    // The make is more than decoration: Exiv2 chooses how to read a maker note by the camera's
    // make, so without it the Nikon tags could not be read back from the written file.
    exif["Exif.Image.Make"] = "NIKON CORPORATION";
    exif["Exif.Nikon3.Version"] = "48 50 49 48";
    exif["Exif.Nikon3.ISOSpeed"] = "0 400";
    // The plain word inside the preview is what the byte search at the end of the test looks for.
    // The space after each hex escape that precedes text also ends the escape, so no letter can be
    // taken for a further hex digit.
    const std::string preview = "\xff\xd8\xff\xe0 the unretouched photograph \xff\xd9";
    // The tag holds an offset to the preview, and 0 is a placeholder. The preview itself is
    // attached as the tag's data area, and Exiv2 works out the real offset when it encodes the
    // block. The length tag below must equal the size of the attached bytes.
    exif["Exif.NikonPreview.JPEGInterchangeFormat"] = std::uint32_t(0);
    exif["Exif.NikonPreview.JPEGInterchangeFormat"].setDataArea(reinterpret_cast<const Exiv2::byte*>(preview.data()),
                                                                static_cast<long>(preview.size()));
    exif["Exif.NikonPreview.JPEGInterchangeFormatLength"] = std::uint32_t(preview.size());
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    ImageMetadata metadata;
    metadata.exif.assign(blob.begin(), blob.end());

    test::TempDir dir;
    for (ExportFormat format : {ExportFormat::jpeg, ExportFormat::png, ExportFormat::tiff, ExportFormat::heic}) {
        ExportTarget target = makeTarget(dir.path() / ("nikon." + std::string(defaultExtension(format))), format,
                                         ExportBitDepth::automatic, metadata);
        SCOPED_TRACE(target.url.filename().string());
        EXPECT_TRUE(target.write(test::smoothImage(16, 16, RenderedAlpha::none)).empty());
        auto keys = readMetadataKeys(target.url);
        EXPECT_EQ(keys["Exif.Image.Make"], "NIKON CORPORATION");
        if (format != ExportFormat::tiff) {  // TIFF leaves maker notes behind altogether
            EXPECT_EQ(keys["Exif.Nikon3.ISOSpeed"], "0 400");
        }
        // The search covers the whole key, so a preview is noticed under another group's name too,
        // not just under the one planted here.
        for (const auto& [key, value] : keys) {
            EXPECT_EQ(key.find("Preview"), std::string::npos) << key;
        }
        // The keys show only what the metadata reader can reach. Searching the raw bytes also
        // notices preview data that stayed in the file after the tags pointing to it were removed.
        EXPECT_EQ(test::readBytes(target.url).find("unretouched"), std::string::npos);
    }
}

TEST(ExportWrite, RefusedMetadataIsDroppedWithAWarning) {
    test::TempDir dir;
    ImageMetadata broken;
    broken.exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 0xff, 0xff, 1, 2, 3};  // a directory that runs off the end
    // The packet stops inside its opening tag, so it is not well-formed XML and the XMP is as
    // unreadable as the Exif block.
    broken.xmp = {'<', 'x', ':', 'x', 'm', 'p'};
    ExportTarget target = makeTarget(dir.path() / "broken.jpg", ExportFormat::jpeg, ExportBitDepth::automatic, broken);
    // Metadata that cannot be read costs the metadata, not the picture: the write succeeds and
    // returns exactly this one warning. Compare AWriteErrorIsNeverTakenForRefusedMetadata, where
    // the metadata is sound and the write must fail instead.
    EXPECT_EQ(target.write(test::smoothImage(32, 32, RenderedAlpha::none)),
              std::vector<ExportWarning>{ExportWarning::metadataDropped});
    // The log is shared with the other tests in the process, so the search is for a whole line
    // holding this test's own file name. The mark is checked afterwards because it has to be there
    // even when the source's metadata is dropped.
    auto log = recentLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "export broken.jpg written without metadata"), log.end());
    EXPECT_TRUE(isAppOutputFile(target.url));
    EXPECT_TRUE(test::hiddenEntries(dir.path()).empty());
}

// The quality reaches the lossy encoders: a detailed picture at a low quality takes far fewer
// bytes than at the highest.
TEST(ExportWrite, QualityReachesTheLossyEncoders) {
    test::TempDir dir;
    // The pattern gives the encoders detail to spend bytes on. A smooth picture is small at either
    // quality, and the sizes might not differ by the factor checked below.
    const RenderedImage detailed = test::patternImage(64, 64, 8, RenderedAlpha::none);
    for (ExportFormat format : {ExportFormat::jpeg, ExportFormat::heic}) {
        SCOPED_TRACE(std::string(rawValue(format)));
        std::uintmax_t sizes[2] = {};
        for (int i = 0; i < 2; ++i) {
            // No metadata here, because its constant size would blur the ratio. Picture data of
            // 1,000 and 8,000 bytes differs eightfold, but with 6,000 bytes of metadata the files
            // would be 7,000 and 14,000, and 7,000 × 2 < 14,000 does not hold.
            ExportTarget target =
                makeTarget(dir.path() / ("q" + std::to_string(i) + "." + std::string(defaultExtension(format))), format,
                           ExportBitDepth::automatic, std::nullopt);
            // Set after makeTarget has resolved the target and without resolving again, so the
            // write has to take the quality from the options as they stand at that moment.
            target.options.jpegQuality = i == 0 ? 0.2 : 1.0;
            target.write(detailed);
            sizes[i] = std::filesystem::file_size(target.url);
        }
        EXPECT_LT(sizes[0] * 2, sizes[1]) << sizes[0] << " against " << sizes[1];
    }
}

TEST(ExportWrite, ProfileOfTheOutputSpaceWhenTheImageCarriesNone) {
    test::TempDir dir;
    ExportTarget target = makeTarget(dir.path() / "p3.png", ExportFormat::png, ExportBitDepth::automatic);
    target.colorSpace = color::ColorSpace::displayP3();
    RenderedImage image = test::smoothImage(16, 16, RenderedAlpha::none);
    // An image without a profile of its own leaves the target's colour space as the source of the
    // embedded one. Clearing it makes sure that the Display P3 bytes found in the file did not
    // arrive with the image.
    image.iccProfile.clear();
    target.write(image);
    EXPECT_EQ(readBack(target.url).icc, color::ColorSpace::displayP3()->iccData());
}

// Two levels are missing, so making only the last folder would not be enough.
TEST(ExportWrite, CreatesMissingFolders) {
    test::TempDir dir;
    ExportTarget target = makeTarget(dir.path() / "a" / "b" / "out.png", ExportFormat::png, ExportBitDepth::automatic);
    target.write(test::smoothImage(16, 16, RenderedAlpha::none));
    EXPECT_TRUE(std::filesystem::is_regular_file(target.url));
}

TEST(ExportWrite, RefusalsLeaveEverythingAsItWas) {
    test::TempDir dir;
    RenderedImage image = test::smoothImage(16, 16, RenderedAlpha::none);

    // A folder stands at the destination's name. The write must neither replace it nor put
    // anything inside it, hence the check that it is still empty.
    std::filesystem::create_directory(dir.path() / "out.jpg");
    EXPECT_EQ(failureOf(makeTarget(dir.path() / "out.jpg", ExportFormat::jpeg, ExportBitDepth::automatic), image),
              ImageIOError::Kind::writeFailed);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "out.jpg"));

    // A real PNG renamed to .jpg: the name and the requested format agree, but the content of the
    // standing file does not. The refusal must come from looking into the file, and its bytes must
    // come through unchanged.
    makeTarget(dir.path() / "real.png", ExportFormat::png, ExportBitDepth::automatic).write(image);
    std::filesystem::rename(dir.path() / "real.png", dir.path() / "posing.jpg");
    const std::string before = test::readBytes(dir.path() / "posing.jpg");
    EXPECT_EQ(failureOf(makeTarget(dir.path() / "posing.jpg", ExportFormat::jpeg, ExportBitDepth::automatic), image),
              ImageIOError::Kind::formatMismatch);
    EXPECT_EQ(test::readBytes(dir.path() / "posing.jpg"), before);

    // Nothing stands at this path, so here the name alone causes the refusal: a TIFF must not be
    // written under the extension of a camera's raw file. No file may appear there either.
    EXPECT_EQ(failureOf(makeTarget(dir.path() / "photo.NEF", ExportFormat::tiff, ExportBitDepth::automatic), image),
              ImageIOError::Kind::formatMismatch);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "photo.NEF"));

    EXPECT_TRUE(test::hiddenEntries(dir.path()).empty());
}

// Every attempt failing to encode (here an image the encoders refuse): the file standing at
// the destination is left as it was, and no temporary file stays behind.
TEST(ExportWrite, AFailedEncodingLeavesTheOriginalAsItWas) {
    test::TempDir dir;
    RenderedImage unusable = test::smoothImage(16, 16, RenderedAlpha::none);
    // A row of 16 pixels with three 8-bit components needs at least 48 bytes, so a step of 4 bytes
    // cannot describe the image and the encoders refuse it.
    unusable.rowBytes = 4;  // shorter than a row
    for (ExportFormat format : {ExportFormat::jpeg, ExportFormat::png, ExportFormat::tiff, ExportFormat::heic}) {
        const std::filesystem::path original = dir.path() / ("photo." + std::string(defaultExtension(format)));
        SCOPED_TRACE(original.filename().string());
        // A good export comes first so that there is something to lose. The failing write then
        // aims at the same path, and the comparison of bytes shows whether it touched the file.
        makeTarget(original, format, ExportBitDepth::automatic).write(test::smoothImage(16, 16, RenderedAlpha::none));
        const std::string before = test::readBytes(original);
        EXPECT_EQ(failureOf(makeTarget(original, format, ExportBitDepth::automatic), unusable),
                  ImageIOError::Kind::writeFailed);
        EXPECT_EQ(test::readBytes(original), before);
        EXPECT_TRUE(test::hiddenEntries(dir.path()).empty());
    }
}

// The parent of the destination is an ordinary file, so making the folder fails before there is
// anything to encode. The standard library's exception reaches the caller unchanged, which is why
// failureOf, which catches ImageIOError alone, is not used here.
TEST(ExportWrite, FolderThatCannotBeMadeIsThePlatformsError) {
    test::TempDir dir;
    test::writeBytes(dir.path() / "file", "not a folder");
    ExportTarget target = makeTarget(dir.path() / "file" / "out.jpg", ExportFormat::jpeg, ExportBitDepth::automatic);
    EXPECT_THROW(target.write(test::smoothImage(16, 16, RenderedAlpha::none)), std::filesystem::filesystem_error);
    EXPECT_EQ(test::readBytes(dir.path() / "file"), "not a folder");
}

TEST(ExportWrite, UnwritableFolderIsAWriteFailure) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    test::TempDir dir;
    std::filesystem::create_directory(dir.path() / "locked");
    // Read and search permission are left, so the folder can be looked into but no entry can be
    // created in it. The export needs a new file there and must report writeFailed.
    std::filesystem::permissions(dir.path() / "locked",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_EQ(failureOf(makeTarget(dir.path() / "locked" / "out.jpg", ExportFormat::jpeg, ExportBitDepth::automatic),
                        test::smoothImage(16, 16, RenderedAlpha::none)),
              ImageIOError::Kind::writeFailed);
    std::filesystem::permissions(dir.path() / "locked", std::filesystem::perms::owner_all);
}

// An ordinary user's answer to access(2): writable when the owner's write bit is set.
int ownerAccess(const char* path, int mode) {
    struct stat info {};
    if (::stat(path, &info) != 0) return -1;
    // Root passes access(2) for writing whatever the mode bits say, so a test run as root would
    // not see a read-only file refused. This looks at the owner's write bit instead. Questions
    // about reading or executing are answered with success for any path that exists.
    if ((mode & W_OK) && !(info.st_mode & S_IWUSR)) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

// Replaces the process-wide access check for the lifetime of the object. The destructor sets
// nullptr rather than the probe that was there before, so these objects are not meant to be
// nested: the inner one would remove the outer one's probe. Copying is forbidden because the first
// copy destroyed would clear the probe while another still counts on it.
class ScopedAccessProbe {
public:
    explicit ScopedAccessProbe(platform::AccessProbe probe) { platform::setAccessProbe(probe); }
    ~ScopedAccessProbe() { platform::setAccessProbe(nullptr); }
    ScopedAccessProbe(const ScopedAccessProbe&) = delete;
    ScopedAccessProbe& operator=(const ScopedAccessProbe&) = delete;
};

// What stands at the destination and may not be replaced: a pipe, a socket, a link (to a
// device), a read-only file and a file in a read-only folder (as an ordinary user sees them). The
// write is refused with the cause and the folder, and everything stays as it was.
TEST(ExportWrite, TargetsThatMayNotBeReplacedAreRefusedWithTheirCause) {
    test::TempDir dir;
    const std::filesystem::path locked = dir.path() / "locked";
    std::filesystem::create_directory(locked);
    ASSERT_EQ(::mkfifo((dir.path() / "pipe.jpg").c_str(), 0644), 0);
    const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir.path() / "socket.jpg").string();
    // The path must be strictly shorter than the array: address{} has zeroed it, and the byte left
    // over after the copy is the terminating zero. With a long temporary folder name the test
    // stops here instead of writing past sun_path.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    // Binding alone creates the socket's entry in the folder; nothing has to listen on it. The
    // entry also outlives the descriptor, so its type can still be checked after the close.
    ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::filesystem::create_symlink("/dev/null", dir.path() / "device.jpg");
    const RenderedImage image = test::smoothImage(16, 16, RenderedAlpha::none);
    makeTarget(dir.path() / "read-only.jpg", ExportFormat::jpeg, ExportBitDepth::automatic).write(image);
    makeTarget(locked / "inside.jpg", ExportFormat::jpeg, ExportBitDepth::automatic).write(image);
    // The permissions are tightened only now because both files had to be written first.
    // read-only.jpg is protected by its own mode, inside.jpg by the mode of its folder, and both
    // must be reported with the same cause.
    std::filesystem::permissions(dir.path() / "read-only.jpg", std::filesystem::perms::owner_read);
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const std::string readOnlyBytes = test::readBytes(dir.path() / "read-only.jpg");
    const std::string insideBytes = test::readBytes(locked / "inside.jpg");

    const std::string notAFile = "на этом месте не файл, а канал, сокет или устройство";
    const std::string noPermission = "нет прав на запись";
    struct Row {
        std::filesystem::path destination;
        std::string cause;
    };
    // The link points at a device, yet the expected cause is the one for links: what stands at the
    // name itself decides, not what it leads to.
    const Row rows[] = {
        {dir.path() / "pipe.jpg", notAFile},   {dir.path() / "socket.jpg", notAFile},
        {dir.path() / "device.jpg", ImageIOError::linkCause}, {dir.path() / "read-only.jpg", noPermission},
        {locked / "inside.jpg", noPermission},
    };
    {
        // The probe is installed for the refused writes alone; the block ends before the checks
        // below, so they see the real permissions.
        ScopedAccessProbe probe(ownerAccess);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.destination.filename().string());
            try {
                makeTarget(row.destination, ExportFormat::jpeg, ExportBitDepth::automatic).write(image);
                ADD_FAILURE() << "written";
            } catch (const ImageIOError& error) {
                EXPECT_EQ(error.kind(), ImageIOError::Kind::writeFailed);
                // The text is compared in full because it has to name three things for the user:
                // the file, its folder and the cause. failureOf would give the kind alone.
                EXPECT_EQ(error.userMessage(), "Не удалось сохранить «" + row.destination.filename().string() +
                                                   "» в папке «" + row.destination.parent_path().string() +
                                                   "»: " + row.cause);
            }
        }
    }
    ::close(socketFd);
    // The pipe and the socket are checked by their type and not opened: reading a pipe that nobody
    // writes to would wait for ever. status() follows links, so the link is checked with
    // is_symlink, which looks at the link itself.
    EXPECT_EQ(std::filesystem::status(dir.path() / "pipe.jpg").type(), std::filesystem::file_type::fifo);
    EXPECT_EQ(std::filesystem::status(dir.path() / "socket.jpg").type(), std::filesystem::file_type::socket);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "device.jpg"));
    EXPECT_EQ(test::readBytes(dir.path() / "read-only.jpg"), readOnlyBytes);
    EXPECT_EQ(test::readBytes(locked / "inside.jpg"), insideBytes);
    EXPECT_TRUE(test::hiddenEntries(dir.path()).empty());
    // Write permission has to come back before the temporary folder is cleared: an ordinary user
    // cannot delete inside.jpg from a folder without it.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    EXPECT_TRUE(test::hiddenEntries(locked).empty());
}

// The same refusal for a real unprivileged user, where this machine lets the test become one:
// a read-only file of someone else's in a folder anyone may write.
TEST(ExportWrite, AnUnprivilegedUserCannotReplaceAReadOnlyFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to start as root to become another user";
    test::TempDir dir;
    // Renaming over a file needs write permission on the folder, not on the file. Opening the
    // folder to everyone means the system itself would allow the replacement, so a refusal can
    // come only from the check of the file's own mode.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    const std::filesystem::path file = dir.path() / "original.jpg";
    const RenderedImage image = test::smoothImage(16, 16, RenderedAlpha::none);
    makeTarget(file, ExportFormat::jpeg, ExportBitDepth::automatic).write(image);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    const std::string before = test::readBytes(file);
    // Giving up root cannot be undone, so it happens in a child process and the parent keeps its
    // rights for the checks. The child reports through its exit status: 0 for the expected write
    // error, 1 if the file was replaced, 2 for another failure, 3 if it could not change user. It
    // leaves with _exit, which skips destructors and exit handlers, so its copy of the TempDir
    // object does not clean up the folder the parent is still using.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t nobody = 65534;
        // The group has to change first: once the user is no longer root, setgid would be refused.
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(3);
        try {
            makeTarget(file, ExportFormat::jpeg, ExportBitDepth::automatic).write(image);
        } catch (const ImageIOError& error) {
            ::_exit(error.kind() == ImageIOError::Kind::writeFailed ? 0 : 2);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to read, so a crash fails here and is not
    // mistaken for one of the codes.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "this machine does not let the test become another user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: replaced";
    EXPECT_EQ(test::readBytes(file), before);
    EXPECT_TRUE(test::hiddenEntries(dir.path()).empty());
}

// A full disk (here the file-size limit) says so, with the folder.
TEST(ExportWrite, AWriteFailureNamesItsCause) {
    test::TempDir dir;
    // The uncompressed picture is 256 × 256 × 3 = 196,608 bytes, far above the 2,000 allowed. The
    // limit stays until the end of the test; what follows the write only compares text and lists
    // the folder.
    test::ScopedFileSizeLimit limit(2000);
    try {
        makeTarget(dir.path() / "big.png", ExportFormat::png, ExportBitDepth::automatic)
            .write(test::smoothImage(256, 256, RenderedAlpha::none));
        ADD_FAILURE() << "written";
    } catch (const ImageIOError& error) {
        EXPECT_EQ(error.userMessage(), "Не удалось сохранить «big.png» в папке «" + dir.path().string() +
                                           "»: файл больше, чем разрешено записывать");
    }
    EXPECT_TRUE(test::hiddenEntries(dir.path()).empty());
}

// Saving over the photograph's own file: replaced in one step, permissions kept, no backup.
TEST(ExportWrite, InPlaceReplacementOfEachFormat) {
    test::TempDir dir;
    for (ExportFormat format : {ExportFormat::jpeg, ExportFormat::tiff, ExportFormat::png, ExportFormat::heic}) {
        const std::filesystem::path original = dir.path() / ("photo." + std::string(defaultExtension(format)));
        SCOPED_TRACE(original.filename().string());
        // The first file is written without metadata, so the Make found at the end can have come
        // only from the second write.
        makeTarget(original, format, ExportBitDepth::automatic, std::nullopt)
            .write(test::solidImage(32, 32, 10, 20, 30, 255, RenderedAlpha::none));
        ::chmod(original.c_str(), 0604);
        // Taken after the chmod. The mode 0604 is unlike what a new file usually gets, such as
        // 0644, so finding it again shows that it was carried over from the old file and is not a
        // default.
        struct stat before {};
        ::stat(original.c_str(), &before);

        // ExportFormat::original takes the format from the source, and makeTarget has already
        // resolved it for a JPEG source. Once source.type names the real format, the target must
        // be resolved again, or the PNG, TIFF and HEIC rounds would still aim at JPEG. Setting
        // source.url to the destination is what makes this an in-place save.
        ExportTarget target = makeTarget(original, ExportFormat::original, ExportBitDepth::automatic);
        target.source.url = original;
        target.source.type = std::string(uniformType(format));
        target.resolved = resolve(target.options, target.source);
        ASSERT_EQ(target.resolved.format, format);
        target.write(test::solidImage(32, 32, 200, 180, 160, 255, RenderedAlpha::none));

        struct stat after {};
        ::stat(original.c_str(), &after);
        EXPECT_EQ(after.st_mode & 07777, 0604u);
        // The old file still exists while the new one is being written, so the two cannot share an
        // inode number; equal numbers would mean the old file was overwritten in place.
        EXPECT_NE(after.st_ino, before.st_ino);  // a new file renamed into place, not rewritten
        EXPECT_NEAR(static_cast<int>(readBack(original).at(3, 3, 0)), 200, 3);
        EXPECT_EQ(readMetadataKeys(original)["Exif.Image.Make"], "Canon");
    }
    // The order of directory_iterator is unspecified, hence the sort. Comparing the complete list
    // shows a backup or temporary file under any name, hidden or not.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"photo.heic", "photo.jpg", "photo.png", "photo.tif"}));
}

// The four formats a file can really have. ExportFormat::original is left out because it stands
// for whichever of them the source uses.
const std::vector<ExportFormat> everyFormat = {ExportFormat::jpeg, ExportFormat::png, ExportFormat::tiff,
                                               ExportFormat::heic};

std::string fileName(const char* base, ExportFormat format) {
    return std::string(base) + "." + std::string(defaultExtension(format));
}

// A write that fails part-way (the file-size limit stops it at 4 KB, for root too): a typed
// write error, the original untouched byte for byte, no temporary file, the process alive,
// and nothing printed on standard error.
TEST(ExportWriteFailure, AFailedWriteKeepsTheOriginalInEveryFormat) {
    test::TempDir dir;
    const RenderedImage large = test::patternImage(128, 128, 8, RenderedAlpha::none);
    for (ExportFormat format : everyFormat) {
        SCOPED_TRACE(std::string(rawValue(format)));
        const std::filesystem::path original = dir.path() / fileName("photo", format);
        makeTarget(original, format, ExportBitDepth::automatic).write(test::smoothImage(16, 16, RenderedAlpha::none));
        const std::string before = test::readBytes(original);
        ExportTarget target = makeTarget(original, format, ExportBitDepth::automatic);

        const std::filesystem::path unlimited = dir.path() / fileName("unlimited", format);
        // A trial write without the limit proves the premise: the file is more than 8,192 bytes,
        // over twice the 4,096 allowed later, so the limit is bound to cut it off. The trial file
        // is removed so that it plays no part in the checks.
        makeTarget(unlimited, format, ExportBitDepth::automatic).write(large);
        ASSERT_GT(std::filesystem::file_size(unlimited), 8192u) << "the image must not fit under the limit";
        std::filesystem::remove(unlimited);

        test::StandardErrorCapture errors(dir.path() / "stderr.txt");
        // Stays empty if nothing is thrown, and an empty optional is unequal to writeFailed, so an
        // unexpected success fails the comparison below without a branch of its own.
        std::optional<ImageIOError::Kind> failure;
        try {
            // The limit lives inside the try block. On an exception it is destroyed before the
            // handler runs, so the process is back to normal when the results are read.
            test::ScopedFileSizeLimit limit(4096);
            target.write(large);
        } catch (const ImageIOError& error) {
            failure = error.kind();
        }
        std::string printed = errors.text();
        std::filesystem::remove(dir.path() / "stderr.txt");
        EXPECT_EQ(failure, ImageIOError::Kind::writeFailed);
        EXPECT_EQ(test::readBytes(original), before);
        EXPECT_TRUE(test::hiddenEntries(dir.path()).empty());
        EXPECT_EQ(printed, "");
    }
}

// Metadata that makes the file too large for the limit, where the file without it would fit:
// that is a write error, not a refusal of the metadata, so nothing is written without it.
TEST(ExportWriteFailure, AWriteErrorIsNeverTakenForRefusedMetadata) {
    test::TempDir dir;
    ImageMetadata bulky = test::cameraMetadata();
    prepareExiv2();
    Exiv2::XmpData xmp;
    Exiv2::XmpParser::decode(xmp, std::string(bulky.xmp.begin(), bulky.xmp.end()));
    std::string description;
    // Varied numbers (0, 7919, 5831, …) keep the text from being squeezed below the limit by a
    // format that compresses its metadata, as repeated words would be. The loop stops at 12,000
    // characters or just over, about three times the limit. That takes a few thousand rounds, so i
    // * 7919 stays far below the range of int.
    for (int i = 0; description.size() < 12000; ++i) description += std::to_string(i * 7919 % 10007) + " ";
    xmp["Xmp.dc.description"] = description;
    std::string packet;
    Exiv2::XmpParser::encode(packet, xmp);
    bulky.xmp.assign(packet.begin(), packet.end());
    const RenderedImage small = test::smoothImage(16, 16, RenderedAlpha::none);
    for (ExportFormat format : everyFormat) {
        SCOPED_TRACE(std::string(rawValue(format)));
        ExportTarget target =
            makeTarget(dir.path() / fileName("bulky", format), format, ExportBitDepth::automatic, bulky);
        // The control: the same picture without metadata must fit under 4,096 bytes. Otherwise the
        // picture alone would hit the limit and the test would say nothing about the metadata.
        ExportTarget plain =
            makeTarget(dir.path() / fileName("plain", format), format, ExportBitDepth::automatic, std::nullopt);
        plain.write(small);
        ASSERT_LT(std::filesystem::file_size(plain.url), 4096u) << "without the metadata the file must fit";

        std::optional<ImageIOError::Kind> failure;
        std::vector<ExportWarning> warnings;
        try {
            test::ScopedFileSizeLimit limit(4096);
            warnings = target.write(small);
        } catch (const ImageIOError& error) {
            failure = error.kind();
        }
        EXPECT_EQ(failure, ImageIOError::Kind::writeFailed);
        // A second attempt without the metadata would fit, so had the write error been taken for a
        // refusal, there would be a file at the destination and a metadataDropped warning. Both
        // checks rule that out.
        EXPECT_TRUE(warnings.empty());
        EXPECT_FALSE(std::filesystem::exists(target.url));
    }
    EXPECT_TRUE(test::hiddenEntries(dir.path()).empty());
}

// No descriptor for the temporary file (the descriptor limit binds root as well).
TEST(ExportWriteFailure, ATemporaryFileThatCannotBeMadeIsAWriteFailure) {
    test::TempDir dir;
    const std::filesystem::path original = dir.path() / "photo.jpg";
    makeTarget(original, ExportFormat::jpeg, ExportBitDepth::automatic)
        .write(test::smoothImage(16, 16, RenderedAlpha::none));
    const std::string before = test::readBytes(original);
    ExportTarget target = makeTarget(original, ExportFormat::jpeg, ExportBitDepth::automatic);
    std::optional<ImageIOError::Kind> failure;
    try {
        // The original is written and read before this point because both need a descriptor
        // themselves. The limit ends with the try block, so the comparison afterwards can open the
        // file again.
        test::ScopedNoMoreDescriptors limit;
        target.write(test::patternImage(32, 32, 8, RenderedAlpha::none));
    } catch (const ImageIOError& error) {
        failure = error.kind();
    }
    EXPECT_EQ(failure, ImageIOError::Kind::writeFailed);
    EXPECT_EQ(test::readBytes(original), before);
    EXPECT_TRUE(test::hiddenEntries(dir.path()).empty());
}

// A profile as wide-gamut files from common editing software carry it: Display P3 with a
// D65 illuminant in its header. Our loaders accept it; every writer must embed it in a form
// that our loaders (libpng's check among them) accept again, with the same colours.
TEST(ExportWrite, AProfileWithAnotherIlluminantIsEmbeddedSoundly) {
    std::vector<std::uint8_t> profile = color::ColorSpace::displayP3()->iccData();
    const std::uint8_t d65[12] = {0, 0, 0xF3, 0x51, 0, 1, 0, 0, 0, 1, 0x16, 0xCC};
    // The illuminant takes up 12 bytes of an ICC header starting at byte 68. Only the header
    // changes; the tags that define the colours stay, which is why the two spaces are still
    // expected to be equivalent.
    std::copy(std::begin(d65), std::end(d65), profile.begin() + 68);
    // The profile ID, bytes 84 to 99, is a checksum over the profile and would no longer match the
    // altered header. Zeros mean that no ID was computed, which readers accept.
    std::fill(profile.begin() + 84, profile.begin() + 100, 0);  // no profile ID
    auto space = color::ColorSpace::fromICC(profile.data(), profile.size());
    ASSERT_TRUE(space);
    ASSERT_TRUE(space->isEquivalent(*color::ColorSpace::displayP3()));

    test::TempDir dir;
    for (ExportFormat format : everyFormat) {
        for (int bits : {8, 16}) {
            // JPEG and HEIC take part with 8 bits alone; PNG and TIFF are written at both depths.
            if (bits == 16 && (format == ExportFormat::jpeg || format == ExportFormat::heic)) continue;
            ExportTarget target = makeTarget(dir.path() / fileName(bits == 8 ? "wide" : "wide16", format), format,
                                             bits == 8 ? ExportBitDepth::eight : ExportBitDepth::sixteen);
            target.colorSpace = space;
            SCOPED_TRACE(target.url.filename().string());
            RenderedImage image = bits == 8 ? test::smoothImage(16, 16, RenderedAlpha::none)
                                            : test::patternImage(16, 16, 16, RenderedAlpha::none);
            image.iccProfile = profile;
            test::StandardErrorCapture errors(dir.path() / "stderr.txt");
            EXPECT_NO_THROW(target.write(image));
            EXPECT_EQ(errors.text(), "");
            std::filesystem::remove(dir.path() / "stderr.txt");
            // EXPECT_NO_THROW records a failure but lets the test run on. Without a file the
            // loader below would throw and end the remaining formats too, so this round stops
            // here.
            if (!std::filesystem::exists(target.url)) continue;
            LoadedImage written = LoadedImage::load(target.url);
            ASSERT_TRUE(written.colorSpace);
            EXPECT_TRUE(written.colorSpace->isEquivalent(*color::ColorSpace::displayP3()));
            // The profile is checked twice: as the application's loader understands it, and as the
            // raw bytes embedded in the file, parsed on their own.
            auto embedded = readBack(target.url).icc;
            auto reread = color::ColorSpace::fromICC(embedded.data(), embedded.size());
            ASSERT_TRUE(reread);
            EXPECT_TRUE(reread->isEquivalent(*color::ColorSpace::displayP3()));
        }
    }
}

// Saving over a photograph opened through a symbolic link writes the file the link points
// to; the link stays a link.
TEST(ExportWrite, InPlaceSavingThroughALinkWritesItsTarget) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "real");
    std::filesystem::create_directories(dir.path() / "links");
    const std::filesystem::path real = dir.path() / "real" / "photo.jpg";
    const std::filesystem::path link = dir.path() / "links" / "photo.jpg";
    makeTarget(real, ExportFormat::jpeg, ExportBitDepth::automatic)
        .write(test::solidImage(16, 16, 10, 20, 30, 255, RenderedAlpha::none));
    // The link's target is relative and so counts from the folder the link is in:
    // links/../real/photo.jpg. Resolving it from the working directory would lead somewhere else.
    std::filesystem::create_symlink(std::filesystem::path("..") / "real" / "photo.jpg", link);

    ExportTarget target = makeTarget(link, ExportFormat::original, ExportBitDepth::automatic);
    // The source's path equals the destination, which makes this a save of the opened photograph.
    // With the unrelated source path from makeTarget, a link at the destination is refused. The
    // source's type needs no change, since makeTarget already says JPEG.
    target.source.url = link;
    target.resolved = resolve(target.options, target.source);
    target.write(test::solidImage(16, 16, 200, 180, 160, 255, RenderedAlpha::none));

    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NEAR(static_cast<int>(readBack(real).at(3, 3, 0)), 200, 3);
    // Both folders are searched because a temporary file could have been made beside the link or
    // beside the file it points to.
    EXPECT_TRUE(test::hiddenEntries(dir.path() / "real").empty());
    EXPECT_TRUE(test::hiddenEntries(dir.path() / "links").empty());
}

// Rows of a finished image, with a step run once the encoder has taken them all: the moment
// just before the file is put in place.
class RowsThen final : public RowSupply {
public:
    // The image is kept by value, because row() hands out pointers into it and the encoder uses
    // them during the write. It must be the plain image: the supply is attached to a separate
    // copy, so that row() here reads stored pixels.
    RowsThen(RenderedImage image, std::function<void()> step) : image_(std::move(image)), step_(std::move(step)) {}
    const std::uint8_t* row(int y) override { return image_.row(y); }
    void finish() override {
        // The step may be empty; calling an empty std::function would throw
        // std::bad_function_call.
        if (step_) step_();
    }

private:
    RenderedImage image_;
    std::function<void()> step_;
};

// An export into a shared folder (sticky, writable by everyone) never writes through a link
// found at its name, planted before the write or while it runs: the export fails naming the
// link, and neither the link nor what it points at changes. Only the user's own link at the
// photograph's own name is followed, when the photograph is saved in place.
TEST(ExportWrite, NeverWritesThroughALinkAtTheDestination) {
    test::TempDir dir;
    const std::filesystem::path home = dir.path() / "home";
    const std::filesystem::path shared = dir.path() / "shared";
    test::makeSharedFolder(shared);
    const std::filesystem::path out = shared / "out.jpg";
    struct Case {
        const char* what;
        std::filesystem::path pointsAt;
        uid_t owner;
        bool inPlace;   // the destination is the photograph's own name
        bool late;      // planted once the file is written, before it is put in place
        bool followed;  // the file the link names is written
    };
    const uid_t self = ::geteuid();
    const Case cases[] = {
        {"another user's link to an existing file", home / "precious.jpg", test::otherUser, false, false, false},
        {"another user's link to a missing file", home / "new.jpg", test::otherUser, false, false, false},
        {"another user's link to a folder", home, test::otherUser, false, false, false},
        {"another user's link planted during the write", home / "precious.jpg", test::otherUser, false, true, false},
        {"the user's own link at a new output's name", home / "precious.jpg", self, false, false, false},
        {"another user's link at the photograph saved in place", home / "precious.jpg", test::otherUser, true, false,
         false},
        {"the user's own link at the photograph saved in place", home / "precious.jpg", self, true, false, true},
    };
    const RenderedImage image = test::solidImage(16, 16, 200, 180, 160, 255, RenderedAlpha::none);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh home folder holding precious.jpg alone, so new.jpg really
        // is missing when a link points to it. The write below makes the folder again.
        std::filesystem::remove_all(home);
        makeTarget(home / "precious.jpg", ExportFormat::jpeg, ExportBitDepth::automatic)
            .write(test::solidImage(16, 16, 10, 20, 30, 255, RenderedAlpha::none));
        const auto before = test::folderContents(home);

        ExportTarget target = makeTarget(out, ExportFormat::jpeg, ExportBitDepth::automatic);
        if (c.inPlace) target.source.url = out;
        RenderedImage written = image;
        // Starts as true because a late link is planted only while the write runs, through the
        // lambda. It turns false when a link with that owner could not be made, so it can be
        // judged only after the write, on the successful and on the failing path alike.
        bool planted = true;
        if (c.late) {
            // finish() runs once the encoder has taken the last row, so the link appears after any
            // check made at the start of the write. Such a case passes only if the destination is
            // looked at again when the file is put in place. The lambda captures by reference,
            // which works because the captured variables outlive the write.
            written.supply = std::make_shared<RowsThen>(image, [&] { planted = test::plantLink(c.pointsAt, out, c.owner); });
        } else {
            planted = test::plantLink(c.pointsAt, out, c.owner);
        }
        try {
            target.write(written);
            if (!planted) GTEST_SKIP() << "another owner needs root";
            EXPECT_TRUE(c.followed) << "written through the link";
            EXPECT_NEAR(static_cast<int>(readBack(home / "precious.jpg").at(3, 3, 0)), 200, 3);
        } catch (const ImageIOError& error) {
            if (!planted) GTEST_SKIP() << "another owner needs root";
            EXPECT_FALSE(c.followed) << error.errorDescription();
            EXPECT_EQ(error.kind(), ImageIOError::Kind::writeFailed);
            EXPECT_EQ(error.file(), "out.jpg");
            EXPECT_EQ(error.folder(), shared.string());
            EXPECT_EQ(error.cause(), ImageIOError::linkCause);
            // The comparison covers the whole home folder, so a new file created through the link,
            // as with new.jpg, would be noticed as well as a change to precious.jpg.
            EXPECT_EQ(test::folderContents(home), before);
        }
        EXPECT_TRUE(std::filesystem::is_symlink(out));
        EXPECT_TRUE(test::hiddenEntries(shared).empty());
        EXPECT_TRUE(test::hiddenEntries(home).empty());
        // Removes the link and not what it points to, so the name is free for the next case.
        std::filesystem::remove(out);
    }
}

// A base name that fills the file system's 255-byte limit: the numbered names shorten it
// (at a character boundary) instead of making a name that cannot be created.
TEST(ExportWrite, NumberedNamesOfALongBaseNameFitTheNameLimit) {
    test::TempDir dir;
    // With ".jpg" the name has 254 bytes and still fits. The number makes the ending " 2.jpg", 6
    // bytes, and 250 + 6 = 256 is one too many. Dropping one byte would split the last letter;
    // dropping the whole letter gives 248 + 6 = 254.
    const std::string base = std::string(248, 'a') + "\xD0\x96";  // 250 bytes, a two-byte letter at the end
    test::writeBytes(dir.path() / (base + ".jpg"), "someone else's file");
    ExportNamer namer;
    std::filesystem::path second = namer.uniqueURL(dir.path(), base, "jpg");
    const std::string name = second.filename().string();
    EXPECT_LE(name.size(), 255u);
    EXPECT_NE(name, base + ".jpg");
    EXPECT_EQ(name.substr(name.size() - 6), " 2.jpg");
    EXPECT_EQ(name.rfind("aaaa", 0), 0u);
    // Still valid UTF-8: no letter cut in half.
    EXPECT_NE(static_cast<unsigned char>(name[name.size() - 7]) & 0xC0, 0x80u) << name;
    ExportTarget target = makeTarget(second, ExportFormat::jpeg, ExportBitDepth::automatic);
    EXPECT_NO_THROW(target.write(test::smoothImage(16, 16, RenderedAlpha::none)));
    EXPECT_TRUE(std::filesystem::exists(second));
    EXPECT_EQ(test::readBytes(dir.path() / (base + ".jpg")), "someone else's file");
    // The second name is now taken as well, so asking again for the same base must give a third
    // one.
    EXPECT_NE(namer.uniqueURL(dir.path(), base, "jpg"), second);
}

// x265 finds no level for some long narrow pictures: the export either succeeds or says
// plainly why it cannot, and leaves nothing behind.
TEST(ExportWrite, HeicAtExtremeAspectRatios) {
    test::TempDir dir;
    struct Row {
        int width, height;
        bool mustFit;  // within what HEVC codes: never refused
    };
    // The rows with mustFit set have to succeed. For the other two either outcome is accepted, as
    // long as a refusal is explained in the log and leaves no file.
    for (auto [width, height, mustFit] :
         {Row{5000, 18, false}, Row{18, 5000, false}, Row{4216, 18, true}, Row{5000, 32, true}, Row{31, 4000, true}}) {
        // This text also has to match the size in the log message, so its form, with spaces around
        // the multiplication sign, must stay the same as the writer's.
        const std::string size = std::to_string(width) + " × " + std::to_string(height);
        SCOPED_TRACE(size);
        ExportTarget target = makeTarget(dir.path() / ("strip" + std::to_string(width) + ".heic"), ExportFormat::heic,
                                         ExportBitDepth::automatic);
        const RenderedImage image = test::smoothImage(width, height, RenderedAlpha::none);
        logLine("extreme aspect test begins");
        try {
            EXPECT_TRUE(target.write(image).empty());
            test::ReadBack file = readBack(target.url);
            EXPECT_EQ(file.width, width);
            EXPECT_EQ(file.height, height);
        } catch (const ImageIOError& error) {
            EXPECT_FALSE(mustFit);
            EXPECT_EQ(error.kind(), ImageIOError::Kind::writeFailed);
            auto lines = recentLog();
            // The search finds the first marker still in the log, which may belong to an earlier
            // row. That does no harm, because the line looked for must contain this row's file
            // name and its size.
            auto begin = std::find(lines.begin(), lines.end(), "extreme aspect test begins");
            ASSERT_NE(begin, lines.end());
            bool explained = false;
            for (auto line = begin; line != lines.end(); ++line) {
                explained = explained || (line->find(target.url.filename().string()) != std::string::npos &&
                                          line->find("cannot code a picture of " + size) != std::string::npos);
            }
            EXPECT_TRUE(explained) << "the log says why";
            EXPECT_FALSE(std::filesystem::exists(target.url));
        }
    }
    EXPECT_TRUE(test::hiddenEntries(dir.path()).empty());
}

// libtiff's Exif directory must not leave memory behind on every export (LeakSanitizer sees
// it too; here the heap of a plain build is measured across many exports).
TEST(ExportWrite, TiffExportsWithExifDoNotLeak) {
    test::TempDir dir;
    ExportTarget target = makeTarget(dir.path() / "exif.tif", ExportFormat::tiff, ExportBitDepth::automatic);
    const RenderedImage image = test::smoothImage(16, 16, RenderedAlpha::none);
    // Enough exports first that the engine log's ring of recent lines is full and stays so.
    for (int i = 0; i < 30; ++i) target.write(image);
    // libtiff's Exif directory lost about 390 bytes on every export, in every window alike. The
    // heap of a fresh process also moves by up to about 200 bytes per export while allocator bins
    // settle (LeakSanitizer and valgrind find nothing lost), but not steadily: the quietest of a
    // few windows tells a leak from the settling.
    constexpr int exportsPerWindow = 40;
    // Starts at the largest value, so the first window is certain to replace it.
    long quietest = std::numeric_limits<long>::max();
    for (int window = 0; window < 4; ++window) {
        // uordblks is glibc's count of heap bytes in use. It is made signed because the heap may
        // also shrink during a window, and an unsigned difference would then wrap to a huge
        // number.
        const auto before = static_cast<long>(mallinfo2().uordblks);
        for (int i = 0; i < exportsPerWindow; ++i) target.write(image);
        quietest = std::min(quietest, static_cast<long>(mallinfo2().uordblks) - before);
    }
    // The bound is 40 × 250 = 10,000 bytes per window. A leak of 390 bytes per export would give
    // 15,600 in every window, the quietest included, while settling at 200 bytes reaches 8,000 at
    // most.
    EXPECT_LT(quietest, exportsPerWindow * 250) << quietest / exportsPerWindow << " bytes per export";
}

// Library messages of the writers reach the engine log, never standard error.
TEST(ExportWrite, WriterMessagesGoToTheEngineLog) {
    test::TempDir dir;
    // The marker separates this test's lines from those that earlier tests left in the same log.
    logLine("writer messages test begins");
    test::StandardErrorCapture errors(dir.path() / "stderr.txt");
    for (ExportFormat format : everyFormat) {
        try {
            // A limit of 1,024 bytes provokes messages from the writers. The exception is ignored
            // on purpose: the other tests check the outcome, and this one looks only at where the
            // messages went.
            test::ScopedFileSizeLimit limit(1024);
            makeTarget(dir.path() / fileName("cut", format), format, ExportBitDepth::automatic)
                .write(test::patternImage(64, 64, 8, RenderedAlpha::none));
        } catch (const ImageIOError&) {
        }
    }
    EXPECT_EQ(errors.text(), "");
    auto lines = recentLog();
    auto begin = std::find(lines.begin(), lines.end(), "writer messages test begins");
    ASSERT_NE(begin, lines.end());
    bool named = false;
    // "cut." is the part of the file name common to the four formats, so a single matching line
    // after the marker is enough.
    for (auto line = begin; line != lines.end(); ++line) named = named || line->find("cut.") != std::string::npos;
    EXPECT_TRUE(named) << "the failed writes are logged with their file names";
}

}  // namespace
}  // namespace zr::engine
