// The DOS date words and the ASCII dates of stored messages, valid and not.
#include "lib/fts_dates.h"

#include <gtest/gtest.h>

namespace {

// Packs a DOS date word: years since 1980 from bit 9 up, the month in bits 5 to 8, the day in the
// low five bits. Date(2025, 1, 2) is 45 * 512 + 32 + 2 = 23074. Nothing is range-checked, so month
// 13 or day 0 reaches the converter as written.
uint16_t Date(int y, int m, int d) {
  return static_cast<uint16_t>((y - 1980) << 9 | m << 5 | d);
}
// Seconds are stored halved, so an odd second is lost and the cases use even ones; a bare word of
// 30 means 60 seconds.
uint16_t Time(int h, int m, int s) {
  return static_cast<uint16_t>(h << 11 | m << 5 | s / 2);
}

TEST(FtsDatesTest, DosWords) {
  struct Case {
    uint16_t date, time;
    bool valid;
    uint32_t seconds;
  };
  // The 2106 pair straddles the limit: 06:28:14 is 2^32 - 2, and the next DOS step of two seconds
  // is 2^32, which no longer fits.
  const Case cases[] = {
      {Date(1980, 1, 1), Time(0, 0, 0), true, 315532800},
      {Date(2025, 1, 2), Time(3, 4, 6), true, 1735787046},
      {Date(2024, 2, 29), Time(23, 59, 58), true, 1709251198},
      {Date(2023, 2, 29), 0, false, 0},  // not a leap year
      {0, 0, false, 0},                  // unknown
      {Date(2025, 13, 1), 0, false, 0},
      {Date(2025, 0, 1), 0, false, 0},
      {Date(2025, 1, 0), 0, false, 0},
      {Date(2025, 4, 31), 0, false, 0},
      {Date(2025, 1, 1), Time(24, 0, 0), false, 0},
      {Date(2025, 1, 1), Time(0, 60, 0), false, 0},
      {Date(2025, 1, 1), 30, false, 0},  // 60 seconds
      {Date(2106, 2, 7), Time(6, 28, 14), true, 4294967294u},
      {Date(2106, 2, 7), Time(6, 28, 16), false, 0},  // past 32 bits
      {Date(2107, 12, 31), 0, false, 0},
  };
  for (const Case& c : cases) {
    uint32_t s = 7;
    EXPECT_EQ(DosDateTimeToSeconds(c.date, c.time, &s), c.valid) << c.date << " " << c.time;
    if (c.valid) {
      EXPECT_EQ(s, c.seconds);
    }
  }
}

TEST(FtsDatesTest, AsciiDates) {
  struct Case {
    const char* text;
    bool valid;
    uint32_t seconds;
  };
  // Two-digit years turn at 80: 80 is 1980 but 79 is 2079. A three-digit 100 counts from 1900,
  // giving 2000. Without a seconds field the time ends in :00, hence 1735787040 rather than
  // 1735787046.
  const Case cases[] = {
      {"02 Jan 25  03:04:06", true, 1735787046},
      {"Thu 02 Jan 25 03:04", true, 1735787040},
      {"2 jan 25 3:04:06", true, 1735787046},
      {"02 Jan 99  03:04:06", true, 915246246},
      {"02 Jan 80  00:00:00", true, 315619200},
      {"02 Jan 79  00:00:00", true, 3439843200u},  // 2079
      {"02 Jan 100 00:00:00", true, 946771200},    // 2000 written by software of its time
      {"02 Jan 2025 03:04:06", true, 1735787046},
      {"31 Feb 25  00:00:00", false, 0},
      {"02 Foo 25  00:00:00", false, 0},
      {"02 Jan 25", false, 0},
      {"02 Jan 25  25:00:00", false, 0},
      {"", false, 0},
      {"yesterday", false, 0},
  };
  for (const Case& c : cases) {
    uint32_t s = 7;
    EXPECT_EQ(ParseFtsDate(c.text, &s), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(s, c.seconds) << c.text;
    }
  }
}

}  // namespace
