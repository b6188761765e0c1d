#include "platform/Json.h"

#include <gtest/gtest.h>

#include <string>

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

// Repeated keys keep their first place and take their last value, as nlohmann's own parser
// does; objects small and large (past the point where keys are indexed), nested too.
TEST(ParseJson, RepeatedKeysReadAsTheLibraryReadsThem) {
    const std::string large = distinctKeys(40);
    const std::string repeatedInLarge =
        large.substr(0, large.size() - 1) + R"(,"k3":"again","k39":[1],"k0":{"x":1,"x":2}})";
    for (const std::string& text :
         {std::string(R"({"a":1,"b":2,"a":3})"), std::string(R"({"a":{"b":1,"b":{"c":1,"c":2}},"a":{"d":1}})"),
          std::string(R"([{"x":1,"x":2},{"y":[{"z":1,"z":null}]}])"), repeatedInLarge,
          R"({"outer":)" + repeatedInLarge + R"(,"outer":)" + repeatedInLarge + "}"}) {
        EXPECT_EQ(parseJson(text), ordered_json::parse(text)) << text;
        EXPECT_EQ(parseJson(text).dump(), ordered_json::parse(text).dump()) << text;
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
