/*
 * Drives a folder-backed store of imported colour tables. An import writes a "user.….cube" file
 * and an entry in library.json, and the tests look at the returned look, the index and the files
 * themselves. Damage and outside changes are made by writing into the folder directly, then mostly
 * read through a second LookStore on the same folder. loadIndex and writeIndex are called with
 * store.lock() held, while importCube, look and loadTable are called without it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "looks/CubeFile.h"
#include "looks/LookCubeReader.h"
#include "looks/LookStore.h"
#include "platform/Files.h"
#include "support/FileText.h"
#include "support/LogCapture.h"
#include "support/ResourceLimits.h"
#include "support/TempHome.h"

namespace zr::looks {
namespace {

namespace fs = std::filesystem;

// Writes n*n*n rows with red changing fastest. Warmth lifts red alone and is capped at 1: for n =
// 3 and 0.05 the first reds are 0.05, 0.55 and 1. Tests vary warmth to get tables that count as
// different looks. n must be at least 2, since n - 1 is a divisor.
std::string tableText(int n, float warmth, const std::string& title = "") {
    std::string text = title.empty() ? "" : "TITLE \"" + title + "\"\n";
    text += "LUT_3D_SIZE " + std::to_string(n) + "\n";
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // Values stay within 0 to 1, so a row is three 8-character numbers, two spaces and
                // a newline: 27 characters, well within the buffer.
                char row[96];
                std::snprintf(row, sizeof row, "%.6f %.6f %.6f\n", std::min(1.0, i / double(n - 1) + warmth),
                              j / double(n - 1), k / double(n - 1));
                text += row;
            }
    return text;
}

// Binary mode keeps the bytes exactly as given. The temporary stream closes at the end of the
// statement, so the file is complete before a test reads or imports it.
void writeText(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// Whole seconds, because the index keeps the time as text without a fraction; a finer time could
// not compare equal after a reload.
const auto kWhen = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));

// Members are built in declaration order: folder needs home, and store needs folder. Destruction
// runs backwards, so the store goes before its directory.
struct StoreTest : ::testing::Test {
    test::TempDir home;
    fs::path folder = home.path() / "Looks";
    LookStore store{folder};
    // Source files lie beside the Looks folder, not in it, so a rebuild from that folder cannot
    // pick them up.
    fs::path source(const std::string& name, const std::string& text) {
        const auto file = home.path() / name;
        writeText(file, text);
        return file;
    }
    std::vector<UserLook> index() {
        std::lock_guard guard(store.lock());
        return store.loadIndex();
    }
};

TEST_F(StoreTest, ImportStoresTheTableAndItsEntry) {
    const auto look =
        store.importCube(source("Warm.cube", tableText(3, 0.05f, "  Тёплый  ")), LUTSpace::sRGB, std::nullopt, kWhen);
    EXPECT_EQ(look.id.rfind("user.", 0), 0u);
    EXPECT_EQ(look.name, "Тёплый");
    EXPECT_EQ(look.sourceFileName, "Warm.cube");
    EXPECT_EQ(look.importedAt, kWhen);
    // Only red is lifted, so the three channels differ and the look is not monochrome.
    EXPECT_FALSE(look.monochrome);
    EXPECT_TRUE(fs::exists(folder / (look.id + ".cube")));
    EXPECT_EQ(test::readFileText(folder / (look.id + ".cube")), tableText(3, 0.05f, "  Тёплый  "))
        << "accepted files are kept as they are";
    const auto json = nlohmann::json::parse(test::readFileText(folder / "library.json"));
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0]["importedAt"], "2023-11-14T22:13:20Z");
    EXPECT_EQ(json[0]["space"], "srgb");
    // Pins the set of keys. It matters on reading too: an entry that lacks "hidden" makes the
    // whole index be rebuilt from the folder.
    EXPECT_EQ(json[0].size(), 7u);

    // A fresh store reads the same index.
    LookStore again(folder);
    EXPECT_EQ(again.look(look.id), look);
    const auto table = again.loadTable(look.id);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->first->size(), 3);
}

TEST_F(StoreTest, SameTableTwiceIsOneLook) {
    const auto first =
        store.importCube(source("a.cube", tableText(2, 0.1f)), LUTSpace::sRGB, std::string("First"), kWhen);
    // Hide it by hand, as another process might.
    {
        // Load, change and write happen under one hold of the lock, so no other holder can slip in
        // between. The block ends before the next import.
        std::lock_guard guard(store.lock());
        auto entries = store.loadIndex();
        entries[0].hidden = true;
        store.writeIndex(entries);
    }
    const auto second =
        store.importCube(source("b.cube", tableText(2, 0.1f)), LUTSpace::sRGB, std::string("Second"), kWhen);
    // Identity follows the table, not the file name or the requested name. Importing it again
    // keeps the first name but brings the hidden look back.
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.name, "First");
    EXPECT_FALSE(second.hidden);
    EXPECT_EQ(index().size(), 1u);
}

TEST_F(StoreTest, NamesFallBackToTheFileAndThenLUT) {
    EXPECT_EQ(store.importCube(source("Named File.cube", tableText(2, 0.2f)), LUTSpace::sRGB, std::nullopt, kWhen).name,
              "Named File");
    // Every candidate is blank once trimmed: the given name, the title and the file name without
    // its extension. Only then does the fixed "LUT" apply.
    EXPECT_EQ(
        store.importCube(source("   .cube", tableText(2, 0.3f, " ")), LUTSpace::sRGB, std::string(" \n "), kWhen).name,
        "LUT");
}

TEST_F(StoreTest, OneDimensionalFilesAreBakedAndStoredReadable) {
    // A straight curve with equal columns; row 3, for example, is 0.2 three times. Each column
    // still acts on its own channel.
    std::string curve = "TITLE \"Curve\"\nLUT_1D_SIZE 16\n";
    for (int i = 0; i < 16; ++i)
        curve += std::to_string(i / 15.0) + " " + std::to_string(i / 15.0) + " " + std::to_string(i / 15.0) + "\n";
    const auto look = store.importCube(source("curve.cube", curve), LUTSpace::sRGB, std::nullopt, kWhen);
    EXPECT_FALSE(look.monochrome) << "a curve per channel keeps colours apart";
    // Reads the stored file rather than the source: the 16-point curve has become a
    // three-dimensional table with 65 steps per side, and the title is carried over.
    const auto stored = readLookCube(folder / (look.id + ".cube"));
    EXPECT_EQ(stored.size, 65);
    EXPECT_EQ(stored.title, "Curve");
}

TEST_F(StoreTest, RefusedFilesAreNeverStored) {
    struct Case {
        std::string text;
        // Chooses the expected exception type: the one-dimensional case fails with CubeError, the
        // others with LookCubeError.
        bool cubeError;
    };
    // In turn: no text at all, one row where size 2 needs eight, one row where the curve needs
    // three, and a row with two numbers instead of three.
    for (const Case& c : {Case{"", false}, Case{"LUT_3D_SIZE 2\n0 0 0\n", false}, Case{"LUT_1D_SIZE 3\n0 0 0\n", true},
                          Case{"LUT_3D_SIZE 2\n0 0\n", false}}) {
        const auto file = source("bad.cube", c.text);
        if (c.cubeError)
            EXPECT_THROW(store.importCube(file, LUTSpace::sRGB, std::nullopt, kWhen), CubeError) << c.text;
        else
            EXPECT_THROW(store.importCube(file, LUTSpace::sRGB, std::nullopt, kWhen), LookCubeError) << c.text;
    }
    // Not even an empty index may appear, since no import in this test has succeeded.
    EXPECT_FALSE(fs::exists(folder / "library.json"));
    // The loop's first case already requires empty text to throw; this block looks only at the
    // kind of error.
    try {
        store.importCube(source("empty.cube", ""), LUTSpace::sRGB, std::nullopt, kWhen);
    } catch (const LookCubeError& error) {
        EXPECT_EQ(error.kind(), LookCubeError::Kind::noTable);
    }
}

TEST_F(StoreTest, FailedWritesLeaveTheIndexAsItWas) {
    store.importCube(source("a.cube", tableText(2, 0.1f)), LUTSpace::sRGB, std::nullopt, kWhen);
    const std::string before = test::readFileText(folder / "library.json");
    // 17 * 17 * 17 = 4913 rows of 27 bytes come to about 130 KB, far over the 4096-byte limit. The
    // source has to be written before the limit applies, or preparing it would fail instead of the
    // import.
    const auto big = source("big.cube", tableText(17, 0.2f));
    {
        test::ScopedFileSizeLimit limit(4096);
        EXPECT_THROW(store.importCube(big, LUTSpace::sRGB, std::nullopt, kWhen), fs::filesystem_error);
    }
    EXPECT_EQ(test::readFileText(folder / "library.json"), before);
    EXPECT_EQ(index().size(), 1u);
}

TEST_F(StoreTest, UnreadableIndexIsRebuiltFromTheFolder) {
    const auto b =
        store.importCube(source("b.cube", tableText(2, 0.1f, "Bee")), LUTSpace::displayP3, std::nullopt, kWhen);
    const auto a = store.importCube(source("a.cube", tableText(2, 0.2f, "Ay")), LUTSpace::sRGB, std::nullopt, kWhen);
    // Three files the rebuild must pass over: a name without the "user." id, an id with capital
    // hex digits, and a well-formed id whose content is no table.
    writeText(folder / "foreign.cube", tableText(2, 0.3f));
    writeText(folder / "user.0123456789ABCDEF.cube", tableText(2, 0.3f));
    writeText(folder / "user.0123456789abcdef.cube", "not a table");

    writeText(folder / "library.json", "[{\"id\": ");
    // Capturing starts before the fresh store exists, so whatever it logs while rebuilding is
    // counted.
    engine::test::LogCapture log;
    LookStore fresh(folder);
    std::vector<UserLook> rebuilt;
    {
        std::lock_guard guard(fresh.lock());
        rebuilt = fresh.loadIndex();
    }
    ASSERT_EQ(rebuilt.size(), 2u);
    // Ids are not known in advance, so the test works out which of the two tables sorts first.
    const auto& firstByName = a.id < b.id ? a : b;
    EXPECT_EQ(rebuilt[0].id, firstByName.id) << "ordered by file name";
    // Space and source name are not recovered: sRGB is expected whichever look comes first, though
    // b came in as displayP3, and the stored file's own name stands in for "a.cube" or "b.cube".
    // Titles do survive, as they are in the tables.
    EXPECT_EQ(rebuilt[0].space, LUTSpace::sRGB);
    EXPECT_EQ(rebuilt[0].sourceFileName, firstByName.id + ".cube");
    EXPECT_EQ(rebuilt[0].name, firstByName.id == a.id ? "Ay" : "Bee");
    EXPECT_GT(rebuilt[0].importedAt, kWhen) << "dated by the file's creation";
    EXPECT_LE(log.lines().size(), 1u);
    // Not written back; nothing is deleted.
    EXPECT_EQ(test::readFileText(folder / "library.json"), "[{\"id\": ");
    EXPECT_TRUE(fs::exists(folder / "user.0123456789abcdef.cube"));
    // The next import replaces the index with the rebuilt one plus the new look.
    fresh.importCube(source("c.cube", tableText(2, 0.4f)), LUTSpace::sRGB, std::nullopt, kWhen);
    // Two rebuilt entries plus the new one; the three stray files still do not count.
    EXPECT_EQ(nlohmann::json::parse(test::readFileText(folder / "library.json")).size(), 3u);
}

TEST_F(StoreTest, DeeplyNestedIndexIsRebuiltNotWalked) {
    const auto look = store.importCube(source("a.cube", tableText(2, 0.1f)), LUTSpace::sRGB, std::nullopt, kWhen);
    // The brackets balance, so this is well-formed JSON and syntax alone gives no reason to refuse
    // it. Recursing once per level could exhaust the stack at this depth.
    writeText(folder / "library.json", std::string(200000, '[') + std::string(200000, ']'));
    LookStore fresh(folder);
    std::lock_guard guard(fresh.lock());
    const auto entries = fresh.loadIndex();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, look.id);
}

TEST_F(StoreTest, EntriesWithoutTablesOrWithBadIdsAreDropped) {
    const auto a = store.importCube(source("a.cube", tableText(2, 0.1f)), LUTSpace::sRGB, std::nullopt, kWhen);
    const auto b = store.importCube(source("b.cube", tableText(2, 0.2f)), LUTSpace::sRGB, std::nullopt, kWhen);
    auto json = nlohmann::json::parse(test::readFileText(folder / "library.json"));
    // A copy of a good entry, so that the id is the only thing wrong with it. With a's table
    // removed below, just b remains of the three entries.
    auto bad = json[0];
    bad["id"] = "builtin.clean.1";
    json.push_back(bad);
    writeText(folder / "library.json", json.dump(2));
    fs::remove(folder / (a.id + ".cube"));
    LookStore fresh(folder);
    std::lock_guard guard(fresh.lock());
    const auto entries = fresh.loadIndex();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, b.id);
}

TEST_F(StoreTest, AnEntryLackingAKeyMakesTheFolderScanned) {
    store.importCube(source("a.cube", tableText(2, 0.1f)), LUTSpace::sRGB, std::string("Kept name"), kWhen);
    auto json = nlohmann::json::parse(test::readFileText(folder / "library.json"));
    // One missing key is enough. The name given at import was kept only in the index, so its loss
    // shows that the folder was scanned.
    json[0].erase("hidden");
    writeText(folder / "library.json", json.dump());
    LookStore fresh(folder);
    std::lock_guard guard(fresh.lock());
    const auto entries = fresh.loadIndex();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "LUT") << "rebuilt: the table has no title";
}

TEST_F(StoreTest, OutsideEditsAreSeenAtTheNextListing) {
    const auto a = store.importCube(source("a.cube", tableText(2, 0.1f)), LUTSpace::sRGB, std::string("Before"), kWhen);
    auto json = nlohmann::json::parse(test::readFileText(folder / "library.json"));
    json[0]["name"] = "After";
    // Sets the outside write's file time apart from the import's, so that a change can be told by
    // time.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    writeText(folder / "library.json", json.dump());
    // Asks the same store object that did the import, which therefore must not answer from what it
    // remembers.
    EXPECT_EQ(store.look(a.id)->name, "After");
}

TEST_F(StoreTest, TableLocations) {
    // The path is worked out from the id alone; no such table exists, and loadTable below finds
    // nothing. Built-in ids and capital hex digits give no path.
    EXPECT_EQ(store.tableURL("user.0123456789abcdef"), folder / "user.0123456789abcdef.cube");
    EXPECT_FALSE(store.tableURL("builtin.clean.1"));
    EXPECT_FALSE(store.tableURL("user.0123456789ABCDEF"));
    EXPECT_FALSE(store.loadTable("user.0123456789abcdef"));
}

}  // namespace
}  // namespace zr::looks
