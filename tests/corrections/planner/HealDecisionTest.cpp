// Heal decisions: their JSON form, its lenient reading, and reversing a decision by spots.
#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

#include "corrections/planner/HealDecision.h"
#include "platform/Json.h"
#include "settings/SettingsDecodeError.h"

namespace zr::corrections {
namespace {

using Json = platform::ordered_json;
using settings::HealSpot;
using settings::SpotOrigin;

// Leaves risk, face and evidence unset, so tests that need them add them. The outcome is kept, so
// flipping an unmodified sample asks for a heal spot.
HealDecision sample() {
    HealDecision d;
    d.x = 0.25;
    d.y = 0.75;
    d.radius = 0.01;
    d.kind = HealDecision::Kind::pigment;
    d.outcome = HealDecision::Outcome::kept;
    d.confidence = 0.7f;
    d.zone = DecisionZone::cheek;
    return d;
}

TEST(HealDecisionJson, WritesSevenMembersInOrderAndReadsBack) {
    const HealDecision d = sample();
    const Json json = d.encode();
    // The text is compared whole, so member order counts, the float 0.7f must print as 0.7 rather
    // than its widened double digits, and unset optionals must leave no key behind.
    EXPECT_EQ(platform::writeJson(json),
              R"({"x":0.25,"y":0.75,"radius":0.01,"kind":"pigment","outcome":"kept","confidence":0.7,"zone":"cheek"})");
    EXPECT_EQ(HealDecision::initFromDecoder(json), d);
}

// Optional members have fixed places: risk goes between confidence and zone, while face and
// evidence follow zone. The protected_ enumerator carries an underscore because protected is a C++
// keyword, yet it is written as plain "protected".
TEST(HealDecisionJson, WritesOptionalMembersWhenPresent) {
    HealDecision d = sample();
    d.outcome = HealDecision::Outcome::protected_;
    d.risk = ReviewRisk::nearFeature;
    d.face = 2;
    d.evidence = DecisionEvidence{{DecisionEvidence::Cue::dark, DecisionEvidence::Cue::sharpEdge}};
    const Json json = d.encode();
    EXPECT_EQ(platform::writeJson(json),
              R"({"x":0.25,"y":0.75,"radius":0.01,"kind":"pigment","outcome":"protected","confidence":0.7,)"
              R"("risk":"nearFeature","zone":"cheek","face":2,"evidence":{"cues":["dark","sharpEdge"]}})");
    EXPECT_EQ(HealDecision::initFromDecoder(json), d);
}

// Absent optionals read as confidence 1, zone unknown and no risk, face or evidence.
TEST(HealDecisionJson, OptionalMembersFallBack) {
    const HealDecision d = HealDecision::initFromDecoder(
        platform::parseJson(R"({"x":0.1,"y":0.2,"radius":0.03,"kind":"mole","outcome":"kept"})"));
    EXPECT_EQ(d.kind, HealDecision::Kind::mole);
    EXPECT_EQ(d.outcome, HealDecision::Outcome::kept);
    EXPECT_EQ(d.confidence, 1.0f);
    EXPECT_FALSE(d.risk);
    EXPECT_EQ(d.zone, DecisionZone::unknown);
    EXPECT_FALSE(d.face);
    EXPECT_FALSE(d.evidence);

    // A wrong type or unknown name in an optional member falls back as if the member were absent,
    // without failing the decision. Within cues only the unknown entry is dropped: dark, sparkly,
    // round reads as dark, round.
    const HealDecision odd = HealDecision::initFromDecoder(platform::parseJson(
        R"({"x":0,"y":0,"radius":0,"kind":"blemish","outcome":"healed","confidence":"high","risk":"scary",)"
        R"("zone":"elbow","face":"first","evidence":{"cues":["dark","sparkly","round"]}})"));
    EXPECT_EQ(odd.confidence, 1.0f);
    EXPECT_FALSE(odd.risk);
    EXPECT_EQ(odd.zone, DecisionZone::unknown);
    EXPECT_FALSE(odd.face);
    ASSERT_TRUE(odd.evidence);
    EXPECT_EQ(odd.evidence->cues, (std::vector{DecisionEvidence::Cue::dark, DecisionEvidence::Cue::round}));

    // An evidence object without cues still counts as present, with an empty list, which differs
    // from having no evidence.
    const HealDecision noCues = HealDecision::initFromDecoder(
        platform::parseJson(R"({"x":0,"y":0,"radius":0,"kind":"blemish","outcome":"healed","evidence":{}})"));
    ASSERT_TRUE(noCues.evidence);
    EXPECT_TRUE(noCues.evidence->cues.empty());
}

// In order: x missing, x as a string, an unknown kind, an unknown outcome, outcome missing, and an
// array in place of the object. Each must throw, since these members have no fallback.
TEST(HealDecisionJson, RequiredMembersFailTheDecision) {
    const char* broken[] = {
        R"({"y":0,"radius":0,"kind":"mole","outcome":"kept"})",
        R"({"x":"0","y":0,"radius":0,"kind":"mole","outcome":"kept"})",
        R"({"x":0,"y":0,"radius":0,"kind":"wart","outcome":"kept"})",
        R"({"x":0,"y":0,"radius":0,"kind":"mole","outcome":"ignored"})",
        R"({"x":0,"y":0,"radius":0,"kind":"mole"})",
        R"([1,2])",
    };
    for (const char* text : broken) {
        EXPECT_THROW(HealDecision::initFromDecoder(platform::parseJson(text)), settings::SettingsDecodeError) << text;
    }
}

TEST(HealDecisionEquality, NaNIsNeverEqualAndOptionalsMustMatch) {
    HealDecision a = sample(), b = sample();
    EXPECT_TRUE(HealDecision::isEqual(a, b));
    // Face 0 is a real index and must not compare equal to no face.
    b.face = 0;
    EXPECT_FALSE(HealDecision::isEqual(a, b));
    b = a;
    b.evidence = DecisionEvidence{};
    EXPECT_FALSE(HealDecision::isEqual(a, b));
    a.x = b.x = std::nan("");
    // Clearing the evidence leaves NaN as the only reason the two can differ, even though both
    // hold the same value.
    b.evidence.reset();
    EXPECT_FALSE(HealDecision::isEqual(a, b));
}

TEST(HealDecisionHashing, EvidenceHashesCountAndCuesInOrder) {
    using Cue = DecisionEvidence::Cue;
    std::hash<DecisionEvidence> hash;
    EXPECT_EQ(hash({{Cue::dark, Cue::round}}), hash({{Cue::dark, Cue::round}}));
    EXPECT_NE(hash({{Cue::dark, Cue::round}}), hash({{Cue::round, Cue::dark}}));
    // A zone hashes as its text, so the result must match hashing the string "lip" directly.
    EXPECT_EQ(std::hash<DecisionZone>()(DecisionZone::lip), std::hash<std::string_view>()("lip"));
}

HealSpot spot(double x, double y, double radius, bool protect) { return {x, y, radius, protect, std::nullopt}; }

// Radii are fractions of the width. At 1000 px, 0.001 is 1 px, and 1.6 times that falls below the
// floor, giving 4 px or 0.004. At 0.01 the 10 px radius grows to 16 px, clear of the floor.
TEST(HealDecisionFlip, KeptDecisionGetsAHealSpotWithAFourPixelFloor) {
    HealDecision d = sample();  // kept, at (0.25, 0.75)
    d.radius = 0.001;
    auto spots = d.flipSpots({}, SpotOrigin::flip, 1000, 800);
    ASSERT_EQ(spots.size(), 1u);
    EXPECT_EQ(spots[0], (HealSpot{0.25, 0.75, 0.004, false, SpotOrigin::flip}));
    d.radius = 0.01;
    spots = d.flipSpots({}, SpotOrigin::flip, 1000, 800);
    EXPECT_DOUBLE_EQ(spots[0].radius, 0.016);
}

// The protect spot is twice the decision's radius and goes after the existing spots, which stay.
// The origin passed in is stored as given, here none.
TEST(HealDecisionFlip, HealedDecisionGetsAProtectSpot) {
    HealDecision d = sample();
    d.outcome = HealDecision::Outcome::healed;
    d.radius = 0.01;
    auto spots = d.flipSpots({spot(0.1, 0.1, 0.01, false)}, std::nullopt, 1000, 800);
    ASSERT_EQ(spots.size(), 2u);
    EXPECT_EQ(spots[1], (HealSpot{0.25, 0.75, 0.02, true, std::nullopt}));
}

// Flipping a manual heal takes spots away and adds none. Distances are in pixels, with y scaled by
// the height: the last spot is 0.022 × 800 = 17.6 px off and goes, though scaling by the width
// would make it 22 px and keep it. The protect spot stays even at the very centre.
TEST(HealDecisionFlip, HealedManualDecisionRemovesNearbyHealSpotsOnly) {
    HealDecision d = sample();
    d.kind = HealDecision::Kind::manual;
    d.outcome = HealDecision::Outcome::healed;
    d.radius = 0.01;  // 10 px on 1000 × 800: heal spots within 18 px go
    const std::vector<HealSpot> before{spot(0.25 + 0.017, 0.75, 0.01, false), spot(0.25, 0.75, 0.01, true),
                                       spot(0.25 + 0.019, 0.75, 0.01, false), spot(0.25, 0.75 - 0.022, 0.01, false)};
    auto after = d.flipSpots(before, SpotOrigin::flip, 1000, 800);
    EXPECT_EQ(after, (std::vector{before[1], before[2]}));
}

// The spots at 10.9 and 11.1 px straddle the 11 px reach, so only the nearer goes. The heal spot
// at the centre stays, and no new spot is added.
TEST(HealDecisionFlip, ProtectedDecisionRemovesNearbyProtectSpotsOnly) {
    HealDecision d = sample();
    d.outcome = HealDecision::Outcome::protected_;
    d.radius = 0.0062;  // 6.2 px: protect spots within 6.2 / 0.62 + 1 = 11 px go
    const std::vector<HealSpot> before{spot(0.25, 0.75, 0.01, true), spot(0.25, 0.75, 0.01, false),
                                       spot(0.25 + 0.0109, 0.75, 0.01, true), spot(0.25 + 0.0111, 0.75, 0.01, true)};
    auto after = d.flipSpots(before, SpotOrigin::flip, 1000, 800);
    EXPECT_EQ(after, (std::vector{before[1], before[3]}));
}

// The sample would normally gain a heal spot, but pixel sizes cannot be turned into fractions of a
// zero width.
TEST(HealDecisionFlip, ZeroWidthReturnsTheListUnchanged) {
    const std::vector<HealSpot> before{spot(0.5, 0.5, 0.01, true)};
    EXPECT_EQ(sample().flipSpots(before, SpotOrigin::flip, 0, 800), before);
}

// The new heal spot makes 601, so the oldest is dropped from the front. Distinct x positions let
// the check tell before[1] from before[0].
TEST(HealDecisionFlip, KeepsTheNewest600Spots) {
    std::vector<HealSpot> before;
    for (int i = 0; i < 600; ++i) before.push_back(spot(i / 1000.0, 0, 0.01, true));
    auto after = sample().flipSpots(before, SpotOrigin::flip, 1000, 800);
    ASSERT_EQ(after.size(), 600u);
    EXPECT_EQ(after.front(), before[1]);
    EXPECT_FALSE(after.back().protect);
}

}  // namespace
}  // namespace zr::corrections
