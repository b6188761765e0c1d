/*
 * Pins how a stored preference and the system's language list resolve to one interface language,
 * and that installing a language changes both the view texts and the application's formatted
 * texts. The installed language outlives a single test, so tests that read translated texts
 * install the one they need first, and the English fixture puts Russian back afterwards.
 */
#include <gtest/gtest.h>

#include "desktop/LocalizedText.h"
#include "ui/design/Accessibility.h"
#include "ui/design/InterfaceLanguage.h"

namespace zr::ui::design {
namespace {

// The system list is walked in order and unknown entries are skipped: de-DE, ru-RU, en-US gives
// Russian, since German has no interface here. A missing preference behaves like "system", and
// ru_RU with an underscore counts as Russian too.
TEST(InterfaceLanguageTest, ChosenLanguageWinsAndSystemTakesTheFirstKnownElseEnglish) {
    struct Row {
        std::optional<std::string> preferred;
        QStringList system;
        InterfaceLanguage expected;
    };
    const Row rows[] = {
        {"ru", {"en-US"}, InterfaceLanguage::russian},
        {"en", {"ru-RU"}, InterfaceLanguage::english},
        {"system", {"de-DE", "ru-RU", "en-US"}, InterfaceLanguage::russian},
        {"system", {"de-DE", "en-GB", "ru-RU"}, InterfaceLanguage::english},
        {"system", {"fr-FR"}, InterfaceLanguage::english},
        {std::nullopt, {"ru_RU"}, InterfaceLanguage::russian},
        {"klingon", {}, InterfaceLanguage::english},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.preferred.value_or("(none)"));
        EXPECT_EQ(resolvedLanguage(row.preferred, row.system), row.expected);
    }
}

class EnglishInstalled : public testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no English text is checked
    // against a language that did not load.
    void SetUp() override { ASSERT_TRUE(installTranslations(InterfaceLanguage::english)); }
    void TearDown() override { installTranslations(InterfaceLanguage::russian); }
};

TEST_F(EnglishInstalled, ViewTextsAndApplicationTextsFollowTheLanguage) {
    EXPECT_EQ(onOffText(true), QStringLiteral("on"));
    const QString added = desktop::localizedText("Добавлено фото: %lld", {3LL});
    // The format string is also the lookup key, so its Russian word must be gone, while the number
    // must have replaced the placeholder.
    EXPECT_FALSE(added.contains(QStringLiteral("Добавлено")));
    EXPECT_TRUE(added.contains(QLatin1Char('3')));
    EXPECT_FALSE(added.contains(QStringLiteral("%lld")));
}

TEST(InterfaceLanguageTest, RussianIsTheSourceText) {
    installTranslations(InterfaceLanguage::russian);
    EXPECT_EQ(onOffText(true), QStringLiteral("включено"));
    EXPECT_EQ(desktop::localizedText("Добавлено фото: %lld", {3LL}), QStringLiteral("Добавлено фото: 3"));
}

}  // namespace
}  // namespace zr::ui::design
