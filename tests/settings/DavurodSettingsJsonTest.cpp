/*
 * Covers how the complete settings are written to JSON and read back. Writing emits the keys in a
 * fixed order and refuses numbers that are not finite. Reading is strict about the main structure
 * and reports a reason and a path for each fault, yet forgiving inside powder, faces, look and
 * spot origins. It does not clamp values; that is left to sanitize, which the tests call as a
 * separate step. The last test covers the text names of the enums used by the settings.
 */
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "SettingsTestValues.h"
#include "settings/DavurodSettings.h"
#include "settings/SettingsDecodeError.h"

namespace zr::settings {
namespace {

using Json = platform::ordered_json;
using Reason = SettingsDecodeError::Reason;

// Returns the keys in document order, which works because ordered_json keeps insertion order; a
// sorting JSON type would make the order checks below meaningless.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

TEST(DavurodSettingsJson, DefaultsWriteEveryKeyInDeclarationOrder) {
    Json json = DavurodSettings::defaults().encode();
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"master", "mix", "heal", "dodgeBurn", "skinTone", "mattify",
                                                      "eyeWhites", "eyeBrilliance", "teeth", "volume", "backdrop",
                                                      "fabric", "powder", "look", "faces"}));
    EXPECT_EQ(keysOf(json["heal"]),
              (std::vector<std::string>{"enabled", "amount", "sensitivity", "smallest", "largest", "redness", "texture",
                                        "keepMoles", "keepFreckles", "bodyToo", "bumps", "spots"}));
    EXPECT_EQ(keysOf(json["skinTone"]), (std::vector<std::string>{"enabled", "amount", "evenness", "redness", "warmth",
                                                                  "saturation", "bodyToo"}));
    EXPECT_EQ(keysOf(json["look"]), (std::vector<std::string>{"id", "name", "amount", "color", "tone", "protect",
                                                              "skinFilter", "grain", "grainSize", "model"}));
    EXPECT_EQ(json["heal"]["spots"], Json::array());
    EXPECT_EQ(json["faces"], Json::array());
    EXPECT_EQ(json["look"]["id"], "");
    EXPECT_EQ(json["look"]["name"], "");
    EXPECT_EQ(DavurodSettings::defaults().encodeText().find("origin"), std::string::npos);
}

TEST(DavurodSettingsJson, TextUsesShortestNumbers) {
    std::string text = DavurodSettings::defaults().encodeText();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. It expects 1.0 to be written as 1 and 0.9 without extra digits.
    EXPECT_EQ(text.rfind(R"({"master":1,"mix":{"skin":1,"face":1,"shape":1},"heal":{"enabled":true,"amount":0.9,)", 0),
              0u)
        << text;
}

TEST(DavurodSettingsJson, RoundTrips) {
    for (const DavurodSettings& value : {DavurodSettings::defaults(), test::fullyNonDefault()}) {
        // Goes through the text rather than the JSON object, so number formatting is part of the
        // round trip.
        DavurodSettings read = DavurodSettings::initFromDecoder(Json::parse(value.encodeText()));
        EXPECT_EQ(read, value);
    }
    // Spot origins and face sources are written as their raw values; absent origins not at all.
    Json json = test::fullyNonDefault().encode();
    EXPECT_EQ(json["heal"]["spots"][0]["origin"], "brush");
    EXPECT_FALSE(json["heal"]["spots"][1].contains("origin"));
    EXPECT_EQ(json["faces"][1]["source"], "guardAuto");
}

TEST(DavurodSettingsJson, WritingNonFiniteNumbersFails) {
    DavurodSettings value;
    value.faces.push_back(FaceOverride{});  // a NaN rectangle
    EXPECT_THROW(value.encode(), platform::JsonWriteError);
    // Resets the value so that the NaN face cannot be what makes the next write throw.
    value = {};
    value.skinTone.warmth = std::numeric_limits<double>::infinity();
    EXPECT_THROW(value.encodeText(), platform::JsonWriteError);
    // Sanitizing must leave something writable, so it has to get rid of the infinite warmth.
    EXPECT_NO_THROW(value.sanitize().encode());
}

