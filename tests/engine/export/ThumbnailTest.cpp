/*
 * Exercises makeThumbnail, and LoadedImage::loadReduced for JPEG, on files written during the run
 * and on stored fixtures. Small helpers write flat-coloured JPEGs, and one of them builds a blue
 * image with a red thumbnail inside, so the centre pixel of a result shows which of the two it
 * came from. Where both sources share a colour, the returned size tells them apart instead. The
 * tests cover the choice of source, the final size, orientation, colour space and alpha, camera
 * raw, and input that must give an empty result.
 */
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>
#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <sys/resource.h>

#include <array>
#include <cstdlib>

#include "ExportTestFiles.h"
#include "engine/export/Thumbnail.h"
#include "engine/loading/LoadedImage.h"
#include "engine/loading/SourceMetadata.h"
#include "platform/color/ColorSpace.h"
#include "support/TempHome.h"

namespace zr::engine {
namespace {

using Rgb = std::array<std::uint8_t, 3>;
// Far apart in the red and blue components, so a tolerance of 4 can't mistake one for the other
// after JPEG loss.
constexpr Rgb kBlue{20, 40, 220};
constexpr Rgb kRed{220, 30, 30};

// Tightly packed RGB, 3 bytes a pixel with no row padding: a 600-pixel row takes 1800 bytes, a
// figure the HEIC test relies on when it copies rows.
std::vector<std::uint8_t> solid(int width, int height, Rgb colour) {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), colour.begin(), colour.end());
    return pixels;
}

// Returns void because the ASSERT macros need that. A failed one leaves only this helper; the
// caller carries on, though the test is already marked as failed.
void writeJpeg(const std::filesystem::path& file, int width, int height, Rgb colour) {
    auto out = OIIO::ImageOutput::create("jpeg");
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->open(file.string(), OIIO::ImageSpec(width, height, 3, OIIO::TypeDesc::UINT8)));
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT8, solid(width, height, colour).data()));
    out->close();
}

// A blue 600 × 400 JPEG whose Exif carries a red thumbnail of the given size.
std::filesystem::path jpegWithThumbnail(const std::filesystem::path& folder, int thumbWidth, int thumbHeight) {
    const auto thumb = folder / "thumb.jpg";
    writeJpeg(thumb, thumbWidth, thumbHeight, kRed);
    const std::string bytes = test::readBytes(thumb);
    // Named after the thumbnail's width, so rows with the same width write to the same path again,
    // just as thumb.jpg is rewritten by each call.
    const auto file = folder / ("with " + std::to_string(thumbWidth) + ".jpg");
    writeJpeg(file, 600, 400, kBlue);
    prepareExiv2();
    auto image = Exiv2::ImageFactory::open(file.string());
    image->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Zorvika Test";
    Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(bytes.data()), long(bytes.size()));
    // Changes only the image object; the file on disk gets the thumbnail when writeMetadata runs.
    image->setExifData(exif);
    image->writeMetadata();
    return file;
}

Rgb centre(const RenderedImage& image) {
    // Pixels are 4 bytes apart even when the image has no alpha. Going through row() avoids
    // assuming how far apart the rows are.
    const std::uint8_t* p = image.row(image.height / 2) + 4 * (image.width / 2);
    return {p[0], p[1], p[2]};
}

// Compares one pixel, which is enough because the sources are a single flat colour. The margin of
// 4 absorbs JPEG rounding and scaling.
void expectColour(const RenderedImage& image, Rgb colour) {
    Rgb got = centre(image);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], colour[c], 4) << "component " << c;
}

