#include "host/files/SessionIdentifier.h"

#include <gtest/gtest.h>

namespace zr::host {
namespace {

std::string repeat(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

TEST(SessionIdentifier, LettersNumbersAndHyphensOfAnyScriptUpTo64Characters) {
    struct Case {
        std::string id;
        bool valid;
    };
    const Case cases[] = {
        {"5F0C2B1E-8D4A-4C7B-9E21-3A6F0D9B7C55", true},
        {repeat("A", 64), true},
        {repeat("A", 65), false},
        {"Сессия-42", true},
        {repeat("ж", 64), true},  // 128 bytes: the limit counts characters
        {repeat("ж", 65), false},
        {"e\u0301te", true},  // a letter with a combining accent is one character
        {"٣٤", true},         // Arabic-Indic digits
        {"", false},
        {"a_b", false},
        {"a.b", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"/", false},
        {"a b", false},
        {"-", true},
        {"-\u0301", false},  // a hyphen with a mark is not a hyphen
        {std::string("a\0b", 3), false},
        {"\xff\xfe", false},  // not UTF-8
        {"\u0D4E/x", false},  // a prefix letter would swallow the slash into its character
        {"\u0D4E.", false},
        {"a\u00A0b", false},  // no-break space
    };
    for (const Case& c : cases) EXPECT_EQ(isValidSessionID(c.id), c.valid) << c.id;
}

}  // namespace
}  // namespace zr::host
