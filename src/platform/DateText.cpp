/*
 * Converts clock times to ISO 8601 text and back. formatISO8601 writes UTC in whole seconds;
 * parseISO8601 also takes a fraction and a numeric zone, and returns nothing unless the whole text
 * fits. It checks the fixed-width part by position, then moves an index through the fraction and
 * zone.
 */
#include "platform/DateText.h"

#include <cstdio>

namespace zr::platform {
namespace {

using namespace std::chrono;

// Reads exactly count digits and checks the length itself, so callers may pass a position beyond
// the end. On failure value may hold a partial number.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

}  // namespace

std::string formatISO8601(SystemTime time) {
    // floor rounds towards the past, also before 1970: half a second before the epoch becomes
    // 23:59:59 of the day before, where truncation would give 00:00:00.
    auto seconds = floor<std::chrono::seconds>(time);
    auto day = floor<days>(seconds);
    year_month_day date{day};
    hh_mm_ss clock{seconds - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

std::optional<SystemTime> parseISO8601(std::string_view text) {
    int y, mo, d, h, mi, s;
    // The length test precedes the separator checks, which index up to position 16 directly.
    if (!digits(text, 0, 4, y) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, mo) || text[7] != '-' ||
        !digits(text, 8, 2, d) || (text[10] != 'T' && text[10] != 't') || !digits(text, 11, 2, h) || text[13] != ':' ||
        !digits(text, 14, 2, mi) || text[16] != ':' || !digits(text, 17, 2, s)) {
        return std::nullopt;
    }
    year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // ok() refuses days such as 30 February. A leap second written as 60 is refused as well.
    if (!date.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;

    std::size_t at = 19;
    nanoseconds fraction{0};
    if (at < text.size() && text[at] == '.') {
        ++at;
        std::size_t start = at;
        // Starts at a tenth of a second in nanoseconds: ".25" adds 200000000 and 50000000. After
        // nine digits it is 0, so further digits are accepted but add nothing.
        long long scale = 100000000;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            fraction += nanoseconds((text[at] - '0') * scale);
            scale /= 10;
            ++at;
        }
        if (at == start) return std::nullopt;
    }
    if (at >= text.size()) return std::nullopt;  // a zone is required
    minutes offset{0};
    if (text[at] == 'Z' || text[at] == 'z') {
        ++at;
    } else if (text[at] == '+' || text[at] == '-') {
        int sign = text[at] == '-' ? -1 : 1;
        int oh = 0, om = 0;
        if (!digits(text, at + 1, 2, oh)) return std::nullopt;
        at += 3;
        // Zone minutes are optional, with or without a colon: "+02", "+0230" and "+02:30" all
        // pass.
        if (at < text.size()) {
            if (text[at] == ':') ++at;
            if (!digits(text, at, 2, om)) return std::nullopt;
            at += 2;
        }
        if (oh > 23 || om > 59) return std::nullopt;
        // The sign covers the minutes too: "-03:30" is -210 minutes.
        offset = sign * (hours(oh) + minutes(om));
    } else {
        return std::nullopt;
    }
    if (at != text.size()) return std::nullopt;
    // Subtracting the offset gives UTC: 12:00 at +02:00 is 10:00.
    auto utc = sys_days(date) + hours(h) + minutes(mi) + seconds(s) - offset;
    // Years such as 0001 or 9999 are valid text but lie outside what the clock can hold.
    constexpr auto earliest = ceil<std::chrono::seconds>(SystemTime::min().time_since_epoch()) + std::chrono::seconds(1);
    constexpr auto latest = floor<std::chrono::seconds>(SystemTime::max().time_since_epoch()) - std::chrono::seconds(1);
    // Compared in whole seconds, before the conversion to the clock's own unit, where a distant
    // year could overflow. The one-second margin leaves room for the fraction added below.
    if (utc.time_since_epoch() < earliest || utc.time_since_epoch() > latest) return std::nullopt;
    return time_point_cast<system_clock::duration>(utc) + duration_cast<system_clock::duration>(fraction);
}

}  // namespace zr::platform