// One way to damage a valid document, with the error it must cause. The path joins keys with dots
// and gives list positions in brackets, as in heal.spots[0].protect.
struct MalformedCase {
    const char* name;
    std::function<void(Json&)> edit;
    Reason reason;
    const char* path;
};

TEST(DavurodSettingsJson, StrictReadingRejectsMalformedDocuments) {
    // A key that is absent and a key holding null are different faults: missingKey for the first,
    // wrongType for the second. Flags and numbers do not stand in for each other either. In the
    // faces case the empty object is acceptable, so the error must point at faces[1].
    const MalformedCase cases[] = {
        {"no faces", [](Json& j) { j.erase("faces"); }, Reason::missingKey, "faces"},
        {"no master", [](Json& j) { j.erase("master"); }, Reason::missingKey, "master"},
        {"heal without bumps", [](Json& j) { j["heal"].erase("bumps"); }, Reason::missingKey, "heal.bumps"},
        {"heal without spots", [](Json& j) { j["heal"].erase("spots"); }, Reason::missingKey, "heal.spots"},
        {"mix without shape", [](Json& j) { j["mix"].erase("shape"); }, Reason::missingKey, "mix.shape"},
        {"powder null", [](Json& j) { j["powder"] = nullptr; }, Reason::wrongType, "powder"},
        {"look null", [](Json& j) { j["look"] = nullptr; }, Reason::wrongType, "look"},
        {"look array", [](Json& j) { j["look"] = Json::array(); }, Reason::wrongType, "look"},
        {"integer flag", [](Json& j) { j["heal"]["enabled"] = 1; }, Reason::wrongType, "heal.enabled"},
        {"flag for number", [](Json& j) { j["dodgeBurn"]["micro"] = true; }, Reason::wrongType, "dodgeBurn.micro"},
        {"string number", [](Json& j) { j["master"] = "1"; }, Reason::wrongType, "master"},
        {"null number", [](Json& j) { j["teeth"]["precision"] = nullptr; }, Reason::wrongType, "teeth.precision"},
        {"tool not object", [](Json& j) { j["fabric"] = 0.5; }, Reason::wrongType, "fabric"},
        {"capitalised tool",
         [](Json& j) {
             // The same content under another capitalisation does not count, so heal is reported
             // as missing.
             j["Heal"] = j["heal"];
             j.erase("heal");
         },
         Reason::missingKey, "heal"},
        {"spot without protect",
         [](Json& j) { j["heal"]["spots"] = Json::parse(R"([{"x":0.1,"y":0.1,"radius":0.01}])"); }, Reason::missingKey,
         "heal.spots[0].protect"},
        {"spot not object", [](Json& j) { j["heal"]["spots"] = Json::parse("[5]"); }, Reason::wrongType,
         "heal.spots[0]"},
        {"spots not array", [](Json& j) { j["heal"]["spots"] = Json::object(); }, Reason::wrongType, "heal.spots"},
        {"face not object", [](Json& j) { j["faces"] = Json::parse(R"([{}, "x"])"); }, Reason::wrongType, "faces[1]"},
        {"faces not array", [](Json& j) { j["faces"] = nullptr; }, Reason::wrongType, "faces"},
    };
    for (const auto& c : cases) {
        // Each case damages its own fresh copy; otherwise the faults would pile up and an earlier
        // one could be reported first.
        Json document = DavurodSettings::defaults().encode();
        c.edit(document);
        try {
            DavurodSettings::initFromDecoder(document);
            // Reached only when the read did not throw. The failure is recorded without ending the
            // test, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": read without error";
        } catch (const SettingsDecodeError& error) {
            EXPECT_EQ(error.reason(), c.reason) << c.name;
            EXPECT_EQ(error.path(), c.path) << c.name;
        }
    }
    // The root itself must be an object; an array is refused as well.
    EXPECT_THROW(DavurodSettings::initFromDecoder(Json::array()), SettingsDecodeError);
}