// The embedded thumbnail serves when it is at least half the size asked, else the image does.
TEST(Thumbnail, EmbeddedThumbnailOnlyWhenLargeEnough) {
    // The first three fields are the input, the others the expected result. With 160 embedded and
    // 512 asked, half is 256, so the 600 × 400 image is used: 400 × 512 / 600 = 341.3, giving 341.
    // With 1000 asked the image is used too, but stays at 600.
    struct Row {
        int embeddedWidth, embeddedHeight, maxPixel;
        int width, height;
        Rgb colour;
    };
    const Row rows[] = {
        {160, 107, 512, 512, 341, kBlue},                                    // too small: made from the image
        {256, 171, 512, 256, 171, kRed},                                     // half the size asked: as it is
        {160, 107, 256, 160, 107, kRed},   {400, 267, 256, 256, 171, kRed},  // larger than asked: scaled down
        {160, 107, 1000, 600, 400, kBlue},                                   // never enlarged
    };
    test::TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.embeddedWidth) + " for " + std::to_string(row.maxPixel));
        auto file = jpegWithThumbnail(dir.path(), row.embeddedWidth, row.embeddedHeight);
        auto thumbnail = makeThumbnail(file, row.maxPixel);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->width, row.width);
        EXPECT_EQ(thumbnail->height, row.height);
        EXPECT_EQ(thumbnail->bitsPerComponent, 8);
        EXPECT_EQ(thumbnail->alpha, RenderedAlpha::none);
        expectColour(*thumbnail, row.colour);
    }
}

// An embedded thumbnail's claimed size is checked before it is decoded: a progressive JPEG
// makes libjpeg allocate and clear coefficients for every pixel it claims.
TEST(Thumbnail, EmbeddedThumbnailsClaimingMoreThanTheImageAreNotDecoded) {
    test::TempDir dir;
    const auto small = dir.path() / "small.jpg";
    {
        auto out = OIIO::ImageOutput::create("jpeg");
        ASSERT_TRUE(out);
        OIIO::ImageSpec spec(64, 48, 3, OIIO::TypeDesc::UINT8);
        // Makes the encoder write a progressive frame header, the FF C2 marker searched for below;
        // a baseline file has FF C0 there.
        spec.attribute("jpeg:progressive", 1);
        ASSERT_TRUE(out->open(small.string(), spec));
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT8, solid(64, 48, kRed).data()));
        out->close();
    }
    const std::string progressive = test::readBytes(small);
    const std::size_t frame = progressive.find("\xFF\xC2");
    ASSERT_NE(frame, std::string::npos);
    struct Row {
        const char* what;
        int width, height;
    } rows[] = {
        {"over the pixel limit", 20000, 20001},
        {"the limit, but far more than the image", 20000, 20000},
        {"a side past 65000", 65000, 65000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string claim = progressive;
        // After the two marker bytes come a two-byte length and one byte of precision, so height
        // starts at offset 5 and width at 7, high byte first. 20001 is stored as 78 and 33 (78 ×
        // 256 + 33). Only the claim changes: the file's length and its 64 × 48 pixels of data stay
        // as they were.
        claim[frame + 5] = char(row.height >> 8), claim[frame + 6] = char(row.height & 0xFF);
        claim[frame + 7] = char(row.width >> 8), claim[frame + 8] = char(row.width & 0xFF);
        const auto file = dir.path() / "claims.jpg";
        writeJpeg(file, 600, 400, kBlue);
        prepareExiv2();
        auto image = Exiv2::ImageFactory::open(file.string());
        image->readMetadata();
        Exiv2::ExifData exif;
        Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(claim.data()), long(claim.size()));
        image->setExifData(exif);
        image->writeMetadata();

        rusage before{};
        // On Linux ru_maxrss is the process's highest resident size so far, in kilobytes, and
        // never falls, so the difference is growth beyond the earlier peak. The bound is 256 MB;
        // at 2 bytes a coefficient, 20000 × 20000 would take 800 MB for one full-size component.
        getrusage(RUSAGE_SELF, &before);
        auto thumbnail = makeThumbnail(file, 256);
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kilobytes more at the peak";
        // Made from the image instead.
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->width, 256);
        EXPECT_EQ(thumbnail->height, 171);
        expectColour(*thumbnail, kBlue);
    }
}

