#pragma once
// ISO 8601 date-and-time texts.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zr::platform {

using SystemTime = std::chrono::system_clock::time_point;

// UTC to the second with the zone letter Z, e.g. 2024-05-01T09:30:00Z (fractions dropped).
std::string formatISO8601(SystemTime time);

// Reads YYYY-MM-DDTHH:MM:SS with optional fractional seconds and a zone of Z, +HH:MM, +HHMM
// or +HH ('t' and 'z' in either case). Nothing for any other text or an impossible date.
std::optional<SystemTime> parseISO8601(std::string_view text);

}  // namespace zr::platform
