/*
 * Derives the texts and symbols that stand for a preset from its id, name, note and settings.
 * Built-in presets go through a symbol table and the translation catalogue; user presets keep
 * their own words and get a letter taken from their name. The functions keep no state, and an
 * empty optional tells the caller there is nothing to show.
 */
#include "ui/presets/PresetDescription.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>

#include <array>
#include <utility>

#include "ui/presets/SettingsSummary.h"

namespace zr::ui::presets {
namespace {

// The descriptions and names the core keeps in Russian, for the catalogue.
[[maybe_unused]] constexpr std::array catalogueTexts = {
    QT_TRANSLATE_NOOP("zr::desktop", "Подбирает настройки под каждое фото"),
    QT_TRANSLATE_NOOP("zr::desktop", "Золотая середина на каждый день"),
    QT_TRANSLATE_NOOP("zr::desktop", "Минимум вмешательства, для репортажа"),
    QT_TRANSLATE_NOOP("zr::desktop", "Безупречная кожа и яркий взгляд"),
    QT_TRANSLATE_NOOP("zr::desktop", "Фактура и характер, без блеска"),
    QT_TRANSLATE_NOOP("zr::desktop", "Нежная кожа и гладкое платье"),
    QT_TRANSLATE_NOOP("zr::desktop", "Чистый фон, объём и ровная одежда"),
    QT_TRANSLATE_NOOP("zr::desktop", "Глаза, зубы и фон остаются как есть"),
    QT_TRANSLATE_NOOP("zr::desktop", "Естественный"),
    QT_TRANSLATE_NOOP("zr::desktop", "Деликатный"),
    QT_TRANSLATE_NOOP("zr::desktop", "Бьюти"),
    QT_TRANSLATE_NOOP("zr::desktop", "Мужской"),
    QT_TRANSLATE_NOOP("zr::desktop", "Свадьба"),
    QT_TRANSLATE_NOOP("zr::desktop", "Студия"),
    QT_TRANSLATE_NOOP("zr::desktop", "Только кожа"),
};

}  // namespace

// The table is searched before isBuiltIn is looked at, so "auto" gets its wand even with the flag
// false. An id outside the table gets the sliders if built-in and nothing otherwise.
std::optional<QString> presetSymbol(std::string_view id, bool isBuiltIn) {
    static constexpr std::pair<std::string_view, const char*> symbols[] = {
        {"auto", "wand.and.stars"}, {"natural", "leaf"},  {"delicate", "wind"},    {"beauty", "sparkles"},
        {"men", "person"},          {"wedding", "heart"}, {"studio", "lightbulb"}, {"skin", "circle.grid.3x3"},
    };
    for (const auto& [key, symbol] : symbols) {
        if (key == id) return QString::fromLatin1(symbol);
    }
    if (isBuiltIn) return QStringLiteral("slider.horizontal.3");
    return std::nullopt;
}

std::optional<QString> presetSymbol(const settings::DavurodPreset& preset) {
    return presetSymbol(preset.id, preset.isBuiltIn);
}

// Takes the first character cluster that starts with a letter or digit: for "«Лето»" the quote is
// skipped and the result is "Л". An empty name skips the loop and gives none.
std::optional<QString> monogramOf(const QString& name) {
    // By user-perceived characters: a letter with its combining marks stays whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    qsizetype start = 0;
    while (start < name.size()) {
        finder.setPosition(start);
        qsizetype end = finder.toNextBoundary();
        // toNextBoundary returns -1 when there is no further boundary; using the end of the name
        // instead lets the loop finish.
        if (end < 0) end = name.size();
        // Read as UTF-32, so a letter stored as a surrogate pair is tested as one code point. Only
        // the first code point is tested, but the whole cluster is returned.
        const char32_t first = QStringView(name).mid(start, end - start).toUcs4().value(0);
        // Upper-casing can lengthen the text: "ß" becomes "SS".
        if (QChar::isLetterOrNumber(first)) return name.mid(start, end - start).toUpper();
        start = end;
    }
    return std::nullopt;
}

std::optional<QString> presetMonogram(const settings::DavurodPreset& preset) {
    if (preset.isBuiltIn) return std::nullopt;
    return monogramOf(QString::fromStdString(preset.name));
}

std::optional<QString> builtInDescription(std::string_view id) {
    const auto text = settings::DavurodPreset::builtInDescription(id);
    if (!text) return std::nullopt;
    // The context and the source text must match the catalogue entries above exactly; without a
    // match translate() returns the Russian source.
    return QCoreApplication::translate("zr::desktop", text->c_str());
}

// A built-in preset without a description gives an empty string and does not fall through to the
// settings summary, which is kept for user presets with a missing or empty note.
QString presetDetail(const settings::DavurodPreset& preset) {
    if (preset.isBuiltIn) return builtInDescription(preset.id).value_or(QString());
    if (preset.note && !preset.note->empty()) return QString::fromStdString(*preset.note);
    return summaryText(preset.settings);
}

QString presetDisplayName(const settings::DavurodPreset& preset) {
    // Returning before the lookup keeps a user preset named "Студия" as typed, although the
    // catalogue has an entry for that word.
    if (!preset.isBuiltIn) return QString::fromStdString(preset.name);
    return QCoreApplication::translate("zr::desktop", preset.name.c_str());
}

}  // namespace zr::ui::presets