TEST(DavurodSettingsJson, StrictReadingIsLenientInsidePowderFacesLookAndOrigin) {
    Json document = DavurodSettings::defaults().encode();
    document["powder"] = Json::object();
    // Neither face has a complete rectangle. Missing coordinates are read as NaN, while a missing
    // or unusable finish, strength or source takes its default, so "no" gives 1 and "robot" gives
    // user.
    document["faces"] = Json::parse(R"([{}, {"x": 0.1, "finish": "no", "source": "robot"}])");
    // The four other members of a spot are present because they are required. Only the origin is
    // forgiving: a wrongly capitalised name or a number reads as no origin.
    document["heal"]["spots"] = Json::parse(R"([{"x":0.5,"y":0.5,"radius":0.01,"protect":true,"origin":"Brush"},
                                                {"x":0.5,"y":0.5,"radius":0.01,"protect":false,"origin":3}])");
    document["look"] = Json::parse(R"({"id":"builtin.clean.1","amount":"strong"})");
    document["extra"] = 5;
    document["mix"]["extra"] = "ignored";
    document["dodgeBurn"]["amount"] = 1;   // an integer where a double is expected
    document["skinTone"]["amount"] = 1.7;  // read as it stands, not clamped
    document["skinTone"]["warmth"] = -0.5;

    DavurodSettings read = DavurodSettings::initFromDecoder(document);
    EXPECT_EQ(read.powder, PowderSettings{});
    ASSERT_EQ(read.faces.size(), 2u);
    EXPECT_TRUE(std::isnan(read.faces[0].x) && std::isnan(read.faces[0].height));
    EXPECT_EQ(read.faces[0].finish, 1);
    EXPECT_EQ(read.faces[0].strength, 1);
    EXPECT_EQ(read.faces[0].source, FaceOverride::Source::user);
    EXPECT_EQ(read.faces[1].x, 0.1);
    EXPECT_EQ(read.faces[1].finish, 1);
    EXPECT_EQ(read.faces[1].source, FaceOverride::Source::user);
    ASSERT_EQ(read.heal.spots.size(), 2u);
    EXPECT_FALSE(read.heal.spots[0].origin.has_value());
    EXPECT_FALSE(read.heal.spots[1].origin.has_value());
    EXPECT_EQ(read.look.id, "builtin.clean.1");
    EXPECT_EQ(read.look.amount, 1);
    EXPECT_EQ(read.dodgeBurn.amount, 1);
    EXPECT_EQ(read.skinTone.amount, 1.7);
    // The reader kept 1.7, and sanitize brings it down to the limit of 1. Warmth may be negative,
    // so its -0.5 stays.
    EXPECT_EQ(read.sanitize().skinTone.amount, 1);
    EXPECT_EQ(read.sanitize().skinTone.warmth, -0.5);
    // The second face has x but no y, width or height, so it is dropped along with the empty one.
    EXPECT_TRUE(read.sanitize().faces.empty()) << "both overrides lack a finite rectangle";
}

// These names are what gets stored, so a lookup needs an exact match and gives nothing for
// different case or empty text.
TEST(DavurodSettingsEnums, RawValuesAreCaseSensitive) {
    EXPECT_EQ(rawValue(DavurodTool::eyeBrilliance), "eyeBrilliance");
    EXPECT_EQ(fromRawValue<DavurodTool>("dodgeBurn"), DavurodTool::dodgeBurn);
    EXPECT_FALSE(fromRawValue<DavurodTool>("Heal").has_value());
    EXPECT_EQ(fromRawValue<FaceOverride::Source>("guardFix"), FaceOverride::Source::guardFix);
    EXPECT_FALSE(fromRawValue<SpotOrigin>("").has_value());
    // Adding a tool or reordering the brush modes breaks these two expectations, because they fix
    // the count and the position of erase.
    EXPECT_EQ(allCases<DavurodTool>().size(), 10u);
    EXPECT_EQ(allCases<BrushMode>()[2], BrushMode::erase);
    EXPECT_EQ(toolGroup(DavurodTool::teeth), ToolGroup::face);
    EXPECT_EQ(toolGroup(DavurodTool::volume), ToolGroup::shape);
    EXPECT_EQ(toolGroup(DavurodTool::mattify), ToolGroup::skin);
}

}  // namespace
}  // namespace zr::settings
