// The kept corrections of an open photograph's last states: found by their key, bounded in
// states and in bytes, least recently used dropped first.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "workspace/RecentCorrections.h"

namespace zr::workspace {
namespace {

settings::DavurodSettings keyOf(int state) {
    settings::DavurodSettings key;
    key.heal.spots.push_back({0.01 * state, 0.5, 0.003, false, std::nullopt});
    return key.makeCorrectionsKey();
}

// A heal layer of `pixels` RGBA float pixels held in memory (16 bytes each).
corrections::WorkCorrections built(int pixels, double donor) {
    corrections::WorkCorrections c;
    c.heal = imaging::Image::fromRGBAf(std::vector<float>(std::size_t(pixels) * 4, 0.5f), pixels, 1);
    c.maxDonor = donor;
    return c;
}

TEST(RecentCorrections, KeepsTheLatestStatesWithinItsBoundsAndFindsThemByKey) {
    struct Case {
        std::string what;
        std::size_t states;
        std::size_t bytes;
        std::vector<int> pixels;  // of each kept state, in order
        std::vector<int> found;   // the states still kept
    };
    const std::vector<Case> cases = {
        {"within both bounds", 4, 1 << 20, {10, 10, 10}, {0, 1, 2}},
        {"over the state bound", 2, 1 << 20, {10, 10, 10}, {1, 2}},
        {"over the byte bound", 4, 16 * 25, {10, 10, 10}, {1, 2}},
        {"larger than the byte bound alone", 4, 16 * 25, {10, 30, 10}, {0, 2}},
    };
    for (const Case& c : cases) {
        RecentCorrections recent(c.states, c.bytes);
        for (std::size_t i = 0; i < c.pixels.size(); ++i)
            recent.keep(keyOf(int(i)), built(c.pixels[i], double(i)), i + 1);
        for (int state = 0; state < int(c.pixels.size()); ++state) {
            const bool kept = std::find(c.found.begin(), c.found.end(), state) != c.found.end();
            const RecentCorrections::Entry* entry = recent.find(keyOf(state));
            ASSERT_EQ(entry != nullptr, kept) << c.what << ", state " << state;
            if (entry) {
                EXPECT_EQ(entry->corrections.maxDonor, double(state)) << c.what;
                EXPECT_EQ(entry->serial, std::size_t(state) + 1) << c.what;
            }
        }
        EXPECT_LE(recent.bytes(), c.bytes) << c.what;
    }
}

TEST(RecentCorrections, ALayerStatesShareIsCountedOnce) {
    // Two states of 10 own pixels each over one shared 20-pixel layer: 40 pixels, not 60.
    const imaging::Image shared = built(20, 0).heal;
    RecentCorrections recent(4, 16 * 40);
    for (int state = 0; state < 2; ++state) {
        corrections::WorkCorrections c = built(10, state);
        c.matte = shared;
        recent.keep(keyOf(state), c, std::uint64_t(state) + 1);
    }
    EXPECT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent.bytes(), std::size_t(16 * 40));
    // A third state's own pixels go over the bound: the least recently used goes.
    corrections::WorkCorrections third = built(10, 2);
    third.matte = shared;
    recent.keep(keyOf(2), third, 3);
    EXPECT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent.find(keyOf(0)), nullptr);
}

TEST(RecentCorrections, AUseKeepsAStateAndKeepingAKeyAgainReplacesIt) {
    RecentCorrections recent(2, 1 << 20);
    recent.keep(keyOf(0), built(10, 0), 1);
    recent.keep(keyOf(1), built(10, 1), 2);
    ASSERT_NE(recent.find(keyOf(0)), nullptr);  // state 0 is now the latest used
    recent.keep(keyOf(2), built(10, 2), 3);
    EXPECT_NE(recent.find(keyOf(0)), nullptr);
    EXPECT_EQ(recent.find(keyOf(1)), nullptr);

    recent.keep(keyOf(2), built(10, 7), 9);
    EXPECT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent.find(keyOf(2))->corrections.maxDonor, 7);
    EXPECT_EQ(recent.find(keyOf(2))->serial, 9u);
}

TEST(RecentCorrections, RoomForTheNextStateDropsTheOldestButNeverTheShownOne) {
    struct Case {
        std::string what;
        std::size_t states;
        std::size_t bytes;
        int shown;               // of states 0, 1 and 2 (10 pixels each), kept in that order
        std::vector<int> found;  // the states still kept
    };
    const std::vector<Case> cases = {
        {"room enough", 4, 16 * 40, 2, {0, 1, 2}},
        {"one more over the byte bound", 4, 16 * 35, 2, {1, 2}},
        {"one more over the state bound", 3, 1 << 20, 2, {1, 2}},
        {"the shown one is the oldest", 4, 16 * 30, 0, {0, 2}},
        {"the shown one left alone", 4, 16 * 20, 1, {1}},
    };
    for (const Case& c : cases) {
        RecentCorrections recent(c.states, c.bytes);
        for (int i = 0; i < 3; ++i) recent.keep(keyOf(i), built(10, double(i)), std::uint64_t(i) + 1);
        // Kept before the shown one is used again, as after an undo.
        recent.makeRoomFor(keyOf(c.shown));
        for (int state = 0; state < 3; ++state) {
            const bool kept = std::find(c.found.begin(), c.found.end(), state) != c.found.end();
            EXPECT_EQ(recent.find(keyOf(state)) != nullptr, kept) << c.what << ", state " << state;
        }
    }
    // No state shown among those kept: nothing to measure the next by, nothing dropped.
    RecentCorrections recent(4, 16 * 25);
    recent.keep(keyOf(0), built(10, 0), 1);
    recent.makeRoomFor(keyOf(5));
    EXPECT_EQ(recent.size(), 1u);
}

}  // namespace
}  // namespace zr::workspace
