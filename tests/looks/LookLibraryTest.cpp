/*
 * Follows a look from its stored setting to something that can be rendered: the library resolves
 * an id to a table from the resources or the user's store, caches recent ones, and a catalog lists
 * what can be chosen. The fixture gives each test its own resource folder, filled with generated
 * built-in tables, and its own home, so files can be deleted or overwritten freely. The tests
 * after the fixture's need no files: they check how a choice changes the settings, and which
 * uniforms follow from settings, table and mask.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "looks/BuiltInLook.h"
#include "looks/LookChoice.h"
#include "looks/LookLibrary.h"
#include "looks/LookTableGenerator.h"
#include "platform/Files.h"
#include "support/TempHome.h"

namespace zr::looks {
namespace {

namespace fs = std::filesystem;

// An identity table with red raised by shift and capped at 1: for 0.3 the red values are 0.3 and
// 1. Its entries are coloured, which the mono test relies on, and different shifts give different
// contents.
std::string shiftedTable(float shift) {
    std::string text = "LUT_3D_SIZE 2\n";
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
                text += std::to_string(std::min(1.0f, i + shift)) + " " + std::to_string(j) + " " + std::to_string(k) +
                        "\n";
    return text;
}

// Members are built in the order they are declared. The store needs home, and the library needs
// resources and store, so those must stay above it; destruction runs the other way, so the folders
// outlive the library.
struct LibraryTest : ::testing::Test {
    test::TempDir resources;
    test::TempDir home;
    std::shared_ptr<LookStore> store = std::make_shared<LookStore>(home.path() / "Looks");
    LookLibrary library{resources.path(), store};

    // Writes one table per built-in look under the name the library looks for, key plus ".1.cube".
    // A test that changes one does so before resolving it, since a cached look is not read again.
    void SetUp() override {
        fs::create_directories(resources.path() / "Looks");
        for (const auto& look : BuiltInLook::all())
            platform::writeFileAtomically(resources.path() / "Looks" / (look.key + ".1.cube"), builtInLookCube(look));
    }
    LookSettings setting(const std::string& id, const std::string& name = "") {
        LookSettings look;
        look.id = id;
        look.name = name;
        return look;
    }
    std::string importUser(float shift, const std::string& name) {
        const auto file = home.path() / (name + ".cube");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // importCube reads it.
        std::ofstream(file) << shiftedTable(shift);
        return store->importCube(file, LUTSpace::sRGB, name, std::chrono::system_clock::now()).id;
    }
};

TEST_F(LibraryTest, ResolvesBuiltInLooks) {
    auto warm = library.resolve(setting("builtin.warm.1"));
    ASSERT_EQ(warm.kind, LookResolution::Kind::ready);
    EXPECT_EQ(warm.look.name, "Тёплый портрет");
    EXPECT_EQ(warm.look.lut->size(), builtInTableSize);
    EXPECT_FALSE(warm.look.monochrome);
    EXPECT_TRUE(library.resolve(setting("builtin.mono.1")).look.monochrome);

    // An unknown key and a known look whose table file is gone give the same answer. An id without
    // the exact lowercase prefix counts as no look at all, as an empty one does.
    EXPECT_EQ(library.resolve(setting("builtin.nosuch.1")).kind, LookResolution::Kind::unknownBuiltIn);
    fs::remove(resources.path() / "Looks" / "mint.1.cube");
    auto mint = library.resolve(setting("builtin.mint.1"));
    EXPECT_EQ(mint.kind, LookResolution::Kind::unknownBuiltIn);
    EXPECT_EQ(mint.id, "builtin.mint.1");
    EXPECT_EQ(library.resolve(setting("Builtin.warm.1")).kind, LookResolution::Kind::none);
    EXPECT_EQ(library.resolve(setting("")).kind, LookResolution::Kind::none);
}

TEST_F(LibraryTest, MonoMixMakesALookMonochromeWhateverItsTable) {
    // A coloured table under the mono look's name.
    platform::writeFileAtomically(resources.path() / "Looks" / "mono.1.cube", shiftedTable(0.3f));
    auto mono = library.resolve(setting("builtin.mono.1"));
    ASSERT_EQ(mono.kind, LookResolution::Kind::ready);
    // The table is coloured, so the flag checked next cannot come from it; it comes from the mono
    // look itself.
    EXPECT_FALSE(mono.look.lut->monochrome());
    EXPECT_TRUE(mono.look.monochrome);
}

TEST_F(LibraryTest, KeepsTheTwelveMostRecentlyUsed) {
    std::vector<std::string> ids;
    for (const auto& look : BuiltInLook::all()) ids.push_back(look.id());
    // Six built-in looks and seven imports make thirteen, one more than the cache holds, so
    // resolving them all drops ids[0].
    for (int i = 0; i < 7; ++i) ids.push_back(importUser(0.05f * float(i + 1), "user" + std::to_string(i)));
    ASSERT_EQ(ids.size(), 13u);
    for (const auto& id : ids) ASSERT_EQ(library.resolve(setting(id)).kind, LookResolution::Kind::ready) << id;
    auto cached = library.cachedIDs();
    EXPECT_EQ(cached, std::vector<std::string>(ids.begin() + 1, ids.end()));
    // A hit moves the look to the newest end, leaving ids[2] the oldest. Loading ids[0] again then
    // evicts ids[2], which puts ids[3] in front.
    library.resolve(setting(ids[1]));
    EXPECT_EQ(library.cachedIDs().back(), ids[1]);
    library.resolve(setting(ids[0]));
    EXPECT_EQ(library.cachedIDs().front(), ids[3]) << "the first was loaded again, evicting the least recent";
}

TEST_F(LibraryTest, UserLooksFromTheStore) {
    const std::string id = importUser(0.1f, "Mine");
    auto mine = library.resolve(setting(id, "Stored"));
    ASSERT_EQ(mine.kind, LookResolution::Kind::ready);
    EXPECT_EQ(mine.look.name, "Mine");

    // A table file with no entry: the stored name, or "LUT".
    fs::remove(home.path() / "Looks" / "library.json");
    // An empty index forgets the entry while its .cube file stays. loadLook is used here because
    // resolve would answer from the cache, still under the name "Mine".
    platform::writeFileAtomically(home.path() / "Looks" / "library.json", "[]");
    auto unnamed = library.loadLook(setting(id, ""));
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->name, "LUT");
    EXPECT_EQ(unnamed->lut->space(), LUTSpace::sRGB);
    EXPECT_EQ(library.loadLook(setting(id, "Stored"))->name, "Stored");

    // Cached until invalidated; then read again, and missing once its table is gone.
    fs::remove(home.path() / "Looks" / (id + ".cube"));
    // The table file is gone, so a ready answer can come from the cache alone.
    EXPECT_EQ(library.resolve(setting(id, "Stored")).kind, LookResolution::Kind::ready);
    library.resolve(setting("builtin.clean.1"));
    {
        // The caller holds the library's lock for invalidateUserLooks, and the braces release it
        // before the library is used again.
        std::lock_guard guard(library.lock());
        library.invalidateUserLooks();
    }
    EXPECT_EQ(library.revision(), 1);
    // Invalidation drops user looks and leaves built-in ones cached.
    EXPECT_EQ(library.cachedIDs(), std::vector<std::string>{"builtin.clean.1"});
    // A missing look goes by its id when no name is stored, not by "LUT" as a loaded one does.
    auto gone = library.resolve(setting(id, ""));
    EXPECT_EQ(gone.kind, LookResolution::Kind::missing);
    EXPECT_EQ(gone.name, id);
    EXPECT_EQ(library.resolve(setting(id, "Stored")).name, "Stored");
}

TEST_F(LibraryTest, HiddenUserLooksAreNotListed) {
    const std::string shown = importUser(0.1f, "Shown");
    importUser(0.2f, "Hidden");
    {
        // Reading, changing and writing the index under one hold of the lock keeps another change
        // from slipping in between. Imports are appended, so entries[1] is the second one.
        std::lock_guard guard(store->lock());
        auto entries = store->loadIndex();
        entries[1].hidden = true;
        store->writeIndex(entries);
    }
    const auto looks = library.userLooks();
    ASSERT_EQ(looks.size(), 1u);
    EXPECT_EQ(looks[0].id, shown);

    LibraryLookCatalog catalog(library);
    const auto mine = catalog.listMine();
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0], (LookChoice{shown, "Shown", LookChoice::Kind::mine}));
    // The catalog already exists when the file goes, so presence is checked at listing time: five
    // of the six looks remain.
    fs::remove(resources.path() / "Looks" / "airy.1.cube");
    const auto builtIn = catalog.listBuiltIn();
    ASSERT_EQ(builtIn.size(), 5u);
    EXPECT_EQ(builtIn[1], (LookChoice{"builtin.warm.1", "Тёплый портрет", LookChoice::Kind::builtIn}));
}

TEST(LookChoices, ApplyingAnEntry) {
    LookSettings current;
    current.id = "builtin.clean.1";
    current.amount = 0.6;
    current.protect = 0.2;
    LookSettings remembered;
    remembered.amount = 1.4;
    remembered.grain = 0.3;
    const LookChoice warm{"builtin.warm.1", "Тёплый портрет", LookChoice::Kind::builtIn};

    // Going from one look to another keeps the current sliders, 0.6 and 0.2, and changes id and
    // name; the remembered 1.4 is not used.
    const auto switched = applyChoice(warm, current, remembered);
    EXPECT_EQ(switched.id, "builtin.warm.1");
    EXPECT_EQ(switched.name, "Тёплый портрет");
    EXPECT_EQ(switched.amount, 0.6);
    EXPECT_EQ(switched.protect, 0.2);

    // With no look chosen there are no current sliders worth keeping, so the remembered ones
    // apply.
    const auto fromNone = applyChoice(warm, LookSettings::defaults(), remembered);
    EXPECT_EQ(fromNone.amount, 1.4);
    EXPECT_EQ(fromNone.grain, 0.3);

    EXPECT_EQ(applyChoice({"", "", LookChoice::Kind::none}, current, remembered), LookSettings::defaults());
    // The capital W alone makes the id invalid, and such a choice clears the look instead of being
    // stored.
    EXPECT_EQ(applyChoice({"builtin.Warm.1", "x", LookChoice::Kind::builtIn}, current, remembered),
              LookSettings::defaults());
}

// ---- Uniforms.

std::shared_ptr<const ColorLUT> table(LUTSpace space = LUTSpace::sRGB) {
    std::vector<float> values(24, 0.5f);
    return ColorLUT::make(2, space, values, false);
}

TEST(LookUniforms, ProtectionAngleWeightAndBounds) {
    LookSettings look;
    look.id = "builtin.warm.1";
    look.protect = 0.7;
    auto u = deriveLookUniforms(look, *table(), false, {true, 0.5, 0.4});
    EXPECT_TRUE(u.protects);
    EXPECT_FLOAT_EQ(u.protectWeight, 1.0f);
    EXPECT_NEAR(std::acos(double(u.cosTheta)) * 180 / M_PI, 2.5395, 1e-4);
    // 0.027 is (1 - 0.7)³. The angle above fits the same cube: 1.5 + 38.5 * 0.027 = 2.5395
    // degrees, and 40 degrees at protect 0.
    EXPECT_FLOAT_EQ(u.chromaBound, float(0.04 + 0.96 * 0.027));
    EXPECT_FLOAT_EQ(u.workPerTarget, 0.5f);
    EXPECT_FLOAT_EQ(u.frameDeep, 0.4f);

    // The weight ramps up, half at 0.075 and full by 0.7, so a small setting fades the protection
    // in.
    look.protect = 0.075;
    EXPECT_FLOAT_EQ(deriveLookUniforms(look, *table(), false, {true, 1, 0}).protectWeight, 0.5f);
    look.protect = 0;
    u = deriveLookUniforms(look, *table(), false, {true, 1, 0});
    EXPECT_FALSE(u.protects);
    EXPECT_NEAR(std::acos(double(u.cosTheta)) * 180 / M_PI, 40, 1e-4);

    // Monochrome looks take no protection and no mask scale.
    look.protect = 1;
    u = deriveLookUniforms(look, *table(), true, {true, 0.5, 1});
    EXPECT_FALSE(u.protects);
    EXPECT_EQ(u.workPerTarget, 1.0f);
    EXPECT_EQ(u.frameDeep, 0.0f);
}

TEST(LookUniforms, StrengthFilterAndSpaces) {
    LookSettings look;
    look.id = "builtin.mono.1";
    // Up to 1 the strength is the amount. The figures above fit 1 + x - 0.35x² with x = amount -
    // 1: for 1.5 that is 1 + 0.5 - 0.0875 = 1.4125. Beyond 2 it stays at 1.65.
    const std::pair<double, float> strengths[] = {{0, 0}, {0.5, 0.5f}, {1, 1}, {1.5, 1.4125f}, {2, 1.65f}, {3, 1.65f}};
    for (auto [amount, strength] : strengths) {
        look.amount = amount;
        EXPECT_FLOAT_EQ(deriveLookUniforms(look, *table(), false, {}).strength, strength) << amount;
    }
    look.skinFilter = 1;
    auto u = deriveLookUniforms(look, *table(), true, {});
    EXPECT_TRUE(u.filters);
    // Weighted by the luminance shares 0.2126, 0.7152 and 0.0722 these gains add up to 1, so greys
    // keep their brightness while reds are lifted.
    EXPECT_NEAR(u.filter[0], 1.6198, 1e-4);
    EXPECT_NEAR(u.filter[1], 0.8605, 1e-4);
    EXPECT_NEAR(u.filter[2], 0.5568, 1e-4);
    EXPECT_FALSE(deriveLookUniforms(look, *table(), false, {}).filters) << "colour looks take no filter";
    // A setting this close to zero counts as no filter.
    look.skinFilter = 0.004;
    EXPECT_FALSE(deriveLookUniforms(look, *table(), true, {}).filters);

    u = deriveLookUniforms(look, *table(LUTSpace::proPhoto), false, {});
    EXPECT_EQ(u.transferCode, 3);
    EXPECT_NE(u.toSpace[0][1], 0.0f);
    // For sRGB the row is compared exactly, so the matrix must be a true identity here and not one
    // left over from rounding.
    EXPECT_EQ(deriveLookUniforms(look, *table(LUTSpace::sRGB), false, {}).toSpace[0], (std::array<float, 3>{1, 0, 0}));
}

}  // namespace
}  // namespace zr::looks
