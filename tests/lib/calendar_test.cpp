// Calendar arithmetic: leap years, round trips and the truncation rules of negative seconds.
#include "lib/calendar.h"

#include <gtest/gtest.h>

namespace {

// The century rule shows in the first two checks: 2000 is divisible by 400 and has a 29 February,
// while 1900 is not and goes straight from 28 February to 1 March.
TEST(CalendarTest, LeapYears) {
  EXPECT_EQ(DateToDayNumber(2000, 3, 1), DateToDayNumber(2000, 2, 29) + 1);
  EXPECT_EQ(DateToDayNumber(1900, 3, 1), DateToDayNumber(1900, 2, 28) + 1);
  EXPECT_EQ(DateToDayNumber(2024, 3, 1) - DateToDayNumber(2024, 2, 1), 29);
  EXPECT_EQ(DateToDayNumber(2023, 3, 1) - DateToDayNumber(2023, 2, 1), 28);
  EXPECT_EQ(DateToDayNumber(1970, 1, 1), 2440588);  // the astronomers' day number of 1970-01-01
}

TEST(CalendarTest, DayNumberRoundTripOverFourDigitYears) {
  // The years 100, 1900 and 2100 are centuries without a leap day, 400 and 2000 are centuries with
  // one. Day 28 is used as the late day because every month has it.
  for (int year : {1, 99, 100, 400, 1582, 1899, 1900, 1970, 1999, 2000, 2038, 2100, 9999}) {
    for (int month = 1; month <= 12; ++month) {
      for (int day : {1, 28}) {
        CalendarDate d = DayNumberToDate(DateToDayNumber(year, month, day));
        EXPECT_EQ(d.year, year);
        EXPECT_EQ(d.month, month);
        EXPECT_EQ(d.day, day);
      }
    }
  }
  // Consecutive day numbers are consecutive dates across a whole leap cycle.
  DayNumber start = DateToDayNumber(1996, 1, 1);
  // The range of 1464 days is slightly longer than the 1461 days of a leap cycle, so it runs from
  // 1996-01-01 through 2000-01-03 and crosses the next leap year's start.
  for (DayNumber n = start; n < start + 4 * 366; ++n) {
    CalendarDate d = DayNumberToDate(n);
    EXPECT_EQ(DateToDayNumber(d.year, d.month, d.day), n);
  }
}

TEST(CalendarTest, SecondsToDateTimeTable) {
  struct Case {
    UnixSeconds s;
    DateTimeRec rec;
  } cases[] = {
      {0, {1970, 1, 1, 0, 0, 0}},
      {86399, {1970, 1, 1, 23, 59, 59}},
      {86400 + 3600, {1970, 1, 2, 1, 0, 0}},
      {857545689, {1997, 3, 5, 7, 8, 9}},
      {-1, {1970, 1, 1, 0, 0, 65535}},  // truncation toward zero: no time before 1970
      {25 * 3600, {1970, 1, 2, 1, 0, 0}},
  };
  // For -1 the divisions by day, hour and minute truncate to 0, so the date stays at 1970-01-01
  // and the remainder -1 appears as 65535, its value modulo 65536.
  for (const Case& c : cases) {
    DateTimeRec r = SecondsToDateTime(c.s);
    EXPECT_EQ(r.year, c.rec.year) << c.s;
    EXPECT_EQ(r.month, c.rec.month) << c.s;
    EXPECT_EQ(r.day, c.rec.day) << c.s;
    EXPECT_EQ(r.hour, c.rec.hour) << c.s;
    EXPECT_EQ(r.minute, c.rec.minute) << c.s;
    EXPECT_EQ(r.second, c.rec.second) << c.s;
  }
}

TEST(CalendarTest, DateTimeToSecondsRoundTrip) {
  DateTimeRec last{1997, 12, 31, 23, 59, 59};
  DateTimeRec next{1998, 1, 1, 0, 0, 0};
  EXPECT_EQ(DateTimeToSeconds(last) + 1, DateTimeToSeconds(next));
  for (const DateTimeRec& rec : {last, next}) {
    DateTimeRec back = SecondsToDateTime(DateTimeToSeconds(rec));
    EXPECT_EQ(back.year, rec.year);
    EXPECT_EQ(back.month, rec.month);
    EXPECT_EQ(back.day, rec.day);
    EXPECT_EQ(back.hour, rec.hour);
    EXPECT_EQ(back.minute, rec.minute);
    EXPECT_EQ(back.second, rec.second);
  }
  // Only the sign is checked here, because SecondsToDateTime does not turn negative seconds back
  // into a date before 1970.
  EXPECT_LT(DateTimeToSeconds({1969, 12, 31, 0, 0, 0}), 0);
  // Month 13 is January of the next year; day 0 the last day of the month before.
  EXPECT_EQ(DateTimeToSeconds({1997, 13, 1, 0, 0, 0}), DateTimeToSeconds({1998, 1, 1, 0, 0, 0}));
  EXPECT_EQ(DateTimeToSeconds({1997, 3, 0, 0, 0, 0}), DateTimeToSeconds({1997, 2, 28, 0, 0, 0}));
}

// The result depends on the machine's clock, which must be set to 2024 or later.
TEST(CalendarTest, ClockNowIsTheLocalWallClock) {
  UnixSeconds now = ClockNow();
  DateTimeRec rec = SecondsToDateTime(now);
  EXPECT_GE(rec.year, 2024);
  EXPECT_LE(rec.hour, 23);
}

}  // namespace
