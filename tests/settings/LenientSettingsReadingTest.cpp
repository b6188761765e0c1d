/*
 * Checks how settings are read from JSON that is partial or faulty, and how one JSON tree is laid
 * over another. The reading tests hand a text to initFromPartialJSON and compare the result with a
 * whole settings value, or expect a decode error with a certain reason. A round trip feeds encoded
 * text back to the same reader. The merge test calls mergeJSONObjects directly, without a settings
 * type in between. The tests share no state, so they can run in any order.
 */
#include <functional>

#include <gtest/gtest.h>

#include "SettingsTestValues.h"
#include "settings/DavurodSettings.h"
#include "settings/SettingsDecodeError.h"

namespace zr::settings {
namespace {

using Json = platform::ordered_json;
using Reason = SettingsDecodeError::Reason;

struct LenientCase {
    const char* document;
    std::function<void(DavurodSettings&)> expectedEdit;  // applied to the defaults
};

TEST(LenientSettingsReading, FillsWhatTheDocumentDoesNotGiveValidly) {
    const LenientCase cases[] = {
        {"{}", [](auto&) {}},
        {"[]", [](auto&) {}},
        {"[1, 2, 3]", [](auto&) {}},
        {R"({"master": 0.5})", [](auto& s) { s.master = 0.5; }},
        {R"({"master": 3})", [](auto& s) { s.master = 1.5; }},
        {R"({"heal": {"amount": 0.3}})", [](auto& s) { s.heal.amount = 0.3; }},
        {R"({"heal": {"enabled": 1}})", [](auto&) {}},
        {R"({"heal": {"amount": true}})", [](auto&) {}},
        {R"({"master": "0.5"})", [](auto&) {}},
        {R"({"powder": null})", [](auto&) {}},
        {R"({"mix": [1, 2, 3], "volume": "on"})", [](auto&) {}},
        {R"({"unknown": 1, "dodgeBurn": {"unknown": 2, "micro": 0.1}})", [](auto& s) { s.dodgeBurn.micro = 0.1; }},
        {R"({"look": {"amount": 1.5}})", [](auto& s) { s.look.amount = 1.5; }},
        {R"({"look": {"id": "Builtin.x.1", "name": " Warm\nLook "}})", [](auto& s) { s.look.name = "Warm Look"; }},
        {R"({"faces": [3, "x", {"finish": 0.4}]})", [](auto&) {}},
        {R"({"faces": {"x": 0.1}})", [](auto&) {}},
        {R"({"faces": [{"x": 0.1, "y": 0.2, "width": 0.3, "height": 0.4}]})",
         [](auto& s) {
             // A face given by its rectangle alone gets 1 for both remaining numbers and user as
             // its source.
             s.faces = {{0.1, 0.2, 0.3, 0.4, 1, 1, FaceOverride::Source::user}};
         }},
        {R"({"heal": {"spots": [{"x": 0.5, "y": 0.5, "radius": 0.01, "protect": true, "origin": "robot"}]}})",
         [](auto& s) {
             // The unknown origin text costs only the origin, which reads as nullopt; the spot
             // itself is kept.
             s.heal.spots = {{0.5, 0.5, 0.01, true, std::nullopt}};
         }},
        {R"({"heal": {"spots": "none"}})", [](auto&) {}},
        {R"({"skinTone": {"warmth": -2, "saturation": 0.25}, "backdrop": {"enabled": true}})",
         [](auto& s) {
             // The value -2 is pulled to the limit -1, while 0.25 in the same object is within
             // range and passes unchanged.
             s.skinTone.warmth = -1;
             s.skinTone.saturation = 0.25;
             s.backdrop.enabled = true;
         }},
    };
    for (const auto& c : cases) {
        // The edit starts from the defaults, so a case with an empty edit asserts that its
        // document changed nothing.
        DavurodSettings expected = DavurodSettings::defaults();
        c.expectedEdit(expected);
        EXPECT_EQ(DavurodSettings::initFromPartialJSON(c.document), expected) << c.document;
    }
}

// Scalars at the top level fail, though an array reads as the defaults in the test above. A spots
// value that is an array is decoded strictly: 7 is a wrong type, and a spot with only x, y and
// radius lacks a key. The number 1e400 is beyond the range of a double and the byte ff is not
// UTF-8, so both count as notJSON.
TEST(LenientSettingsReading, FailsOnlyOnBadJSONTopLevelOrSpots) {
    // The brackets balance, so depth alone must bring the refusal; a reader that recursed 100,000
    // levels could exhaust the stack.
    const std::string deep = R"({"heal": {"spots": )" + std::string(100'000, '[') + std::string(100'000, ']') + "}}";
    const std::pair<std::string, Reason> cases[] = {
        {"5", Reason::wrongTopLevel},
        {R"("text")", Reason::wrongTopLevel},
        {"null", Reason::wrongTopLevel},
        {"not json", Reason::notJSON},
        {"", Reason::notJSON},
        {R"({"master": 1e400})", Reason::notJSON},
        {"{\"name\": \"\xff\"}", Reason::notJSON},
        {R"({"heal": {"spots": [{"x": 0.5, "y": 0.5, "radius": 0.01}]}})", Reason::missingKey},
        {R"({"heal": {"spots": [7]}})", Reason::wrongType},
        {deep, Reason::notJSON},
    };
    for (const auto& [document, reason] : cases) {
        try {
            DavurodSettings::initFromPartialJSON(document);
            // Cutting the text to 80 bytes keeps the deeply nested document out of the failure
            // message.
            ADD_FAILURE() << document.substr(0, 80) << ": read without error";
        } catch (const SettingsDecodeError& error) {
            EXPECT_EQ(error.reason(), reason) << document.substr(0, 80);
        }
    }
}

TEST(LenientSettingsReading, ReadsAFullDocumentBackSanitised) {
    DavurodSettings value = test::fullyNonDefault();
    EXPECT_EQ(DavurodSettings::initFromPartialJSON(value.encodeText()), value);
    value.master = 1.4;
    value.fabric.scale = 1;
    std::string text = value.encodeText();
    // The pattern is 12 characters long, and 9 takes the place of 1.4. This relies on the encoder
    // writing no space after the colon: if find came back empty-handed, replace would throw.
    text.replace(text.find("\"master\":1.4"), 12, "\"master\":9");
    DavurodSettings read = DavurodSettings::initFromPartialJSON(text);
    EXPECT_EQ(read.master, 1.5);
    EXPECT_EQ(read.fabric.scale, 1);
}

// Objects merge key by key and keep only the base's keys, so d and e vanish in the second case.
// Arrays are replaced whole. Integers and decimals count as one kind, booleans as another, and
// where the kinds differ the base value stays.
TEST(MergeJSONObjects, FollowsTheKindRules) {
    struct Case {
        const char* base;
        const char* overlay;
        const char* merged;
    };
    const Case cases[] = {
        {"[1]", "[2, 3]", "[2, 3]"},
        {R"({"a": 1, "b": {"c": true}})", R"({"b": {"c": false, "d": 1}, "e": 2})", R"({"a": 1, "b": {"c": false}})"},
        {R"("x")", R"("y")", R"("y")"},
        {"1", "2.5", "2.5"},
        {"true", "false", "false"},
        {"true", "1", "true"},
        {"0.5", "false", "0.5"},
        {"null", "null", "null"},
        {"1", "null", "1"},
        {R"({"a": 1})", "[1]", R"({"a": 1})"},
        {"[1]", R"({"a": 1})", "[1]"},
        {R"("x")", "1", R"("x")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mergeJSONObjects(Json::parse(c.base), Json::parse(c.overlay)), Json::parse(c.merged))
            << c.base << " + " << c.overlay;
    }
    // The base's key order survives.
    Json merged = mergeJSONObjects(Json::parse(R"({"z": 1, "a": 2})"), Json::parse(R"({"a": 3, "z": 4})"));
    // Comparing the dumped text makes the order visible: z stays first although the overlay names
    // a first.
    EXPECT_EQ(merged.dump(), R"({"z":4,"a":3})");
}

}  // namespace
}  // namespace zr::settings
