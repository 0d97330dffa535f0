/*
 * Converts between instants and their RFC 3339 text, with std::chrono doing the calendar work. The
 * formatters reduce their input to whole seconds since 1970 and pass it to format_utc_seconds,
 * which checks the year range and writes the digits; an overflow on the way there gives the same
 * fallback text. The parser reads the syntax first, then checks the date and clock values, and
 * last converts to nanoseconds with overflow checks.
 */
#include "util/time.hpp"

#include <limits>


namespace veltro {

namespace {

using namespace std::chrono;

constexpr std::int64_t kSecondsPerDay = 86400;

constexpr std::int64_t day_seconds(year_month_day date) {
  return static_cast<std::int64_t>(sys_days{date}.time_since_epoch().count()) * kSecondsPerDay;
}

constexpr std::int64_t kFirstSecond = day_seconds(year{0} / January / 1);    // 0000-01-01T00:00:00Z
constexpr std::int64_t kEndSecond = day_seconds(year{10000} / January / 1);  // 10000-01-01T00:00:00Z

// Rounds towards negative infinity, where plain division truncates towards zero; without this,
// times before 1970 would land on the wrong day or second.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

std::string format_utc_seconds(std::int64_t secs) {
  if (secs < kFirstSecond || secs >= kEndSecond) return std::string(kRfc3339Fallback);
  const std::int64_t day_number = floor_div(secs, kSecondsPerDay);
  // The floored day keeps this within 0 to 86399. For secs = -1 the day is -1 and the rest is
  // 86399, which prints as 1969-12-31T23:59:59Z.
  const std::int64_t of_day = secs - day_number * kSecondsPerDay;
  const year_month_day date{sys_days{days{day_number}}};
  // Written digit by digit: a library scan formats one of these per file.
  std::string text = "0000-00-00T00:00:00Z";
  // Writes digits from right to left, the last one just before index `end`, with leading zeros.
  // put(7, 3, 2) sets index 6 to 3 and index 5 to 0.
  const auto put = [&](std::size_t end, unsigned value, std::size_t digits) {
    for (std::size_t i = 0; i < digits; ++i, value /= 10) text[end - i - 1] = static_cast<char>('0' + value % 10);
  };
  put(4, static_cast<unsigned>(static_cast<int>(date.year())), 4);
  put(7, static_cast<unsigned>(date.month()), 2);
  put(10, static_cast<unsigned>(date.day()), 2);
  put(13, static_cast<unsigned>(of_day / 3600), 2);
  put(16, static_cast<unsigned>((of_day / 60) % 60), 2);
  put(19, static_cast<unsigned>(of_day % 60), 2);
  return text;
}

// Reads exactly `count` decimal digits at `pos`.
bool read_digits(std::string_view text, std::size_t& pos, std::size_t count, int& value) {
  if (pos + count > text.size()) return false;
  int result = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    result = result * 10 + (c - '0');
  }
  // Assigned only after every digit has passed, so a failed read leaves both value and pos
  // unchanged.
  value = result;
  pos += count;
  return true;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

std::string format_ms_rfc3339(std::int64_t ms) { return format_utc_seconds(floor_div(ms, 1000)); }

std::string format_rfc3339(UtcTime t) {
  // floor rather than a truncating cast: half a second before the epoch belongs to 23:59:59, not
  // to 00:00:00 of the next day.
  return format_utc_seconds(floor<seconds>(t).time_since_epoch().count());
}

std::string format_rfc3339(sys_seconds local_wall_clock, minutes offset) {
  std::int64_t offset_seconds = 0;
  std::int64_t utc = 0;
  // Clocks east of UTC run ahead, so the offset is subtracted: 12:00 at 60 minutes is 11:00 UTC.
  // Both steps are checked because signed overflow would be undefined.
  if (__builtin_mul_overflow(static_cast<std::int64_t>(offset.count()), std::int64_t{60}, &offset_seconds) ||
      __builtin_sub_overflow(static_cast<std::int64_t>(local_wall_clock.time_since_epoch().count()),
                             offset_seconds, &utc)) {
    return std::string(kRfc3339Fallback);
  }
  return format_utc_seconds(utc);
}

UtcTime utc_now() { return time_point_cast<nanoseconds>(system_clock::now()); }

std::string now_rfc3339() { return format_rfc3339(utc_now()); }

std::string expires_at_rfc3339() { return expires_at_rfc3339(utc_now()); }

std::string expires_at_rfc3339(UtcTime now) {
  // Near the end of UtcTime's range the sum would overflow; such a time has
  // no text form anyway.
  if (now > UtcTime::max() - kPlanLifetime) return std::string(kRfc3339Fallback);
  return format_rfc3339(now + kPlanLifetime);
}

std::optional<UtcTime> parse_rfc3339(std::string_view text) {
  std::size_t pos = 0;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!read_digits(text, pos, 4, y) || !expect(text, pos, '-') || !read_digits(text, pos, 2, mo) ||
      !expect(text, pos, '-') || !read_digits(text, pos, 2, d)) {
    return std::nullopt;
  }
  if (pos >= text.size() || (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' ')) return std::nullopt;
  ++pos;
  if (!read_digits(text, pos, 2, h) || !expect(text, pos, ':') || !read_digits(text, pos, 2, mi) ||
      !expect(text, pos, ':') || !read_digits(text, pos, 2, s)) {
    return std::nullopt;
  }

  std::int64_t nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    std::size_t digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits after the ninth are consumed but dropped. A shorter fraction is scaled up below:
      // ".5" reads as 5 and eight multiplications make it 500000000.
      if (digits < 9) nanos = nanos * 10 + (text[pos] - '0');
      ++digits;
      ++pos;
    }
    if (digits == 0) return std::nullopt;
    for (std::size_t i = digits; i < 9; ++i) nanos *= 10;
  }

  std::int64_t offset_seconds = 0;
  if (pos >= text.size()) return std::nullopt;
  const char zone = text[pos++];
  if (zone == '+' || zone == '-') {
    int oh = 0, om = 0;
    if (!read_digits(text, pos, 2, oh) || !expect(text, pos, ':') || !read_digits(text, pos, 2, om)) {
      return std::nullopt;
    }
    if (oh > 23 || om > 59) return std::nullopt;
    offset_seconds = (zone == '+' ? 1 : -1) * (oh * 3600 + om * 60);
  } else if (zone != 'Z' && zone != 'z') {
    return std::nullopt;
  }
  // Anything left after the zone makes the whole text invalid.
  if (pos != text.size()) return std::nullopt;

  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // date.ok() refuses dates such as 30 February, and has to come before day_seconds, whose result
  // for an invalid date would not be meaningful.
  if (!date.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;
  // Any fraction is overwritten too, so 23:59:60.2 and 23:59:60 give the same instant.
  if (s == 60) {
    s = 59;
    nanos = 999'999'999;
  }

  const std::int64_t secs = day_seconds(date) + h * 3600 + mi * 60 + s - offset_seconds;
  std::int64_t total = 0;
  // Four-digit years reach far beyond what 64-bit nanoseconds can count, so a well-formed stamp
  // such as one in year 9999 is refused here.
  if (__builtin_mul_overflow(secs, std::int64_t{1'000'000'000}, &total) ||
      __builtin_add_overflow(total, nanos, &total)) {
    return std::nullopt;
  }
  return UtcTime{nanoseconds{total}};
}

std::int64_t unix_seconds_now() {
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace veltro
