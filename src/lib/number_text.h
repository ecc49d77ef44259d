// Reading signed 32-bit numbers from text by the usual rule: optional leading blanks, an
// optional "+" or "-", then decimal digits or "$" and hexadecimal digits.
#pragma once

#include <cstdint>
#include <string_view>

// The value of a hexadecimal digit (either case), -1 for any other character.
int HexDigitValue(char c);

// True when the whole text is one number that fits the rule (hexadecimal: at most 32 bits,
// taken as a signed value; decimal: within the signed 32-bit range).
bool ParseNumber(std::string_view text, int32_t* value);

// Reads the longest leading stretch of text that forms a number. Gives the number of bytes
// read (0 when no number starts the text, and *value is then 0).
int ReadLeadingNumber(std::string_view text, int32_t* value);