TEST(Thumbnail, JpegIsDecodedAtTheSmallestDctScaleThatKeepsTheSize) {
    test::TempDir dir;
    const auto file = dir.path() / "plain.jpg";
    writeJpeg(file, 600, 400, kBlue);
    struct Row {
        int longSide, width, height;
    };
    // The long side can come out as 600, 300, 150 or 75. For 128, 75 is too small, so 150 is used;
    // for 151, 150 just misses and 300 is used. Zero, or more than the file has, gives full size.
    for (const Row& row :
         {Row{128, 150, 100}, Row{151, 300, 200}, Row{75, 75, 50}, Row{0, 600, 400}, Row{601, 600, 400}}) {
        LoadedImage loaded = LoadedImage::loadReduced(file, row.longSide);
        EXPECT_EQ(loaded.pixelSize, (LoadedImage::Size{double(row.width), double(row.height)})) << row.longSide;
        // The properties go on describing the file, not the reduced pixels.
        EXPECT_EQ(loaded.properties["PixelWidth"], 600);
    }
    // Below the smallest side once reduced: the file's size is what counts.
    EXPECT_EQ(LoadedImage::loadReduced(test::fixturePath("loading/jpeg_srgb.jpg"), 8).pixelSize,
              (LoadedImage::Size{8, 6}));
    // 128 lies between two DCT scales, so decoding alone can't give it; the thumbnail must still
    // come out at exactly that size.
    auto thumbnail = makeThumbnail(file, 128);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width, 128);
    EXPECT_EQ(thumbnail->height, 85);
    expectColour(*thumbnail, kBlue);
}

TEST(Thumbnail, IsUpright) {
    // The same stored pixels, once with orientation 6 (turned a quarter clockwise to view).
    auto upright = makeThumbnail(test::fixturePath("loading/jpeg_srgb.jpg"), 32);
    auto turned = makeThumbnail(test::fixturePath("loading/jpeg_orientation6.jpg"), 32);
    ASSERT_TRUE(upright && turned);
    EXPECT_EQ(upright->width, 32);
    EXPECT_EQ(upright->height, 24);
    // These stop the test on a mismatch because the loops below take their bounds from turned and
    // use them to index upright.
    ASSERT_EQ(turned->width, 24);
    ASSERT_EQ(turned->height, 32);
    int worst = 0;
    for (int y = 0; y < turned->height; ++y) {
        for (int x = 0; x < turned->width; ++x) {
            for (int c = 0; c < 3; ++c) {
                int a = turned->row(y)[4 * x + c];
                // A clockwise quarter turn sends the stored bottom-left pixel to the top left:
                // turned (0, 0) matches column 0 of row 23, and turned (23, 0) matches column 0 of
                // row 0.
                int b = upright->row(upright->height - 1 - x)[4 * y + c];
                worst = std::max(worst, std::abs(a - b));
            }
        }
    }
    EXPECT_LE(worst, 2);
}

TEST(Thumbnail, HeicThumbnailImageIsUsed) {
    test::TempDir dir;
    const auto file = dir.path() / "with thumbnail.heic";
    {
        heif_context* context = heif_context_alloc();
        heif_image* image = nullptr;
        heif_image_create(600, 400, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
        heif_image_add_plane(image, heif_channel_interleaved, 600, 400, 8);
        int stride = 0;
        std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        auto pixels = solid(600, 400, kBlue);
        // Copied row by row because libheif chooses the stride, which may be more than the 1800
        // bytes of pixels.
        for (int y = 0; y < 400; ++y) std::memcpy(plane + y * stride, pixels.data() + y * 1800, 1800);
        heif_encoder* encoder = nullptr;
        heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
        heif_encoder_set_parameter_string(encoder, "preset", "ultrafast");
        heif_image_handle* handle = nullptr;
        ASSERT_EQ(heif_context_encode_image(context, image, encoder, nullptr, &handle).code, heif_error_Ok);
        // 200 bounds the longer side, so 600 × 400 becomes about 200 × 133. It needs the main
        // image's handle, so that is released only after the file is written.
        ASSERT_EQ(heif_context_encode_thumbnail(context, image, handle, encoder, nullptr, 200, nullptr).code,
                  heif_error_Ok);
        ASSERT_EQ(heif_context_write_to_file(context, file.c_str()).code, heif_error_Ok);
        heif_image_handle_release(handle);
        heif_encoder_release(encoder);
        heif_image_release(image);
        heif_context_free(context);
    }
    // Both images are blue, so the width is the evidence: the main image would have given 256.
    auto embedded = makeThumbnail(file, 256);  // 200 pixels: at least half of 256
    ASSERT_TRUE(embedded);
    EXPECT_EQ(embedded->width, 200);
    EXPECT_NEAR(embedded->height, 133, 1);  // as libheif rounds it
    expectColour(*embedded, kBlue);
    // 200 is below half of 512, so the main image is scaled down instead.
    auto made = makeThumbnail(file, 512);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->width, 512);
    EXPECT_EQ(made->height, 341);
}

