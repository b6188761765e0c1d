#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <vector>

#include "support/LogCapture.h"
#include "support/TestKernelSource.h"
#include "engine/DavurodEngine.h"
#include "engine/routes/DegradableFeature.h"
#include "engine/EngineError.h"
#include "engine/EngineFaults.h"
#include "kernels/KernelSignature.h"

namespace zr::engine {
namespace {

using test::LogCapture;
using test::makeTestKernelSource;

// Returns the error init throws when the given functions are left out. If init succeeds,
// ADD_FAILURE marks the test failed but does not stop it, so a value must still be returned for
// the caller to compare.
EngineError initError(const std::set<std::string>& leaveOut) {
    auto source = makeTestKernelSource(leaveOut);
    try {
        Kernels::init(source.get());
    } catch (const EngineError& error) {
        return error;
    }
    ADD_FAILURE() << "no error";
    return EngineError::renderFailed();
}

TEST(Kernels, EveryFieldFromItsOwnFunction) {
    auto source = makeTestKernelSource();
    auto kernels = Kernels::init(source.get());
    EXPECT_TRUE(kernels.unavailable.empty());
    ASSERT_TRUE(kernels.standIn);
    EXPECT_EQ(kernels.standIn->name(), "zr_channel");
    EXPECT_NE(kernels.channel, kernels.standIn);
    int fields = 0;
    for (const auto& row : kernels::KernelSignature::table()) {
        // A row without a field names a function the kernel set does not hold, so looking it up by
        // name must give nothing.
        if (row.field.empty()) {
            EXPECT_FALSE(kernels.byName(row.name)) << row.name;
            continue;
        }
        ++fields;
        auto kernel = kernels.byName(row.name);
        ASSERT_TRUE(kernel) << row.name;
        EXPECT_EQ(kernel->name(), row.name);
        EXPECT_EQ(kernel->kind() == imaging::KernelKind::General, row.general) << row.name;
        EXPECT_EQ(kernel->parameters(), row.parameters);
    }
    // The count keeps the loop from passing on a table that lost rows. A new kernel with a field
    // changes this number and the size expected of the build order.
    EXPECT_EQ(fields, 105);
    // The loop goes through byName; these lines read members directly, so a member filled from
    // another function would show here.
    EXPECT_EQ(kernels.compose->name(), "zr_compose");
    EXPECT_EQ(kernels.bandSquare->name(), "zr_band_sq");
    EXPECT_EQ(kernels.guidedCoefficients->name(), "zr_gf_coef");
}

// Every row of the engine's kernel list (field, function, kind) is the signature row of its
// function: same field name and same kind; and every signature row with a field is listed.
TEST(Kernels, EngineListRowsAreTheirSignatureRows) {
    struct ListRow {
        std::string_view field;
        std::string_view function;
        imaging::KernelKind kind;
    };
    // The macro turns the member name itself into text with #field, so renaming a member without
    // its signature row makes the comparison below fail.
    const std::vector<ListRow> list = {
#define ZR_LIST_ROW(field, function, kind) {#field, function, imaging::KernelKind::kind},
        ZR_ENGINE_KERNELS(ZR_LIST_ROW)
#undef ZR_LIST_ROW
    };
    std::set<std::string_view> listed;
    for (const ListRow& row : list) {
        SCOPED_TRACE(std::string(row.function));
        // insert gives false in second when the function is already in the set, which is how a
        // repeated row is caught.
        EXPECT_TRUE(listed.insert(row.function).second) << "listed twice";
        auto signature = kernels::KernelSignature::find(row.function);
        ASSERT_TRUE(signature);
        EXPECT_EQ(signature->name, row.function);
        EXPECT_EQ(signature->field, row.field);
        EXPECT_EQ(signature->general, row.kind == imaging::KernelKind::General);
        EXPECT_EQ(kernels::kernelFieldName(row.function), row.field);
    }
    std::size_t withField = 0;
    for (const auto& row : kernels::KernelSignature::table()) {
        if (row.field.empty()) continue;
        ++withField;
        EXPECT_TRUE(listed.contains(row.name)) << row.name << " has a field but no row in the engine's list";
    }
    // The lists are compared in both directions: listed rows were looked up in the table above,
    // and here the table's rows with a field must be as many as the list and the build order.
    EXPECT_EQ(withField, list.size());
    EXPECT_EQ(Kernels::buildOrder().size(), list.size());
}

// The feature column has three kinds of value: "tolerated" for a kernel that may be lost without
// switching a feature off, empty for a core kernel, and otherwise the raw value of the feature
// that depends on it.
TEST(Kernels, TableFeaturesAgreeWithTheFeatureVocabulary) {
    for (const auto& row : kernels::KernelSignature::table()) {
        auto feature = featureForKernel(row.name);
        if (row.feature == "tolerated") {
            EXPECT_TRUE(isToleratedKernel(row.name)) << row.name;
            EXPECT_FALSE(feature) << row.name;
        } else if (row.feature.empty()) {
            EXPECT_TRUE(isCoreKernel(row.name)) << row.name;
        } else {
            ASSERT_TRUE(feature) << row.name;
            EXPECT_EQ(rawValue(*feature), row.feature);
        }
    }
    for (const auto& row : kernels::KernelSignature::lookTable())
        EXPECT_EQ(featureForKernel(row.name), DegradableFeature::look);
}

TEST(Kernels, FieldsAgreeWithTheRegistrations) { EXPECT_NO_THROW(Kernels::checkFieldsAgainstRegistrations()); }

// The build order decides which missing kernel an error names first, so the position of these
// three neighbours is fixed here: zr_field_close, then zr_heal_seam, then zr_field_bright.
TEST(Kernels, BuildOrderMovesHealSeamBeforeFieldBright) {
    const auto& order = Kernels::buildOrder();
    ASSERT_EQ(order.size(), 105u);
    // A name that is not in the order gives its size, 105, instead of an error.
    auto at = [&](std::string_view name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
    EXPECT_EQ(at("zr_heal_seam"), at("zr_field_close") + 1);
    EXPECT_EQ(at("zr_field_bright"), at("zr_heal_seam") + 1);
    EXPECT_EQ(order.front(), "zr_to_lab");
    EXPECT_EQ(order.back(), "zr_powder_mix");
}

TEST(Kernels, MissingCoreKernels) {
    struct Row {
        std::set<std::string> leaveOut;
        std::string expected;
    };
    // The expected name is the first missing one in build order, not in the sorted order of the
    // set: zr_field_bright sorts before zr_heal_seam but is built after it. zr_channel comes ahead
    // of zr_compose.
    const Row rows[] = {
        {{"zr_compose"}, "zr_compose"},
        {{"zr_compose", "zr_channel", "zr_heal_halo"}, "zr_channel"},
        {{"zr_field_bright", "zr_heal_seam"}, "zr_heal_seam"},
        {{"zr_fill_merge", "zr_field_residual"}, "zr_field_residual"},
    };
    for (const auto& row : rows) {
        LogCapture log;
        EXPECT_EQ(initError(row.leaveOut), EngineError::kernelMissing(row.expected));
        // A failed init logs nothing itself, even in the row that also leaves out zr_heal_halo,
        // whose loss is logged when the set can be built.
        EXPECT_TRUE(log.lines().empty()) << row.expected;
    }
}

TEST(Kernels, NoLibraryAtAll) {
    LogCapture log;
    EXPECT_THROW(
        {
            try {
                Kernels::init(nullptr);
            } catch (const EngineError& error) {
                // EXPECT_THROW checks only the type, so the value is compared here and the error
                // thrown on for the outer check.
                EXPECT_EQ(error, EngineError::kernelLibraryMissing());
                throw;
            }
        },
        EngineError);
    EXPECT_TRUE(log.lines().empty());
}

TEST(Kernels, KernelOfTheWrongKindCountsAsMissing) {
    // The function exists under the right name but has only a general body. init must throw as for
    // an absent core kernel, not accept the entry by its name.
    kernels::KernelEntry general{"zr_add", imaging::KernelKind::General, "ii", {}, [](const imaging::GeneralTile&) {}};
    auto source = makeTestKernelSource({}, {{"zr_add", general}});
    EXPECT_THROW(Kernels::init(source.get()), EngineError);
}

// unavailable lists only kernels that the set has fields for, so leaving out these functions must
// leave it empty.
TEST(Kernels, FunctionsOutsideTheFieldsDoNotMatter) {
    auto source = makeTestKernelSource({"zr_dither", "zr_look", "zr_look_protect"});
    EXPECT_TRUE(Kernels::init(source.get()).unavailable.empty());
}

TEST(Kernels, MissingFeatureKernelBecomesStandIn) {
    // The capture has to exist before the engine, because both lines are written while the engine
    // is being made: first the lost kernel, then the features this costs.
    LogCapture log;
    DavurodEngine engine(makeTestKernelSource({"zr_heal_halo"}));
    const auto& kernels = engine.kernels();
    EXPECT_EQ(kernels.healHalo, kernels.standIn);
    EXPECT_EQ(kernels.unavailable, std::set<std::string>{"zr_heal_halo"});
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "kernel unavailable zr_heal_halo zr::kernels::KernelBuildError#1 no kernel function named zr_heal_halo");
    EXPECT_EQ(lines[1], "degradation route=preview/texture disabled=halo core= first=-");
    EXPECT_EQ(engine.degradation().disabled, std::set<DegradableFeature>{DegradableFeature::halo});
    EXPECT_EQ(engine.diagnosticLines().back(), lines[1]);
}

TEST(Kernels, MissingToleratedKernelSwitchesNothingOff) {
    LogCapture log;
    DavurodEngine engine(makeTestKernelSource({"zr_with_alpha"}));
    EXPECT_EQ(engine.kernels().unavailable, std::set<std::string>{"zr_with_alpha"});
    EXPECT_EQ(engine.kernels().withAlpha, engine.kernels().standIn);
    EXPECT_EQ(engine.degradation(), Degradation::none());
    // The one line is the lost kernel's; with no feature switched off there is no degradation
    // line.
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(Kernels, PlantedBuildAndApplyFaults) {
    // The engine shares this object through its options, so clear() below reaches the running
    // engine. A build fault must be planted before the engine is made, while an apply fault acts
    // at each call.
    auto faults = std::make_shared<EngineFaults>();
    faults->failBuild("zr_tone_ring");
    faults->failApply("zr_add");
    EngineOptions options;
    options.faults = faults;
    DavurodEngine engine(makeTestKernelSource(), options);
    EXPECT_EQ(engine.kernels().unavailable, std::set<std::string>{"zr_tone_ring"});
    EXPECT_EQ(engine.kernels().toneRing, engine.kernels().standIn);
    EXPECT_EQ(engine.degradation().disabled, std::set<DegradableFeature>{DegradableFeature::skinTone});

    auto image = imaging::Image::constant(0.5f, 0.5f, 0.5f, 1).cropped({0, 0, 4, 4});
    // A failed apply gives an empty result instead of throwing, and only for the named kernel:
    // multiply still works.
    EXPECT_FALSE(engine.kernels().add->apply(image.extent(), {image, image}));
    EXPECT_TRUE(engine.kernels().multiply->apply(image.extent(), {image, image}));
    faults->clear();
    EXPECT_TRUE(engine.kernels().add->apply(image.extent(), {image, image}));
}

TEST(Kernels, ProgramRegistryNamesItsFirstMissingKernel) {
    // The program's engine exists only once every core kernel has a body; until then it is
    // absent and the log names the first missing one in build order.
    const auto& registry = kernels::KernelRegistry::builtIn();
    std::string firstMissing;
    // zr_channel is looked for first, matching init, which names it ahead of the other kernels;
    // only then does the build order decide.
    if (!registry.find("zr_channel")) {
        firstMissing = "zr_channel";
    } else {
        for (auto name : Kernels::buildOrder()) {
            if (!registry.find(name) && isCoreKernel(name)) {
                firstMissing = std::string(name);
                break;
            }
        }
    }
    LogCapture log;
    auto engine = DavurodEngine::makeShared();
    if (firstMissing.empty()) {
        EXPECT_TRUE(engine);
    } else {
        EXPECT_FALSE(engine);
        auto lines = log.lines();
        ASSERT_FALSE(lines.empty());
        // Only the last line is compared, so other lines may come before the final failure.
        EXPECT_EQ(lines.back(),
                  "engine unavailable ZorvikaDavurod.EngineError#0 Повреждены файлы программы. "
                  "Переустановите Zorvika Davurod AI native=kernelMissing(\"" +
                      firstMissing + "\")");
    }
}

}  // namespace
}  // namespace zr::engine
