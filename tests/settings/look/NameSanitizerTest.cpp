#include "settings/look/NameSanitizer.h"

#include <string>

#include <gtest/gtest.h>

namespace zr::looks {
namespace {

TEST(SanitizeName, CleansLineBreaksWhitespaceAndLength) {
    const std::string eighty(80, 'x');
    // A thumbs-up with a skin-tone modifier is one user-perceived character of two code points.
    const std::string thumbs = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
    // e + combining acute accent: one character.
    const std::string eAcute = "e\xCC\x81";
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"  Warm\nLook  ", "Warm Look"},
        {"Warm\r\nLook", "Warm  Look"},
        {"a\rb\x0B"
         "c\x0C"
         "d",
         "a b c d"},
        {"a\xC2\x85"
         "b\xE2\x80\xA8"
         "c\xE2\x80\xA9"
         "d",
         "a b c d"},  // NEL, LINE and PARAGRAPH SEPARATOR
        {" \n\t \r\n ", ""},
        {"", ""},
        {"\xE3\x80\x80Wide\xE3\x80\x80", "Wide"},  // ideographic spaces are whitespace
        {std::string(100, 'a'), std::string(80, 'a')},
        {std::string(79, 'a') + thumbs + "tail", std::string(79, 'a') + thumbs},
        {std::string(79, 'a') + eAcute + "z", std::string(79, 'a') + eAcute},
        {std::string(79, 'a') + " b", std::string(79, 'a')},  // the cut leaves a space, trimmed again
        {"\n" + eighty + "y", eighty},                        // trimmed before the cut
        {"tab\tinside", "tab\tinside"},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitizeName(c.in), c.out) << c.in;
}

TEST(IsValidLookID, AcceptsOnlyTheTwoForms) {
    for (const char* id : {"builtin.clean.1", "builtin.mono.12", "builtin.a.999", "user.0123456789abcdef"}) {
        EXPECT_TRUE(isValidLookID(id)) << id;
    }
    for (const char* id : {"builtin.Clean.1", "builtin.clean.1234", "builtin.clean.", "builtin..1", "builtin.clean.1.2",
                           "user.0123456789ABCDEF", "user.0123456789abcde", "user.0123456789abcdef0", "",
                           ".builtin.clean.1", "builtin.cl3an.1", "builtin.clean.x", "user.0123456789abcdeg",
                           "User.0123456789abcdef", "builtin.cl\xC3\xA9.1"}) {
        EXPECT_FALSE(isValidLookID(id)) << id;
    }
}

}  // namespace
}  // namespace zr::looks
