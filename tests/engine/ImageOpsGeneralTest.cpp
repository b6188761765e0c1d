// Applying a general kernel through ImageOps: a test body with a neighbourhood, the stand-in
// of a kernel that did not build, and a kernel that yields nothing.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "engine/DavurodEngine.h"
#include "engine/EngineFaults.h"
#include "engine/ImageOps.h"
#include "engine/KernelFaults.h"
#include "platform/imaging/Context.h"
#include "support/TestKernelSource.h"

namespace zr::engine {
namespace {

using imaging::Image;
using imaging::Rect;

// Maximum of each channel over the 3 × 3 neighbourhood: reads its input one pixel around.
kernels::KernelEntry boxMaximum() {
    // The body is registered under the name of an existing kernel, so the engine offers it as
    // kernels().healSeam. It takes one image and brings no region rule of its own.
    kernels::KernelEntry entry{"zr_heal_seam", imaging::KernelKind::General, "i", {}, {}};
    entry.general = [](const imaging::GeneralTile& tile) {
        imaging::forEachPixel(tile, [&tile](int x, int y) {
            imaging::float4 m = tile.input(0).at(x, y);
            // The maximum starts from the centre pixel and not from zero, which would give a wrong
            // result where the whole neighbourhood is negative.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) m = imaging::max4(m, tile.input(0).at(x + dx, y + dy));
            return m;
        });
    };
    return entry;
}

std::shared_ptr<DavurodEngine> makeEngine(std::shared_ptr<EngineFaults> faults = nullptr) {
    EngineOptions options;
    options.faults = std::move(faults);
    return std::make_shared<DavurodEngine>(
        test::makeTestKernelSource({"zr_field_hessian"}, {{"zr_heal_seam", boxMaximum()}}), std::move(options));
}

// One lit pixel at (3, 2) on 7 × 5 transparent.
Image litPixel() {
    std::vector<float> values(7 * 5 * 4, 0.0f);
    // Images count y upwards but the buffer starts with the top row, so y = 2 of 5 is row 2. With
    // x = 3 this is pixel 2 * 7 + 3 = 17, whose channels start at float 68.
    const int row = 5 - 1 - 2;  // rows from the top
    for (int c = 0; c < 4; ++c) values[std::size_t(row * 7 + 3) * 4 + std::size_t(c)] = 1.0f;
    return Image::fromRGBAf(std::move(values), 7, 5);
}

// Channel 0 of every pixel, y up: [y][x].
std::vector<std::vector<float>> red(const Image& image, const Rect& rect) {
    imaging::Context context({"test", imaging::WorkingFormat::RGBAf, "", false});
    const int w = int(rect.width), h = int(rect.height);
    std::vector<std::array<float, 4>> top(std::size_t(w) * h);
    // A row takes 16 bytes a pixel, four floats, with no padding: 112 bytes for a width of 7.
    context.render(image, rect, imaging::PixelFormat::RGBAf, std::size_t(w) * 16, top.data());
    std::vector<std::vector<float>> rows(h, std::vector<float>(w));
    // The rendered rows come from the top, so they are turned over here: for a height of 5, y = 0
    // is read from row 4.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) rows[y][x] = top[std::size_t(h - 1 - y) * w + x][0];
    return rows;
}

TEST(ImageOpsGeneral, AppliesTheBodyOverTheExtentReadingAroundEachPixel) {
    auto engine = makeEngine();
    // With this record bound, a kernel failure that was recorded would leave its name in it; the
    // test ends by checking that it stayed empty.
    auto faults = std::make_shared<KernelFaults>();
    KernelFaults::Scope scope(faults);
    const Rect extent(0, 0, 7, 5);
    // The body reads one pixel beyond each output pixel, so the region must grow by at least 1 for
    // the input to cover those reads.
    auto out = ImageOps(*engine).applyGeneral(engine->kernels().healSeam, {litPixel()}, extent, imaging::roiGrownBy(1));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->extent(), extent);
    const auto v = red(*out, extent);
    // The lit pixel spreads to its neighbours: x from 2 to 4 and y from 1 to 3 become 1, nine
    // pixels in all, and the rest stay 0.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(v[y][x], (std::abs(x - 3) <= 1 && std::abs(y - 2) <= 1) ? 1.0f : 0.0f) << x << "," << y;
    EXPECT_TRUE(faults->names().empty());
}

TEST(ImageOpsGeneral, WithoutARegionTheKernelReadsByItsOwnRule) {
    kernels::KernelEntry ruled = boxMaximum();
    // The rule is given the arguments of the call and returns the region to use. This one ignores
    // them, as the body's reach is fixed.
    ruled.region = [](const std::vector<imaging::Argument>&) { return imaging::roiGrownBy(1); };
    auto engine =
        std::make_shared<DavurodEngine>(test::makeTestKernelSource({}, {{"zr_heal_seam", ruled}}), EngineOptions{});
    const Rect extent(0, 0, 7, 5);
    auto out = ImageOps(*engine).applyGeneral(engine->kernels().healSeam, {litPixel()}, extent);
    ASSERT_TRUE(out.has_value());
    const auto v = red(*out, extent);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(v[y][x], (std::abs(x - 3) <= 1 && std::abs(y - 2) <= 1) ? 1.0f : 0.0f) << x << "," << y;

    // A kernel registered without a rule needs the caller's region.
    auto unruled = makeEngine();
    EXPECT_FALSE(ImageOps(*unruled).applyGeneral(unruled->kernels().healSeam, {litPixel()}, extent));
}

TEST(ImageOpsGeneral, TheStandInGivesTheTransparentImageAndRecordsNothing) {
    auto engine = makeEngine();
    ASSERT_EQ(engine->kernels().fieldHessian, engine->kernels().standIn);
    auto faults = std::make_shared<KernelFaults>();
    KernelFaults::Scope scope(faults);
    const Rect extent(0, 0, 7, 5);
    auto out = ImageOps(*engine).applyGeneral(engine->kernels().fieldHessian, {litPixel(), 1.0f, 1.0f}, extent,
                                              imaging::roiGrownBy(2));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->extent(), extent);
    for (const auto& row : red(*out, extent))
        for (float v : row) EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(faults->names().empty());
}

TEST(ImageOpsGeneral, AKernelThatYieldsNothingGivesNoImage) {
    auto planted = std::make_shared<EngineFaults>();
    planted->failApply("zr_heal_seam");
    auto engine = makeEngine(planted);
    auto faults = std::make_shared<KernelFaults>();
    KernelFaults::Scope scope(faults);
    const ImageOps ops(*engine);
    EXPECT_FALSE(ops.applyGeneral(engine->kernels().healSeam, {litPixel()}, Rect(0, 0, 7, 5), imaging::roiGrownBy(1)));
    // Arguments that do not fit the kernel's codes yield nothing either.
    EXPECT_FALSE(ops.applyGeneral(engine->kernels().compose, {litPixel()}, Rect(0, 0, 7, 5), imaging::roiGrownBy(1)));
    // The empty optional is the whole report of the failure: nothing is recorded even though a
    // record is bound.
    EXPECT_TRUE(faults->names().empty());
}

}  // namespace
}  // namespace zr::engine
