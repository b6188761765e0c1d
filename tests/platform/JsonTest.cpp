#include "platform/Json.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zr::platform
