/*
 * Checks the list of built-in looks and the tables made from their recipes. The tests share no
 * state and mostly walk BuiltInLook::all(), whose order one of them fixes. Availability is tried
 * on a temporary folder, while the comparison with the generated tables reads the program's own
 * resource directory and so needs the build to have filled it. The last test works on small tables
 * generated in memory.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "looks/BuiltInLook.h"
#include "looks/ColorLUT.h"
#include "looks/LookCubeReader.h"
#include "looks/LookTableGenerator.h"
#include "settings/look/NameSanitizer.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "support/TempHome.h"

namespace zr::looks {
namespace {

TEST(BuiltInLook, TableOfLooks) {
    std::vector<std::string> ids;
    for (const auto& look : BuiltInLook::all()) {
        ids.push_back(look.id());
        EXPECT_TRUE(isValidLookID(look.id())) << look.id();
    }
    // Comparing whole vectors fixes the order as well as the ids; the display name check below
    // relies on index 2 being the warm look.
    EXPECT_EQ(ids, (std::vector<std::string>{"builtin.clean.1", "builtin.airy.1", "builtin.warm.1", "builtin.mint.1",
                                             "builtin.matte.1", "builtin.mono.1"}));
    EXPECT_EQ(BuiltInLook::displayName(BuiltInLook::all()[2]), "Тёплый портрет");
    // A key outside the list has no translated name, so the name given here is shown.
    BuiltInLook other{"sepia", 1, "Sepia", {}};
    EXPECT_EQ(BuiltInLook::displayName(other), "Sepia");
    EXPECT_TRUE(BuiltInLook::find("builtin.mono.1")->recipe.monoMix.has_value());
    // Lookup is by the exact id: another version, a capital letter or a trailing blank each miss.
    for (std::string id : {"builtin.mono.2", "Builtin.mono.1", "builtin.mono.1 "})
        EXPECT_FALSE(BuiltInLook::find(id)) << id;
}

TEST(BuiltInLook, AvailableFollowsTheResourceFiles) {
    test::TempDir resources;
    std::filesystem::create_directories(resources.path() / "Looks");
    EXPECT_TRUE(BuiltInLook::available(resources.path()).empty());
    // The files hold only "x", so a look is offered because its file exists, not because the table
    // in it can be read.
    for (const auto& look : BuiltInLook::all()) {
        if (look.key != "mint") platform::writeFileAtomically(resources.path() / "Looks" / (look.key + ".1.cube"), "x");
    }
    std::vector<std::string> keys;
    for (const auto& look : BuiltInLook::available(resources.path())) keys.push_back(look.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"clean", "airy", "warm", "matte", "mono"}));
}

// The build wrote the tables beside the test programs; generating them again gives the same files.
TEST(BuiltInLook, BuildWroteTheGeneratedTables) {
    const auto folder = platform::resourceDirectory() / "Looks";
    for (const auto& look : BuiltInLook::all()) {
        const auto file = BuiltInLook::resourceURL(look, platform::resourceDirectory());
        ASSERT_TRUE(file) << "missing " << (folder / (look.key + ".1.cube"));
        const auto written = readLookCube(*file);
        // The generated text goes through a parser too, so both sides carry the same decimal
        // rounding and can be compared exactly.
        const auto again = parseLookCube(builtInLookCube(look));
        EXPECT_EQ(written.values, again.values) << look.key;
        EXPECT_EQ(written.title, look.englishName);
        EXPECT_EQ(written.size, builtInTableSize);
        const bool neutral = isNeutralTable(written.values);
        EXPECT_EQ(neutral, look.key == "mono") << look.key;
        // Stricter than isNeutralTable, which lets channels differ slightly: here the three must
        // be equal.
        if (look.key == "mono") {
            for (std::size_t i = 0; i < written.values.size(); i += 3) {
                ASSERT_EQ(written.values[i], written.values[i + 1]);
                ASSERT_EQ(written.values[i + 1], written.values[i + 2]);
            }
        }
    }
}

TEST(BuiltInLook, TablesKeepBlackWhiteAndGreyOrder) {
    for (const auto& look : BuiltInLook::all()) {
        const auto values = generateLookTable(look.recipe, 9);
        // Lightness grows along the grey axis.
        float previous = -1;
        for (int i = 0; i < 9; ++i) {
            // Red runs fastest, so grey node i is entry i·(1 + 9 + 81): node 4 is entry 364, the
            // middle of 729.
            const std::size_t at = 3 * (i + i * 9 + i * 81);
            const float grey = (values[at] + values[at + 1] + values[at + 2]) / 3;
            EXPECT_GT(grey, previous) << look.key << " at " << i;
            previous = grey;
        }
        EXPECT_LT(values[0] + values[1] + values[2], 0.3f) << look.key;
        EXPECT_GT(values[values.size() - 3], 0.85f) << look.key;
    }
}

}  // namespace
}  // namespace zr::looks
