// Placeholders of a text filled in order.
#include <gtest/gtest.h>

#include "desktop/LocalizedText.h"

namespace zr::desktop {
namespace {

TEST(LocalizedText, FillsPlaceholdersInOrder) {
    struct Case {
        const char* key;
        std::vector<TextArgument> arguments;
        const char* expected;
    };
    // An argument goes to the next %lld or %@ whatever its own type, a placeholder left without an
    // argument stays as written, and %% becomes one percent sign. Inserted text is not scanned
    // again: the "%lld" put in for %@ in the last row stays.
    const Case cases[] = {
        {"Готово", {}, "Готово"},
        {"Сохранено фото: %lld", {12LL}, "Сохранено фото: 12"},
        {"%@: %lld из %lld", {QString("Пакет"), 3LL, -4LL}, "Пакет: 3 из -4"},
        {"%@ и %@", {QString("один")}, "один и %@"},
        {"100%% и %lld%%", {5LL}, "100% и 5%"},
        {"%d %s %", {1LL}, "%d %s %"},
        {"%lld", {QString("текст")}, "текст"},
        {"%@", {QString("%lld")}, "%lld"},
    };
    for (const Case& c : cases) EXPECT_EQ(localizedText(c.key, c.arguments), QString::fromUtf8(c.expected)) << c.key;
}

}  // namespace
}  // namespace zr::desktop
