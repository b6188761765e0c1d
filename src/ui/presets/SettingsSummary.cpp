#include "ui/presets/SettingsSummary.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <cmath>
#include <memory>

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include "ui/tools/ToolFacts.h"

namespace zr::ui::presets {
namespace {

constexpr const char* context = "zr::ui::presets::SettingsSummary";

QString word(const char* text) { return QCoreApplication::translate(context, text); }

// The first letter in capitals, the rest as it is.
QString capitalised(const QString& text) {
    if (text.isEmpty()) return text;
    const int first = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return text.left(first).toUpper() + text.mid(first);
}

}  // namespace

QString localePercentText(double fraction) {
    // Made once per language; the summary is drawn for every user preset of a long list.
    static thread_local QString formatterLocale;
    static thread_local std::unique_ptr<icu::NumberFormat> formatter;
    const QString name = QLocale().bcp47Name();
    if (!formatter || name != formatterLocale) {
        UErrorCode status = U_ZERO_ERROR;
        formatter.reset(icu::NumberFormat::createPercentInstance(icu::Locale(name.toStdString().c_str()), status));
        if (U_FAILURE(status)) formatter.reset();
        formatterLocale = name;
    }
    if (!formatter) return QString::number(std::lround(fraction * 100)) + QLatin1Char('%');
    formatter->setMaximumFractionDigits(0);
    icu::UnicodeString text;
    formatter->format(fraction, text);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString summaryText(const settings::DavurodSettings& s) {
    // The words of the tools switched on, each once, in the order of the tools; the powder
    // belongs to the skin's tools and shares their word.
    QStringList words;
    for (const tools::ToolFacts& row : tools::toolFactsTable()) {
        const bool on = settings::DavurodSettings::withToolRecord(row.tool, [&](auto record) {
            return (s.*record).enabled;
        }) || (s.powder.enabled && row.section == tools::ToolSection::skin);
        const QString name = tools::summaryWord(row.tool);
        if (on && !words.contains(name)) words << name;
    }
    // A master that is not a number counts as off, like one of zero.
    if (words.isEmpty() || !(s.master > 0.001))
        return word(QT_TRANSLATE_NOOP("zr::ui::presets::SettingsSummary", "Все инструменты выключены"));
    const QString named = capitalised(words.join(QStringLiteral(", ")));
    if (std::abs(s.master - 1) <= 0.004) return named;
    return named + QStringLiteral(" · ") +
           QCoreApplication::translate("zr::ui::presets::SettingsSummary", "сила %1").arg(localePercentText(s.master));
}

}  // namespace zr::ui::presets
