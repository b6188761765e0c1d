/*
 * Picks the largest unit that has fully passed, floors the amount and leaves the wording to ICU; a
 * failure there gives an empty string.
 */
#include "ui/editor/detail/RelativeAge.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>
#include <string>

namespace zr::ui::editor::detail {

QString relativeAge(double seconds, const QLocale& locale) {
    if (!std::isfinite(seconds)) return {};
    struct Unit {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    // From the largest down: the first unit of which at least one whole has passed.
    static constexpr Unit units[] = {{365 * 86400.0, UDAT_REL_UNIT_YEAR}, {30 * 86400.0, UDAT_REL_UNIT_MONTH},
                                     {7 * 86400.0, UDAT_REL_UNIT_WEEK},   {86400.0, UDAT_REL_UNIT_DAY},
                                     {3600.0, UDAT_REL_UNIT_HOUR},        {60.0, UDAT_REL_UNIT_MINUTE}};
    const double magnitude = std::fabs(seconds);
    // Stays in use below one minute: 45.8 seconds become 45.
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    double amount = std::floor(magnitude);
    for (const auto& u : units) {
        // A month is 30 days and a year 365, so 364 days miss the year and come out as 12 months.
        if (magnitude >= u.seconds) {
            unit = u.unit;
            amount = std::floor(magnitude / u.seconds);
            break;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    const std::string name = locale.name().toStdString();
    icu::RelativeDateTimeFormatter formatter(icu::Locale(name.c_str()), nullptr, UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) return {};
    icu::UnicodeString text;
    // ICU takes the past as negative: 7200 seconds ago goes in as -2 hours.
    formatter.formatNumeric(seconds >= 0 ? -amount : amount, unit, text, status);
    if (U_FAILURE(status)) return {};
    // Both sides hold UTF-16 units, so the buffer can be reread as QChar; QString copies it before
    // the local text is destroyed.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

}  // namespace zr::ui::editor::detail
