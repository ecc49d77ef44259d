// DOS date words and the ASCII message dates, checked field by field before any is used.
#include "lib/fts_dates.h"

#include <cctype>

#include "lib/calendar.h"

namespace {

constexpr const char* kMonths[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                     "jul", "aug", "sep", "oct", "nov", "dec"};

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The seconds of a checked date and time; false past the 32-bit range of JAM's dates.
bool ToSeconds(int year, int month, int day, int hour, int minute, int second, uint32_t* out) {
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour > 23 || minute > 59 || second > 59) {
    return false;
  }
  const int64_t days = DateToDayNumber(static_cast<uint16_t>(year), static_cast<uint16_t>(month),
                                       static_cast<uint16_t>(day)) -
                       DateToDayNumber(1970, 1, 1);
  const int64_t s = days * 86400 + hour * 3600 + minute * 60 + second;
  if (s < 0 || s > static_cast<int64_t>(UINT32_MAX)) return false;
  *out = static_cast<uint32_t>(s);
  return true;
}

// A reader of the ASCII field: words of letters, numbers and the separators between them.
class DateWords {
 public:
  explicit DateWords(std::string_view text) : text_(text) {}
  void SkipBlanks() {
    while (at_ < text_.size() && text_[at_] == ' ') ++at_;
  }
  // A number of 1 to max_digits digits; -1 when there is none.
  int Number(int max_digits) {
    SkipBlanks();
    int value = 0, digits = 0;
    while (at_ < text_.size() && digits < max_digits &&
           std::isdigit(static_cast<unsigned char>(text_[at_]))) {
      value = value * 10 + (text_[at_++] - '0');
      ++digits;
    }
    return digits > 0 ? value : -1;
  }
  // The month of a three-letter name in any letter case (1 to 12); 0 when it is none.
  int Month() {
    SkipBlanks();
    if (text_.size() - at_ < 3) return 0;
    for (int m = 0; m < 12; ++m) {
      bool same = true;
      for (int k = 0; k < 3 && same; ++k) {
        same = std::tolower(static_cast<unsigned char>(text_[at_ + k])) == kMonths[m][k];
      }
      if (same) {
        at_ += 3;
        return m + 1;
      }
    }
    return 0;
  }
  bool Letters(int n) {
    SkipBlanks();
    if (text_.size() - at_ < static_cast<size_t>(n)) return false;
    for (int k = 0; k < n; ++k)
      if (!std::isalpha(static_cast<unsigned char>(text_[at_ + k]))) return false;
    at_ += static_cast<size_t>(n);
    return true;
  }
  bool Colon() {
    if (at_ < text_.size() && text_[at_] == ':') {
      ++at_;
      return true;
    }
    return false;
  }
  bool StartsWithDigit() {
    SkipBlanks();
    return at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]));
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

int FullYear(int year) {
  if (year < 0) return -1;
  if (year < 80) return 2000 + year;
  if (year < 1000) return 1900 + year;
  return year;
}

}  // namespace

bool DosDateTimeToSeconds(uint16_t date, uint16_t time, uint32_t* seconds) {
  const int day = date & 0x1F, month = (date >> 5) & 0x0F, year = 1980 + (date >> 9);
  const int second = (time & 0x1F) * 2, minute = (time >> 5) & 0x3F, hour = time >> 11;
  return ToSeconds(year, month, day, hour, minute, second, seconds);
}

bool ParseFtsDate(std::string_view text, uint32_t* seconds) {
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  DateWords words(text);
  if (!words.StartsWithDigit() && !words.Letters(3)) return false;  // the weekday goes
  const int day = words.Number(2);
  const int month = words.Month();
  const int year = FullYear(words.Number(4));
  const int hour = words.Number(2);
  if (day < 0 || month == 0 || year < 0 || hour < 0 || !words.Colon()) return false;
  const int minute = words.Number(2);
  if (minute < 0) return false;
  int second = 0;
  if (words.Colon()) second = words.Number(2);
  if (second < 0) return false;
  return ToSeconds(year, month, day, hour, minute, second, seconds);
}
