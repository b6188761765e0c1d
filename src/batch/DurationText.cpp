/*
 * Splits a number of seconds into whole amounts of one or two units, drops the zero amounts and
 * lets ICU join the rest into one short text. One ICU status runs through the calls and is checked
 * after each step that may fail; a failure ends in no text.
 */
#include "batch/DurationText.h"

#include <unicode/locid.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/unistr.h>

#include <QLocale>

#include <cmath>
#include <memory>
#include <vector>

namespace zr::batch {
namespace {

// The interface language sets the default locale before the first text is written; anything
// but English is the texts' own Russian, as an untranslated text would be.
icu::Locale interfaceLocale() { return icu::Locale(QLocale().language() == QLocale::English ? "en" : "ru"); }

}  // namespace

std::optional<QString> durationText(double seconds, DurationUnits units) {
    // The upper bound also keeps the cast below within the range of long long, outside which its
    // result would be undefined.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e12) return std::nullopt;
    const auto whole = static_cast<long long>(seconds);
    struct Part {
        long long amount;
        icu::MeasureUnit* (*unit)(UErrorCode&);
    };
    std::vector<Part> parts;
    switch (units) {
        case DurationUnits::minutes:
            parts = {{whole / 60, &icu::MeasureUnit::createMinute}};
            break;
        case DurationUnits::hoursMinutes:
            // 5400 seconds give 1 hour and, from the remaining 1800, 30 minutes.
            parts = {{whole / 3600, &icu::MeasureUnit::createHour},
                     {whole % 3600 / 60, &icu::MeasureUnit::createMinute}};
            break;
        case DurationUnits::minutesSeconds:
            parts = {{whole / 60, &icu::MeasureUnit::createMinute}, {whole % 60, &icu::MeasureUnit::createSecond}};
            break;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::vector<icu::Measure> measures;
    measures.reserve(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        // A zero stays only as the last unit with nothing kept before it: in hoursMinutes, 3600
        // seconds give the hour alone and 30 seconds give 0 minutes. So there is at least one
        // measure to format.
        if (parts[i].amount == 0 && !(last && measures.empty())) continue;
        icu::MeasureUnit* unit = parts[i].unit(status);
        if (U_FAILURE(status) || !unit) return std::nullopt;
        // The Measure adopts the unit, so it is not deleted here.
        measures.emplace_back(icu::Formattable(static_cast<int64_t>(parts[i].amount)), unit, status);
        if (U_FAILURE(status)) return std::nullopt;
    }
    icu::MeasureFormat format(interfaceLocale(), UMEASFMT_WIDTH_SHORT, status);
    if (U_FAILURE(status)) return std::nullopt;
    icu::UnicodeString text;
    icu::FieldPosition position;
    format.formatMeasures(measures.data(), static_cast<int32_t>(measures.size()), text, position, status);
    if (U_FAILURE(status)) return std::nullopt;
    std::string utf8;
    text.toUTF8String(utf8);
    return QString::fromStdString(utf8);
}

}  // namespace zr::batch
