// The calendar of a headless run starts at a local date and time written
// YYYY-MM-DDTHH:MM:SS (quillo --clock), so that a run reports the same dates
// whenever and wherever it runs in the same time zone.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillo {

// Where the calendar starts when the run names no start.
inline constexpr std::string_view defaultCalendarStart = "2000-01-01T00:00:00";

// Milliseconds since 1970-01-01 00:00:00 UTC of a local time written exactly
// YYYY-MM-DDTHH:MM:SS (a four-digit year, two digits for each other field); none
// for any other text or a date that does not exist, such as 02-30 or hour 24.
// A local time that a clock change skips is moved as the system moves it.
std::optional<int64_t> parseCalendarStart(std::string_view text);

}  // namespace quillo
