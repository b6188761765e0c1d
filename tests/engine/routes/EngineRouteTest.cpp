/*
 * Checks the plain values behind route choice without building an engine. A route turns into a
 * label and into the paths it renders to, a self-test result turns into a summary line and failure
 * lines, and a degradation turns into a log line, a user message and a cache key. The expected
 * strings are written out in full, so a change to a label, a separator or the order of an enum
 * shows up here. The engine tests beside this one compare whole log lines built from the same
 * pieces.
 */
#include <gtest/gtest.h>

#include "engine/routes/Degradation.h"
#include "engine/routes/SelfTestResult.h"

namespace zr::engine {
namespace {

TEST(EngineRoute, CandidatesLabelsAndPaths) {
    // The vector comparison makes the order of paths part of the expectation: preview/texture must
    // give its texture path before its bitmap path.
    struct Row {
        EngineRoute route;
        std::string label;
        std::vector<RenderPath> paths;
    };
    const auto& c = EngineRoute::candidates();
    std::vector<Row> rows = {
        {c[0], "preview/texture", {RenderPath::previewTexture, RenderPath::previewBitmap}},
        {c[1], "preview/bitmap", {RenderPath::previewBitmap}},
        {c[2], "float/texture", {RenderPath::floatTexture}},
        {c[3], "standard/bitmap", {RenderPath::standardBitmap}},
        {EngineRoute::safe(), "standard/bitmap/wide/export-primary", {RenderPath::standardBitmap}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.route.label(), row.label);
        EXPECT_EQ(row.route.renderPaths(), row.paths) << row.label;
    }
    EXPECT_EQ(EngineRoute::defaultRoute(), c[0]);
    EXPECT_EQ(Degradation::none().route, c[0]);
    EXPECT_FALSE(c[0] == c[1]);
    // The third field adds "/wide" to the label; the fourth, false here, would add
    // "/export-primary".
    EXPECT_EQ((EngineRoute{ContextChoice::float_, MaterializeMode::bitmap, true, false}).label(), "float/bitmap/wide");
    // In the float context the bitmap mode changes the label but not the path, which stays
    // floatTexture.
    EXPECT_EQ((EngineRoute{ContextChoice::float_, MaterializeMode::bitmap, false, false}).renderPaths(),
              std::vector<RenderPath>{RenderPath::floatTexture});
}

TEST(EngineRoute, UsedPathsAddExportUnlessOnPrimary) {
    // A route that exports outside its own context also depends on exportBitmap, added after its
    // own paths. The safe route exports on its primary context, so nothing is added to
    // standardBitmap.
    EXPECT_EQ(EngineRoute::candidates()[3].usedPaths(),
              (std::vector<RenderPath>{RenderPath::standardBitmap, RenderPath::exportBitmap}));
    EXPECT_EQ(EngineRoute::safe().usedPaths(), std::vector<RenderPath>{RenderPath::standardBitmap});
}

TEST(EngineRoute, RawValuesRoundTrip) {
    // The names stand in the order of allRenderPaths and are matched by index, so a new path needs
    // its name at the same position in this list.
    const std::vector<std::string> paths = {"preview.rgba16Float", "preview.r16Float",  "preview.bitmap.RGBAf",
                                            "export.bitmap.RGBAf", "float.rgba16Float", "preview.rgba8Unorm",
                                            "default.bitmap.RGBAf"};
    for (std::size_t i = 0; i < allRenderPaths.size(); ++i) {
        EXPECT_EQ(rawValue(allRenderPaths[i]), paths[i]);
        EXPECT_EQ(renderPathFromRaw(paths[i]), allRenderPaths[i]);
    }
    EXPECT_EQ(contextChoiceFromRaw("float"), ContextChoice::float_);
    EXPECT_EQ(materializeModeFromRaw("bitmap"), MaterializeMode::bitmap);
    // Parsing is case-sensitive, and an unknown name gives an empty optional rather than a
    // default.
    EXPECT_FALSE(contextChoiceFromRaw("Float"));
}

TEST(DegradableFeature, KernelsAndRawValues) {
    // Both kernels lack a feature for different reasons: zr_compose is a core kernel, while a
    // failing zr_tone_measure is merely tolerated, as the route choice tests show.
    EXPECT_FALSE(featureForKernel("zr_tone_measure"));
    EXPECT_FALSE(featureForKernel("zr_compose"));
    EXPECT_EQ(featureForKernel("zr_look_protect"), DegradableFeature::look);
    EXPECT_EQ(featureForKernel("zr_field_bright"), DegradableFeature::field);
    EXPECT_EQ(featureForKernel("zr_dither"), DegradableFeature::dither);
    EXPECT_EQ(degradableFeatureFromRaw("skinTone"), DegradableFeature::skinTone);
    EXPECT_FALSE(degradableFeatureFromRaw("skintone"));
    EXPECT_EQ(featureTitle(DegradableFeature::dodgeBurn), "Dodge & Burn");
    EXPECT_TRUE(isCoreKernel("zr_compose"));
    EXPECT_FALSE(isCoreKernel("zr_overlay"));
    EXPECT_FALSE(isCoreKernel("zr_heal_halo"));
    std::size_t total = 0;
    // The sum counts a kernel once per feature that lists it, so adding a kernel to a feature
    // means raising the total below.
    for (auto feature : allDegradableFeatures) total += featureKernels(feature).size();
    EXPECT_EQ(total, 43u);  // 40 kernel fields, zr_dither, zr_look, zr_look_protect
}

TEST(SelfTestResult, SummaryAndFailureLines) {
    SelfTestResult result;
    for (int i = 0; i < 102; ++i) result.kernels.push_back("zr_k" + std::to_string(i));
    // The 102 generated names and zr_tone make 103 kernels. Its one failure is on previewNarrow,
    // so preview.r16Float alone drops to 102/103.
    result.kernels.insert(result.kernels.begin() + 50, "zr_tone");
    result.failures = {{"zr_tone", RenderPath::previewNarrow, "nan"}};
    result.seconds = 2.43;
    EXPECT_EQ(result.summaryLine(),
              "selftest kernels=103 failed=1 first=zr_tone preview.rgba16Float=103/103 preview.r16Float=102/103 "
              "preview.bitmap.RGBAf=103/103 export.bitmap.RGBAf=103/103 float.rgba16Float=103/103 "
              "preview.rgba8Unorm=103/103 default.bitmap.RGBAf=103/103 2.4s");
    EXPECT_EQ((KernelFailure{"zr_look", RenderPath::previewTexture, "metallib missing"}).logLine(),
              "selftest fail zr_look @preview.rgba16Float: metallib missing");
}

TEST(SelfTestResult, EverythingFailing) {
    SelfTestResult result;
    // 103 kernels failing on 7 paths give 721 failures, yet the summary must say failed=103,
    // because it counts kernels and not failures.
    for (int i = 0; i < 103; ++i) {
        result.kernels.push_back("zr_k" + std::to_string(i));
        for (auto path : allRenderPaths) result.failures.push_back({result.kernels.back(), path, "x"});
    }
    auto line = result.summaryLine();
    EXPECT_NE(line.find("failed=103 first=zr_k0 "), std::string::npos);
    for (auto path : allRenderPaths) EXPECT_NE(line.find(std::string(rawValue(path)) + "=0/103"), std::string::npos);
    // The seconds were not set, so this also pins their zero default and the single decimal place.
    EXPECT_EQ(result.summaryLine().substr(line.size() - 5), " 0.0s");
}

TEST(SelfTestResult, FailedAndFirstFailingKernels) {
    std::vector<KernelFailure> failures = {{"zr_b", RenderPath::exportBitmap, ""},
                                           {"zr_c", RenderPath::previewNarrow, ""}};
    // zr_b failed on exportBitmap, which is not among the paths asked for, so it is left out.
    EXPECT_EQ(failedKernels({RenderPath::previewNarrow, RenderPath::floatTexture}, failures),
              std::set<std::string>{"zr_c"});
    // The order of the kernel list decides, not that of the failures: zr_b is the first failure,
    // but zr_c comes earlier in the list.
    EXPECT_EQ(firstFailingKernel({"zr_a", "zr_c", "zr_b"}, failures), "zr_c");
    EXPECT_FALSE(firstFailingKernel({"zr_a"}, failures));
}

TEST(Degradation, LogLineMessageAndKey) {
    auto none = Degradation::none();
    // Empty lists print nothing after the equals sign, while a missing first kernel prints as a
    // dash.
    EXPECT_EQ(none.logLine(), "degradation route=preview/texture disabled= core= first=-");
    EXPECT_FALSE(none.userMessage());
    EXPECT_EQ(none.cacheKey(), "");

    // Dither is given first but halo is printed first, since the set sorts features by enum order.
    // The user message lists its titles in that order too and leaves out the core kernels.
    Degradation d{
        EngineRoute::safe(), {DegradableFeature::dither, DegradableFeature::halo}, {"zr_add", "zr_mul"}, "zr_add"};
    EXPECT_EQ(
        d.logLine(),
        "degradation route=standard/bitmap/wide/export-primary disabled=halo,dither core=zr_add,zr_mul first=zr_add");
    EXPECT_EQ(d.userMessage(),
              "На этом компьютере процессор не выполняет часть инструментов, они отключены: Ореолы вокруг прыщей, "
              "Дизеринг 8 бит");
    Degradation key;
    // The key is built from the sorted set, so the same features give the same key whatever order
    // they were switched off in.
    key.disabled = {DegradableFeature::skinTone, DegradableFeature::powder};
    EXPECT_EQ(key.cacheKey(), "powder,skinTone");
}

}  // namespace
}  // namespace zr::engine
