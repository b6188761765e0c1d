#include "platform/Json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zr::platform {
namespace {

std::string nestedArrays(int depth) {
    auto n = static_cast<std::size_t>(depth);
    return std::string(n, '[') + std::string(n, ']');
}

TEST(ParseJson, ReadsLikeTheParserAndKeepsKeyOrder) {
    ordered_json value = parseJson(R"({"z": 1, "a": [true, null, "x", 2.5]})");
    EXPECT_EQ(value.dump(), R"({"z":1,"a":[true,null,"x",2.5]})");
    for (const char* text : {"", "not json", "{", "[1,]"})
        EXPECT_THROW(parseJson(text), nlohmann::json::parse_error) << text;
}

TEST(ParseJson, RefusesNestingDeeperThanTheLimit) {
    EXPECT_NO_THROW(parseJson(nestedArrays(maxJsonDepth)));
    EXPECT_THROW(parseJson(nestedArrays(maxJsonDepth + 1)), nlohmann::json::parse_error);
    EXPECT_THROW(parseJson(R"({"a": )" + nestedArrays(maxJsonDepth) + "}"), nlohmann::json::parse_error);
    // Deep enough that copying or writing the tree would overflow the stack.
    EXPECT_THROW(parseJson(nestedArrays(200'000)), nlohmann::json::parse_error);
}

// An object of n distinct keys "k0", "k1", … with the values 0, 1, …
std::string distinctKeys(int n) {
    std::string text = "{";
    for (int i = 0; i < n; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}";
}

// The same tree, down to the kind of every number.
void expectSameTree(const ordered_json& a, const ordered_json& b, const std::string& text) {
    ASSERT_EQ(a.type(), b.type()) << text;
    ASSERT_EQ(a.dump(), b.dump()) << text;
    if (a.is_object()) {
        auto i = a.begin(), j = b.begin();
        for (; i != a.end(); ++i, ++j) {
            ASSERT_EQ(i.key(), j.key()) << text;
            expectSameTree(*i, *j, text);
        }
    } else if (a.is_array()) {
        for (std::size_t k = 0; k < a.size(); ++k) expectSameTree(a[k], b[k], text);
    }
}

// Whatever the library reads, parseJson reads into the same tree, and what it refuses parseJson
// refuses with the same kind of error: numbers at the edges of their kinds, escapes and
// surrogates, UTF-8 edges, a byte order mark, and repeated keys (first place, last value) in
// objects small and large, nested too.
TEST(ParseJson, ReadsWhatTheLibraryReadsIntoTheSameTree) {
    const std::string large = distinctKeys(40);
    const std::string repeatedInLarge =
        large.substr(0, large.size() - 1) + R"(,"k3":"again","k39":[1],"k3":3,"k0":{"x":1,"x":2}})";
    const std::vector<std::string> texts = {
        R"({"a":1,"b":2,"a":3})",
        R"({"a":{"b":1,"b":{"c":1,"c":2}},"a":{"d":1}})",
        R"([{"x":1,"x":2},{"y":[{"z":1,"z":null}]}])",
        repeatedInLarge,
        R"({"outer":)" + repeatedInLarge + R"(,"outer":)" + repeatedInLarge + "}",
        " \t\r\n[ true , false , null , {} , [] , \"\" ] \n",
        "[0, -0, 1, -1, 9223372036854775807, -9223372036854775808, 9223372036854775808, 18446744073709551615]",
        "[18446744073709551616, -9223372036854775809, 1.5, -0.0, 1e3, 1E+3, 2.5e-3, 1e-400, "
        "123456789012345678901234567890]",
        "[1e400]",
        "[-1e400]",
        "[01]",
        "[1.]",
        "[.5]",
        "[-]",
        "[+1]",
        "[1e]",
        "[0x10]",
        "[1,]",
        "{\"a\":1,}",
        R"(["\"\\\/\b\f\n\r\t", "\u0041\u00e9\u20ac\ud83d\ude00", "\u0000"])",
        R"(["\ud83d"])",
        R"(["\ude00"])",
        R"(["\ud83d\u0041"])",
        R"(["\x"])",
        R"(["\u12"])",
        R"(["\u12G4"])",
        "[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"]",
        "[\"\xC0\x80\"]",
        "[\"\xED\xA0\x80\"]",
        "[\"\xF4\x90\x80\x80\"]",
        "[\"\xE2\x82\"]",
        "[\"\x80\"]",
        "[\"a\x01\"]",
        "[\"open",
        "\xEF\xBB\xBF{\"bom\":true}",
        "\xEF\xBB{}",
        "{} []",
        "nul",
        "tru",
        "[true false]",
        "{\"a\" 1}",
        "{1:2}",
        "// no\n{}",
        "",
        "   ",
        std::string("5\0\0x", 4),
        std::string("[\"a\0\"]", 6),
        std::string("\0", 1),
    };
    for (const std::string& text : texts) {
        std::optional<ordered_json> expected;
        std::string expectedError;
        try {
            expected = ordered_json::parse(text);
        } catch (const nlohmann::json::parse_error&) {
            expectedError = "parse";
        } catch (const nlohmann::json::out_of_range&) {
            expectedError = "range";
        }
        std::optional<ordered_json> read;
        std::string error;
        try {
            read = parseJson(text);
        } catch (const nlohmann::json::parse_error&) {
            error = "parse";
        } catch (const nlohmann::json::out_of_range&) {
            error = "range";
        }
        ASSERT_EQ(error, expectedError) << text;
        if (expected) expectSameTree(*read, *expected, text);
    }
}

// A large document of distinct keys (a big preset or defaults file) keeps every key in order,
// at the top and nested.
TEST(ParseJson, ReadsLargeObjectsWholeAndInOrder) {
    constexpr int n = 200'000;
    const std::string members = distinctKeys(n);
    const ordered_json value = parseJson(R"({"nested":)" + members + "," + members.substr(1));
    ASSERT_EQ(value.size(), std::size_t(n) + 1);
    const ordered_json& nested = value.at("nested");
    ASSERT_EQ(nested.size(), std::size_t(n));
    int expected = 0;
    for (const auto& [key, number] : nested.items()) {
        ASSERT_EQ(key, "k" + std::to_string(expected));
        ASSERT_EQ(number, expected);
        ++expected;
    }
    EXPECT_EQ(value.back(), n - 1);
    EXPECT_EQ(nlohmann::json::parse(members), nlohmann::json::parse(nested.dump()));
}

}  // namespace
}  // namespace zr::platform
