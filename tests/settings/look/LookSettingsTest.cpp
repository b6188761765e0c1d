/*
 * Covers one look's settings on their own: repair of bad values, the JSON form in both directions,
 * and equality with its matching hash. Reading forgives faults inside an object, while writing
 * refuses what JSON cannot express.
 */
#include "settings/look/LookSettings.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace zr::looks {
namespace {

using Json = platform::ordered_json;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(LookSettings, SanitizeRepairsEveryField) {
    // The capital C makes the id invalid, so it is emptied. -3, 5, 1.5 and -2 move to the bounds
    // 0, 2, 1 and -1, while NaN and infinity fall back to 1 and 0.
    LookSettings look{"builtin.Clean.1", " a\nb ", nan, -3, 5, 1.5, -2, inf, 0.3, 7};
    LookSettings clean = look.sanitize();
    EXPECT_EQ(clean, (LookSettings{"", "a b", 1, 0, 2, 1, -1, 0, 0.3, 7}));
    EXPECT_EQ(clean.sanitize(), clean);
    LookSettings negativeZero;
    negativeZero.grain = -0.0;
    EXPECT_FALSE(std::signbit(negativeZero.sanitize().grain));
    EXPECT_EQ((LookSettings{"user.0123456789abcdef", "", -inf, 1, 1, 0.7, 0, 0, 0.5, 1}).sanitize().amount, 1);
    EXPECT_EQ((LookSettings{"user.0123456789abcdef", "", 1, 1, 1, 0.7, 0, 0, 0.5, 1}).sanitize().id,
              "user.0123456789abcdef");
}

TEST(LookSettings, WritesTenKeysInOrderAndReadsLeniently) {
    Json json = LookSettings::defaults().toJson();
    EXPECT_EQ(
        platform::writeJson(json),
        R"({"id":"","name":"","amount":1,"color":1,"tone":1,"protect":0.7,"skinFilter":0,"grain":0,"grainSize":0.5,"model":1})");
    EXPECT_EQ(LookSettings::fromJson(json), LookSettings::defaults());

    // Fields are judged one by one: the string amount, null tone and numeric name take their
    // defaults, while id, protect and model are still read.
    LookSettings read = LookSettings::fromJson(Json::parse(R"({"id":"builtin.warm.2","amount":"strong","tone":null,
        "protect":0.2,"model":3,"name":7,"extra":true})"));
    EXPECT_EQ(read, (LookSettings{"builtin.warm.2", "", 1, 1, 1, 0.2, 0, 0, 0.5, 3}));
    EXPECT_EQ(LookSettings::fromJson(Json::parse(R"({"model": 2.5})")).model, 1);
    EXPECT_EQ(LookSettings::fromJson(Json::parse(R"({"model": "2"})")).model, 1);
    // Integers outside the 64-bit signed range are of the wrong kind, not wrapped around.
    EXPECT_EQ(LookSettings::fromJson(Json::parse(R"({"model": 18446744073709551615})")).model, 1);
    EXPECT_EQ(LookSettings::fromJson(Json::parse(R"({"model": 9223372036854775808})")).model, 1);
    EXPECT_EQ(LookSettings::fromJson(Json::parse(R"({"model": 9223372036854775807})")).model, INT64_MAX);
    EXPECT_EQ(LookSettings::fromJson(Json::parse(R"({"model": -9223372036854775808})")).model, INT64_MIN);
    // Leniency ends at the top level: a value that is not an object throws.
    EXPECT_ANY_THROW(LookSettings::fromJson(Json::array()));
    EXPECT_ANY_THROW(LookSettings::fromJson(Json(nullptr)));

    LookSettings bad;
    // JSON has no NaN, so writing throws; such a value needs sanitize first.
    bad.color = nan;
    EXPECT_THROW(bad.toJson(), platform::JsonWriteError);
}

TEST(LookSettings, EqualityIsNumeric) {
    LookSettings a, b;
    a.skinFilter = 0.0;
    b.skinFilter = -0.0;
    EXPECT_EQ(a, b);
    // Equal values must hash alike, although 0.0 and -0.0 differ in their bits.
    EXPECT_EQ(std::hash<LookSettings>()(a), std::hash<LookSettings>()(b));
    b.name = "other";
    EXPECT_NE(std::hash<LookSettings>()(a), std::hash<LookSettings>()(b));
    a.amount = nan;
    EXPECT_FALSE(a == a);
}

}  // namespace
}  // namespace zr::looks
