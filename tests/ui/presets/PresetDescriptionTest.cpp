/*
 * Checks the functions that turn a preset into what a card displays: its symbol, its monogram and
 * its line of detail. Each is called directly with small hand-made presets, without widgets or a
 * model. Whether a preset is built in decides most outcomes: built-in ones are looked up by id,
 * user ones are described by their name, note and settings.
 */
#include <gtest/gtest.h>

#include "ui/presets/PresetDescription.h"
#include "ui/presets/SettingsSummary.h"

namespace zr::ui::presets {
namespace {

// Settings stay as default-constructed, which is why the summary of the defaults can serve as the
// expected detail of a user preset below.
settings::DavurodPreset preset(std::string id, std::string name, bool builtIn,
                               std::optional<std::string> note = std::nullopt) {
    settings::DavurodPreset p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.isBuiltIn = builtIn;
    p.note = std::move(note);
    return p;
}

// The id is compared as it stands, with no trimming or case folding. "Natural" and "natural "
// therefore miss the table: a built-in preset falls back to the slider symbol, a user preset gets
// none.
TEST(PresetDescriptionTest, SymbolsMatchIdsExactly) {
    struct Case {
        std::string id;
        bool builtIn;
        std::optional<QString> symbol;
    };
    const Case cases[] = {
        {"auto", true, "wand.and.stars"},
        {"natural", true, "leaf"},
        {"delicate", true, "wind"},
        {"beauty", true, "sparkles"},
        {"men", true, "person"},
        {"wedding", true, "heart"},
        {"studio", true, "lightbulb"},
        {"skin", true, "circle.grid.3x3"},
        // A user preset that happens to carry a known id still gets the symbol.
        {"leaf-less", false, std::nullopt},
        {"Natural", true, "slider.horizontal.3"},
        {"natural ", true, "slider.horizontal.3"},
        {"unknown", true, "slider.horizontal.3"},
        {"natural ", false, std::nullopt},
        {"4C2D-UUID", false, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(presetSymbol(preset(c.id, "x", c.builtIn)), c.symbol) << c.id;
}

// Spaces, punctuation and emoji are skipped until a letter or number turns up, so "#2 studio"
// gives "2" and "----" gives nothing. The result is a string because one visible letter can take
// several characters.
TEST(PresetDescriptionTest, MonogramIsTheFirstLetterOrNumberUpperCased) {
    struct Case {
        QString name;
        std::optional<QString> monogram;
    };
    const Case cases[] = {
        {"портрет", "П"},
        {"  ёлка", "Ё"},
        {"#2 studio", "2"},
        {"«Свадьба»", "С"},
        {"----", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"straße", "S"},
        // Upper-casing may give more than one character.
        {QStringLiteral("ßig"), "SS"},
        // A letter with a combining mark stays whole.
        {QStringLiteral("e\u0301cole"), QStringLiteral("E\u0301")},
        {QStringLiteral("😀 smile"), "S"},
    };
    for (const auto& c : cases) EXPECT_EQ(monogramOf(c.name), c.monogram) << c.name.toStdString();
    // The name starts with a letter, yet a built-in preset gets no monogram.
    EXPECT_EQ(presetMonogram(preset("natural", "Естественный", true)), std::nullopt);
    EXPECT_EQ(presetMonogram(preset("u1", "мой", false)), QString("М"));
}

TEST(PresetDescriptionTest, DetailIsDescriptionNoteOrSummary) {
    // Computed, not spelled out, so the wording of the summary can change without touching this
    // test.
    const auto summary = summaryText(settings::DavurodSettings::defaults());
    EXPECT_EQ(presetDetail(preset("natural", "Естественный", true)), "Золотая середина на каждый день");
    // An unknown built-in id gives an empty line and does not fall back to the summary; that
    // fallback is for user presets.
    EXPECT_EQ(presetDetail(preset("unknown", "Новый", true)), "");
    EXPECT_EQ(presetDetail(preset("Natural", "Новый", true)), "");
    EXPECT_EQ(presetDetail(preset("u1", "Мой", false, "для кожи")), "для кожи");
    // A note of blanks counts as a note and is shown as it is. The summary steps in when the note
    // is empty or absent.
    EXPECT_EQ(presetDetail(preset("u1", "Мой", false, "   ")), "   ");
    EXPECT_EQ(presetDetail(preset("u1", "Мой", false, "")), summary);
    EXPECT_EQ(presetDetail(preset("u1", "Мой", false)), summary);
    // A user preset is described by its own settings, even with a built-in's id.
    EXPECT_EQ(presetDetail(preset("natural", "Мой", false)), summary);
}

}  // namespace
}  // namespace zr::ui::presets
