/*
 * Checks an object that carries chosen parts of one settings value over to another, and its JSON
 * form. A set of tools and three flags say what is taken, and the source holds the values. The
 * first test uses apply in memory, the second pairs encode with initFromDecoder, and the last two
 * read handwritten JSON. Faulty choices read as not chosen, whereas a missing or malformed source
 * is an error.
 */
#include "settings/SettingsAdoption.h"

#include <gtest/gtest.h>

#include "SettingsTestValues.h"
#include "settings/SettingsDecodeError.h"

namespace zr::settings {
namespace {

using Json = platform::ordered_json;

// Gives the target a spot and a face of its own, so a test can tell whether apply kept them or
// took those of the source.
DavurodSettings targetWithMarks() {
    DavurodSettings target;
    target.heal.spots = {{0.3, 0.3, 0.03, true, SpotOrigin::brush}};
    target.faces = {{0.1, 0.1, 0.2, 0.2, 0.5, 0.5, FaceOverride::Source::user}};
    return target;
}

TEST(SettingsAdoption, AppliesOnlyTheChosenParts) {
    DavurodSettings source = test::fullyNonDefault();
    DavurodSettings target = targetWithMarks();

    // The flags stand in the order taste, powder, look. With none set and no tools, apply has to
    // return the target unchanged.
    SettingsAdoption nothing{{}, false, false, false, source};
    EXPECT_EQ(nothing.apply(target), target);

    SettingsAdoption heal{{DavurodTool::heal}, false, false, false, source};
    DavurodSettings healed = heal.apply(target);
    DavurodSettings expected = target;
    expected.heal = source.heal;
    // Adopting a tool's settings does not bring its spots along; the target keeps its own.
    expected.heal.spots = target.heal.spots;
    EXPECT_EQ(healed, expected);

    constexpr auto tools = allCases<DavurodTool>();
    std::set<DavurodTool> all(tools.begin(), tools.end());
    SettingsAdoption everything{all, true, true, true, source};
    // With everything chosen, only the spots and faces may differ from the source. A settings part
    // that no tool or flag covers would show up here as a mismatch.
    expected = source;
    expected.heal.spots = target.heal.spots;
    expected.faces = target.faces;
    EXPECT_EQ(everything.apply(target), expected);

    // Taste alone brings over master and mix and leaves the tool settings as they were.
    SettingsAdoption taste{{}, true, false, false, source};
    DavurodSettings tasted = taste.apply(target);
    EXPECT_EQ(tasted.master, source.master);
    EXPECT_EQ(tasted.mix, source.mix);
    EXPECT_EQ(tasted.heal, target.heal);
}

TEST(SettingsAdoption, WritesToolsInOrderAndTheSourceSanitised) {
    DavurodSettings source;
    source.master = 4;
    SettingsAdoption adoption{{DavurodTool::teeth, DavurodTool::heal}, true, false, true, source};
    Json json = adoption.encode();
    // The tools were listed with teeth first; the set sorts them, so the text does not depend on
    // the order of choosing.
    EXPECT_EQ(json["tools"], Json::parse(R"(["heal", "teeth"])"));
    EXPECT_EQ(json["taste"], true);
    EXPECT_EQ(json["powder"], false);
    EXPECT_EQ(json["source"]["master"], 1.5);
    SettingsAdoption read = SettingsAdoption::initFromDecoder(json);
    // The written source was already cleaned, with master 4 turned into 1.5, so the original has
    // to be cleaned too before the two can be equal.
    adoption.source = source.sanitize();
    EXPECT_EQ(read, adoption);
}

TEST(SettingsAdoption, ReadsLenientlyAroundTheSource) {
    struct Case {
        const char* json;
        std::set<DavurodTool> tools;
        bool taste;
    };
    // An unknown tool name is dropped by itself, but an element that is not text discards the
    // whole list, heal included. The flags accept only real booleans: 1 and "yes" both read as
    // false.
    const Case cases[] = {
        {R"({"source": {}})", {}, false},
        {R"({"tools": ["heal", "unknown", "teeth"], "source": {}})", {DavurodTool::heal, DavurodTool::teeth}, false},
        {R"({"tools": "heal", "source": {}})", {}, false},
        {R"({"tools": ["heal", 3], "source": {}})", {}, false},
        {R"({"tools": null, "taste": true, "source": {}})", {}, true},
        {R"({"taste": "yes", "source": {}})", {}, false},
        {R"({"taste": 1, "source": {}})", {}, false},
    };
    for (const auto& c : cases) {
        SettingsAdoption read = SettingsAdoption::initFromDecoder(Json::parse(c.json));
        EXPECT_EQ(read.tools, c.tools) << c.json;
        EXPECT_EQ(read.taste, c.taste) << c.json;
        EXPECT_FALSE(read.powder || read.look) << c.json;
        EXPECT_EQ(read.source, DavurodSettings::defaults()) << c.json;
    }
    // The source is filled up from the defaults, with master 9 limited to 1.5.
    SettingsAdoption partial =
        SettingsAdoption::initFromDecoder(Json::parse(R"({"source": {"master": 9, "volume": {"enabled": true}}})"));
    EXPECT_EQ(partial.source.master, 1.5);
    EXPECT_TRUE(partial.source.volume.enabled);
}

// An empty array is refused as a source, although initFromPartialJSON accepts one at the top
// level. An error from inside the source, here a spot without its keys, comes through with its own
// reason.
TEST(SettingsAdoption, FailsWithoutASettingsObject) {
    struct Case {
        const char* json;
        SettingsDecodeError::Reason reason;
        const char* description;
    };
    const Case cases[] = {
        {R"({"source": []})", SettingsDecodeError::Reason::dataCorrupted, "source is not a settings object"},
        {R"({"source": 5})", SettingsDecodeError::Reason::dataCorrupted, "source is not a settings object"},
        {R"({"tools": []})", SettingsDecodeError::Reason::missingKey, "missing key"},
        {R"([])", SettingsDecodeError::Reason::wrongType, "expected an object"},
        {R"({"source": {"heal": {"spots": [{}]}}})", SettingsDecodeError::Reason::missingKey, "missing key"},
    };
    for (const auto& c : cases) {
        try {
            SettingsAdoption::initFromDecoder(Json::parse(c.json));
            ADD_FAILURE() << c.json;
        } catch (const SettingsDecodeError& error) {
            EXPECT_EQ(error.reason(), c.reason) << c.json;
            EXPECT_EQ(error.description(), c.description) << c.json;
        }
    }
}

}  // namespace
}  // namespace zr::settings
