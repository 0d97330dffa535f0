/*
 * Pins how instants become RFC 3339 stamps and how such stamps are read back. Formatting converts
 * to UTC, drops fractions of a second and falls back to the 1970 epoch stamp when the year leaves
 * 0000 to 9999. Parsing applies offsets and fractions and returns no value for the malformed or
 * out-of-range forms listed. The at() helper builds the instants for both directions.
 */
#include "util/time.hpp"

#include <gtest/gtest.h>

namespace veltro {
namespace {

using namespace std::chrono;

// Adds the time of day to the date as durations without a range check, so hour 24 would land on
// the next day. Whole seconds reach years such as 10000 that UtcTime cannot hold.
sys_seconds at(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
  return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

TEST(FormatRfc3339, UtcInstants) {
  struct Case {
    UtcTime t;
    std::string_view text;
  };
  const Case cases[] = {
      {at(2026, 3, 1, 12, 34, 56) + 999ms, "2026-03-01T12:34:56Z"},  // cut, not rounded
      {at(2026, 3, 1, 12, 34, 56) + 999'999'999ns, "2026-03-01T12:34:56Z"},
      {UtcTime{}, "1970-01-01T00:00:00Z"},
      {UtcTime{} - 500ms, "1969-12-31T23:59:59Z"},  // before 1970 the cut goes back in time
      {at(2000, 2, 29, 23, 59, 59), "2000-02-29T23:59:59Z"},
      {at(1700, 1, 2, 3, 4, 5), "1700-01-02T03:04:05Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_rfc3339(c.t), c.text) << c.text;
  // Every field padded, the year too.
  EXPECT_EQ(format_ms_rfc3339(at(42, 1, 2, 3, 4, 5).time_since_epoch().count() * 1000), "0042-01-02T03:04:05Z");
}

TEST(FormatRfc3339, WallClockWithOffsetIsConvertedToUtc) {
  struct Case {
    sys_seconds wall;
    minutes offset;
    std::string_view text;
  };
  // The offset is subtracted from the wall clock: 00:30 at +60 minutes is 23:30 the day before.
  // The last two rows would overflow 64-bit arithmetic, one when 3600 seconds are subtracted, the
  // other when the minutes become seconds, and must end in the epoch stamp as well.
  const Case cases[] = {
      {at(2026, 3, 1, 0, 30), 60min, "2026-02-28T23:30:00Z"},
      {at(2026, 3, 1, 23, 0), -90min, "2026-03-02T00:30:00Z"},
      {at(2026, 3, 1, 12), 0min, "2026-03-01T12:00:00Z"},
      {at(9999, 12, 31, 23, 59, 59), 0min, "9999-12-31T23:59:59Z"},
      {at(0, 1, 1), 0min, "0000-01-01T00:00:00Z"},
      {at(10000, 1, 1), 0min, "1970-01-01T00:00:00Z"},
      {at(10000, 1, 1, 0, 30), 60min, "9999-12-31T23:30:00Z"},  // in range once converted
      {at(0, 1, 1, 0, 30), 60min, "1970-01-01T00:00:00Z"},      // year -1 once converted
      {at(-5, 6, 1), 0min, "1970-01-01T00:00:00Z"},
      {sys_seconds{seconds{std::numeric_limits<std::int64_t>::min() + 10}}, 60min, "1970-01-01T00:00:00Z"},
      {at(2026, 1, 1), minutes{std::numeric_limits<std::int64_t>::max() / 2}, "1970-01-01T00:00:00Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_rfc3339(c.wall, c.offset), c.text) << c.text;
}

TEST(ExpiresAt, SixHundredSecondsLaterAcrossMidnight) {
  EXPECT_EQ(expires_at_rfc3339(at(2026, 12, 31, 23, 59, 30)), "2027-01-01T00:09:30Z");
  // Adding 600 seconds to the largest instant would overflow, so the fallback stamp is expected.
  EXPECT_EQ(expires_at_rfc3339(UtcTime::max()), "1970-01-01T00:00:00Z");
}

TEST(NowRfc3339, HasTheStampShapeAndReadsBack) {
  const std::string now = now_rfc3339();
  // Ten characters of date, the T, eight of time and the Z make 20; the assertion guards the
  // indexing below.
  ASSERT_EQ(now.size(), 20u);
  EXPECT_EQ(now[10], 'T');
  EXPECT_EQ(now.back(), 'Z');
  EXPECT_TRUE(parse_rfc3339(now).has_value());
  EXPECT_TRUE(parse_rfc3339(expires_at_rfc3339()).has_value());
  EXPECT_GT(unix_seconds_now(), 1'700'000'000);
}

TEST(ParseRfc3339, AcceptedForms) {
  struct Case {
    std::string_view text;
    UtcTime instant;
  };
  // An offset of -05:30 is added back, so 12:00 becomes 17:30. Digits past the ninth are cut:
  // .1234567899 gives 123456789 ns. Second 60 maps to the last nanosecond of second 59, which
  // keeps the instant in the same day.
  const Case cases[] = {
      {"2026-03-01T12:34:56Z", at(2026, 3, 1, 12, 34, 56)},
      {"2026-03-01t12:34:56z", at(2026, 3, 1, 12, 34, 56)},
      {"2026-03-01 12:34:56Z", at(2026, 3, 1, 12, 34, 56)},
      {"2026-03-01T00:30:00+01:00", at(2026, 2, 28, 23, 30)},
      {"2026-02-28T23:30:00-00:00", at(2026, 2, 28, 23, 30)},
      {"2026-03-01T12:00:00-05:30", at(2026, 3, 1, 17, 30)},
      {"2026-03-01T12:34:56.5Z", at(2026, 3, 1, 12, 34, 56) + 500ms},
      {"2026-03-01T12:34:56.1234567899Z", at(2026, 3, 1, 12, 34, 56) + 123'456'789ns},
      {"2016-12-31T23:59:60Z", at(2016, 12, 31, 23, 59, 59) + 999'999'999ns},
      {"1970-01-01T00:00:00Z", UtcTime{}},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_rfc3339(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(*parsed, c.instant) << c.text;
  }
}

TEST(ParseRfc3339, InstantsCompareAcrossOffsets) {
  const auto earlier = parse_rfc3339("2026-03-01T10:00:00+02:00");  // 08:00 UTC
  const auto later = parse_rfc3339("2026-03-01T09:00:00Z");
  ASSERT_TRUE(earlier && later);
  // As plain text the first stamp sorts after the second, so this holds only if offsets are
  // applied.
  EXPECT_LT(*earlier, *later);
}

TEST(ParseRfc3339, RejectedForms) {
  // Second 61 is refused though 60 is accepted above. The last row is well formed, but must be
  // refused instead of wrapping to another instant.
  const std::string_view cases[] = {
      "",
      "2026-03-01",
      "2026-03-01T12:34:56",       // no zone
      "2026-03-01T12:34:56+0100",  // offset without colon
      "2026-03-01T12:34:56+24:00",
      "2026-03-01T12:34:56.Z",  // empty fraction
      "2026-03-01T12:34:56Z ",  // trailing text
      "2026-3-01T12:34:56Z",
      "2026-02-30T12:34:56Z",
      "2026-13-01T12:34:56Z",
      "2026-03-01T24:00:00Z",
      "2026-03-01T12:60:00Z",
      "2026-03-01T12:34:61Z",
      "2026-03-01X12:34:56Z",
      "+2026-03-01T12:34:56Z",
      "9999-12-31T23:59:59Z",  // outside what UtcTime holds
  };
  for (std::string_view text : cases) EXPECT_FALSE(parse_rfc3339(text).has_value()) << text;
}

}  // namespace
}  // namespace veltro
