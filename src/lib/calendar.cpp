// Gregorian date <-> Julian day number (ACM Algorithm 199, months counted from March).
#include "lib/calendar.h"

#include <ctime>

// Converts between Gregorian dates, day numbers and seconds counted from 1970-01-01, and reads the
// local clock. Both conversions of seconds go through the day number, with that of 1970-01-01 as
// their origin. ClockNow feeds the fields from LocalDateTime into DateTimeToSeconds.
DayNumber DateToDayNumber(uint16_t year, uint16_t month, uint16_t day) {
  uint32_t y = year;
  uint32_t m = month;
  if (m <= 2) {
    y = static_cast<uint16_t>(y - 1);
    m = static_cast<uint16_t>(m + 12);
  }
  m = static_cast<uint16_t>(m - 3);
  uint32_t c = y / 100;
  uint32_t ya = y % 100;
  // Years start in March, so a leap day comes last; (153 * m + 2) / 5 is the days before month m,
  // 31 for April (m = 1).
  uint32_t r = ((146097u * c) >> 2) + ((1461u * ya) >> 2) + (153u * m + 2) / 5 + day + 1721119u;
  return static_cast<DayNumber>(r);
}

CalendarDate DayNumberToDate(DayNumber n) {
  // Wrapping 32-bit arithmetic as the original, done in unsigned to stay defined.
  int32_t j = static_cast<int32_t>(4u * (static_cast<uint32_t>(n) - 1721119u) - 1u);
  // j counts quarter days. For 1970-01-01 it is 2877875, so c = 19, y = 102035 and d = 69; m = 10
  // then carries into January of year 70.
  int32_t y = (j % 146097) | 3;
  int32_t c = j / 146097;
  int32_t d = y / 1461;
  int32_t t = 5 * (((y % 1461) + 4) >> 2) - 3;
  int32_t m = t / 153;
  int32_t day = ((t % 153) + 5) / 5;
  if (m >= 10) {
    d += 1;
    m -= 12;
  }
  return CalendarDate{static_cast<uint16_t>(100 * c + d), static_cast<uint16_t>(m + 3),
                      static_cast<uint16_t>(day)};
}

DateTimeRec SecondsToDateTime(UnixSeconds s) {
  int32_t days = s / 86400;
  CalendarDate date = DayNumberToDate(DateToDayNumber(1970, 1, 1) + days);
  int32_t r = s % 86400;
  DateTimeRec rec;
  rec.year = date.year;
  rec.month = date.month;
  rec.day = date.day;
  rec.hour = static_cast<uint16_t>(r / 3600);
  rec.minute = static_cast<uint16_t>((r % 3600) / 60);
  rec.second = static_cast<uint16_t>(r % 60);
  return rec;
}

UnixSeconds DateTimeToSeconds(const DateTimeRec& rec) {
  uint32_t days = static_cast<uint32_t>(DateToDayNumber(rec.year, rec.month, rec.day)) -
                  static_cast<uint32_t>(DateToDayNumber(1970, 1, 1));
  // Unsigned arithmetic wraps, so earlier dates come out negative: 1969-12-31 23:59:59 gives -1.
  uint32_t s = days * 86400u + rec.minute * 60u + rec.hour * 3600u + rec.second;
  return static_cast<UnixSeconds>(s);
}

DateTimeRec LocalDateTime(std::time_t t) {
  std::tm local{};
  DateTimeRec rec;
  // A failed conversion returns the record with every field zero, month and day included.
  if (localtime_r(&t, &local) == nullptr) return rec;
  rec.year = static_cast<uint16_t>(local.tm_year + 1900);
  rec.month = static_cast<uint16_t>(local.tm_mon + 1);
  rec.day = static_cast<uint16_t>(local.tm_mday);
  rec.hour = static_cast<uint16_t>(local.tm_hour);
  rec.minute = static_cast<uint16_t>(local.tm_min);
  rec.second = static_cast<uint16_t>(local.tm_sec);
  return rec;
}

UnixSeconds ClockNow() {
  return DateTimeToSeconds(LocalDateTime(std::time(nullptr)));
}
