#pragma once

// The one text form of every stored or sent time stamp: RFC 3339 in UTC with
// whole seconds, "YYYY-MM-DDTHH:MM:SSZ" (always 20 characters).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltro {

using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// Install and setup plans expire this long after they were made.
inline constexpr std::chrono::seconds kPlanLifetime{600};

// Stands for a time outside the years 0 to 9999.
inline constexpr std::string_view kRfc3339Fallback = "1970-01-01T00:00:00Z";

// Fractions of a second are cut off, never rounded.
std::string format_rfc3339(UtcTime t);

// Milliseconds since 1970 (floored to the second, so -1 ms lies in the second
// before the epoch); the fallback outside the years 0 to 9999.
std::string format_ms_rfc3339(std::int64_t ms);

// A wall-clock time read at `offset` east of UTC (+01:00 is 60 minutes); it
// is converted to the same instant in UTC first. Covers every year, so the
// fallback for years outside 0..9999 applies here too.
std::string format_rfc3339(std::chrono::sys_seconds local_wall_clock, std::chrono::minutes offset);

// The current time from the system's finest clock.
UtcTime utc_now();
std::string now_rfc3339();

// Now plus kPlanLifetime; the second form takes the current time from the caller.
std::string expires_at_rfc3339();
std::string expires_at_rfc3339(UtcTime now);

// Reads "YYYY-MM-DD" + 'T', 't' or ' ' + "HH:MM:SS" + optional fraction +
// 'Z', 'z' or "+hh:mm"/"-hh:mm", and returns the instant in UTC, so stamps
// written at different offsets compare by the moment they name. A leap second
// (":60") reads as the last nanosecond of its minute. Anything else, and
// instants outside what UtcTime holds (about 1678 to 2262), give none.
std::optional<UtcTime> parse_rfc3339(std::string_view text);

std::int64_t unix_seconds_now();

}  // namespace veltro