TEST(Thumbnail, KeepsTheFilesSpaceAndAlpha) {
    auto p3 = makeThumbnail(test::fixturePath("loading/jpeg_p3.jpg"), 64);
    ASSERT_TRUE(p3);
    auto space = color::ColorSpace::fromICC(p3->iccProfile.data(), p3->iccProfile.size());
    ASSERT_TRUE(space);
    // Compared as colour spaces rather than bytes, since different profiles can describe the same
    // space.
    EXPECT_TRUE(space->isEquivalent(*color::ColorSpace::displayP3()));
    auto alpha = makeThumbnail(test::fixturePath("loading/png8_alpha.png"), 64);
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->alpha, RenderedAlpha::unassociated);
    // Byte 3 of each 4-byte pixel is alpha; the columns sampled are 2, 32 and the last but one.
    EXPECT_EQ(alpha->row(10)[4 * 2 + 3], 255);                 // the opaque left quarter
    EXPECT_NEAR(alpha->row(10)[4 * 32 + 3], 128, 1);           // the half-covered middle
    EXPECT_EQ(alpha->row(10)[4 * (alpha->width - 2) + 3], 0);  // the transparent right quarter
}

TEST(Thumbnail, CameraRawIsDevelopedSmall) {
    // 64 × 48, developed at half size (32 × 24) for requests up to 32.
    struct Row {
        int maxPixel, width, height;
    };
    // A quarter over 25 is 31.25, so the 32-wide result is scaled to 25 × 19; a quarter over 26 is
    // 32.5, so it stays at 32. For raw files maxPixel is therefore not a strict upper bound. 40 is
    // more than half size offers, so it needs the full 64 × 48.
    const Row rows[] = {
        {16, 16, 12},
        {25, 25, 19},  // more than a quarter over the request: scaled down to it
        {26, 32, 24},  // within a quarter of it: left as developed
        {40, 40, 30},
    };
    for (const Row& row : rows) {
        auto raw = makeThumbnail(test::fixturePath("loading/raw_minimal.dng"), row.maxPixel);
        ASSERT_TRUE(raw) << row.maxPixel;
        EXPECT_EQ(raw->width, row.width) << row.maxPixel;
        EXPECT_EQ(raw->height, row.height) << row.maxPixel;
        // Unlike the P3 check, this wants the very same profile bytes.
        EXPECT_EQ(raw->iccProfile, color::ColorSpace::proPhotoRGB()->iccData());
    }
}

// Failure must show as an empty result: an exception escaping makeThumbnail would fail the test as
// well.
TEST(Thumbnail, NothingForWhatCannotBeRead) {
    EXPECT_FALSE(makeThumbnail(test::fixturePath("loading/text.jpg"), 64));
    EXPECT_FALSE(makeThumbnail(test::fixturePath("loading/gif8.gif"), 64));  // not an accepted type
    EXPECT_FALSE(makeThumbnail(test::fixturePath("loading/truncated.dng"), 64));
    EXPECT_FALSE(makeThumbnail(test::fixturePath("loading/no such file.jpg"), 64));
    // The file itself is readable, so the zero size alone is the cause. loadReduced differs here,
    // taking 0 to mean full size.
    EXPECT_FALSE(makeThumbnail(test::fixturePath("loading/jpeg_srgb.jpg"), 0));
}

}  // namespace
}  // namespace zr::engine
