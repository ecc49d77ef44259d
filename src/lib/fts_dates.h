// The dates of the FidoNet stored-message formats: the DOS date and time words of the Squish
// header and of the *.MSG header's date pair, and the ASCII date field ("DD Mon YY  HH:MM:SS",
// or "Www DD Mon YY HH:MM" from older software), turned into the seconds JAM keeps (local
// wall-clock time counted as if it were UTC, as everywhere in the program).
#pragma once

#include <cstdint>
#include <string_view>

// The DOS date word (day, month, years since 1980) and time word (seconds / 2, minutes,
// hours) as seconds since 1970; false when either word is not a valid date or time (a zero
// date among them) or the moment does not fit 32 unsigned bits.
bool DosDateTimeToSeconds(uint16_t date, uint16_t time, uint32_t* seconds);

// The ASCII date of a message header in either form; false when it is neither. A two-digit
// year below 80 is 20YY, 80 to 99 19YY; a three-digit one (written by software of the year
// 2000 as 100, 101, ...) is 1900 + YYY.
bool ParseFtsDate(std::string_view text, uint32_t* seconds);
