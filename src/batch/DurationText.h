#pragma once
// Durations as the interface language (the default QLocale) writes them in short units ("1 ч 30 мин",
// "2 мин 5 с"; "1 hr, 30 min").
#include <QString>

#include <optional>

namespace zr::batch {

enum class DurationUnits {
    minutes,         // whole minutes only
    hoursMinutes,    // hours and minutes
    minutesSeconds,  // minutes and seconds
};

// Truncated to the smallest unit; units that come out 0 are left out unless all do. None when
// the seconds are not a finite number at or above 0, or the formatter fails.
std::optional<QString> durationText(double seconds, DurationUnits units);

}  // namespace zr::batch
