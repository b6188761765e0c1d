/*
 * Checks Base64 both ways: round trips, fixed texts and refusals. The decoder is strict and
 * returns no value for malformed text.
 */
#include "platform/Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace zr::platform {
namespace {

TEST(Base64, RoundTripsEveryTailLength) {
    std::string bytes;
    // Lengths 0 to 259 cover every padding case. As 37 is odd, the first 256 appended bytes are
    // all different, so each byte value occurs.
    for (int i = 0; i < 260; ++i) {
        auto text = encodeBase64(bytes);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(decodeBase64(text), bytes) << i;
        bytes += static_cast<char>((i * 37 + 11) & 0xFF);
    }
}

TEST(Base64, KnownTexts) {
    struct Case {
        std::string bytes;
        const char* text;
    };
    // The row with a leading zero byte needs its explicit length; a plain literal would end there.
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {std::string("\x00\xFF\x10", 3), "AP8Q"},
        {"\xFB\xFF", "+/8="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodeBase64(c.bytes), c.text);
        EXPECT_EQ(decodeBase64(c.text), c.bytes) << c.text;
    }
}

TEST(Base64, ForeignTextIsNoData) {
    for (const char* text : {"abc", "a b=", "####", "AP8Q\n", " AP8Q", "AP8Q====", "====", "A===", "AB=C", "=AAA",
                             "Zg=\n", "Zm9v-_==", "Zg==Zg==", "Zm8"}) {
        EXPECT_FALSE(decodeBase64(text)) << text;
    }
}

}  // namespace
}  // namespace zr::platform
