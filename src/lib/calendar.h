// Calendar arithmetic between dates and UnixSeconds, and the wall clock. There is no time
// zone anywhere: local wall-clock time is counted as if it were UTC.
#pragma once

#include <cstdint>
#include <ctime>

using UnixSeconds = int32_t;
using DayNumber = int32_t;

struct DateTimeRec {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
};

struct CalendarDate {
  uint16_t year;
  uint16_t month;
  uint16_t day;
};

DayNumber DateToDayNumber(uint16_t year, uint16_t month, uint16_t day);
CalendarDate DayNumberToDate(DayNumber n);
DateTimeRec SecondsToDateTime(UnixSeconds s);
UnixSeconds DateTimeToSeconds(const DateTimeRec& rec);
// The local wall clock, to the whole second.
UnixSeconds ClockNow();
// Local date and time of a POSIX time (seconds since 1970-01-01 00:00:00 UTC).
DateTimeRec LocalDateTime(std::time_t t);
