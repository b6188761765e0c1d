#include <gtest/gtest.h>

#include "platform/DateText.h"
#include "platform/TextCompare.h"

namespace zr::platform {
namespace {

TEST(FoldForComparison, IgnoresCaseDiacriticsAndWidth) {
    const std::pair<const char*, const char*> same[] = {
        {"Café", "CAFE"},
        {"ｃａｆｅ", "cafe"},  // fullwidth
        {"Ёлка", "елка"},      // Cyrillic diaeresis
        {"Stra\xC3\x9F"
         "e",
         "STRASSE"},                // sharp s folds to ss
        {"e\xCC\x81", "\xC3\xA9"},  // decomposed and composed é
        {"Portrait 2", "portrait 2"},
        {"\xEF\xBD\xB6\xEF\xBE\x9E", "\xE3\x82\xAC"},  // halfwidth katakana with its voicing mark
        {"\xC4\xB0stanbul", "ISTANBUL"},               // dotted capital I folds with a combining dot
    };
    for (auto [a, b] : same) EXPECT_EQ(foldForComparison(a), foldForComparison(b)) << a << " / " << b;
    // Only width differences fold: other compatibility forms and invisible characters stay.
    const std::pair<const char*, const char*> different[] = {
        {"Look \xC2\xB2", "Look 2"},  // superscript two
        {"\xE2\x85\xA1", "II"},       // roman numeral two
        {"A\xE2\x80\x8B"
         "B",
         "AB"},  // zero width space
        {"Portrait 2", "Portrait 3"},
    };
    for (auto [a, b] : different) EXPECT_NE(foldForComparison(a), foldForComparison(b)) << a << " / " << b;
    EXPECT_NE(foldForComparison("Look"), foldForComparison("Look "));
}

TEST(LocalizedStandardCompare, OrdersDigitRunsByValue) {
    EXPECT_LT(localizedStandardCompare("Look 2", "Look 10"), 0);
    EXPECT_GT(localizedStandardCompare("Look 10", "Look 2"), 0);
    EXPECT_LT(localizedStandardCompare("apple", "Banana"), 0);
    EXPECT_EQ(localizedStandardCompare("Same", "Same"), 0);
}

TEST(ISO8601, FormatsToTheSecondAndParsesCommonForms) {
    using namespace std::chrono;
    SystemTime time = sys_days(2024y / May / 1) + 9h + 30min + 15s + 700ms;
    EXPECT_EQ(formatISO8601(time), "2024-05-01T09:30:15Z");
    SystemTime whole = floor<seconds>(time);
    const std::pair<const char*, SystemTime> valid[] = {
        {"2024-05-01T09:30:15Z", whole},      {"2024-05-01t09:30:15z", whole},     {"2024-05-01T09:30:15.7Z", time},
        {"2024-05-01T11:30:15+02:00", whole}, {"2024-05-01T04:30:15-0500", whole}, {"2024-05-01T10:30:15+01", whole},
    };
    for (auto [text, expected] : valid) EXPECT_EQ(parseISO8601(text), expected) << text;
    for (const char* text :
         {"", "yesterday", "2024-05-01", "2024-05-01T09:30:15", "2024-02-30T00:00:00Z", "2024-05-01T24:00:00Z",
          "2024-05-01T09:30:15Zjunk", "2024-05-01 09:30:15Z", "2024-05-01T09:30:15.Z", "+2024-05-01T09:30:15Z",
          // valid text, but beyond what the clock holds
          "9999-12-31T23:59:59Z", "0001-01-01T00:00:00Z", "2262-04-12T00:00:00Z"}) {
        EXPECT_FALSE(parseISO8601(text)) << text;
    }
}

}  // namespace
}  // namespace zr::platform
