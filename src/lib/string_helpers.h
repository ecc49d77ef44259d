// Text and number helpers shared by the whole program: upper-casing for code page 866,
// trimming, fixed-width numbers, runs of a character, the progress bar and word splitting.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "lib/short_str.h"

// Upper-case form of every byte: Latin a-z and the two lower-case Cyrillic blocks of code
// page 866 (160-175 and 224-239); every other byte, among them 241 (small IO), is unchanged.
constexpr std::array<uint8_t, 256> MakeUpperTable() {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    int up = b;
    if ((b >= 97 && b <= 122) || (b >= 160 && b <= 175)) {
      up = b - 32;
    } else if (b >= 224 && b <= 239) {
      up = b - 80;
    }
    t[b] = static_cast<uint8_t>(up);
  }
  return t;
}
inline constexpr std::array<uint8_t, 256> UpperTable = MakeUpperTable();

uint8_t UpCaseChar(uint8_t c);
ShortStr UpCaseStr(const ShortStr& text);

// Leading blanks and tabs removed.
ShortStr TrimLeft(const ShortStr& text);
// Trailing blanks, tabs and NUL bytes removed.
ShortStr TrimRight(const ShortStr& text);

// Decimal text in a fixed width with at most five zeros in front; width 0 gives the plain
// number, and a wider number loses its leading digits (width 2: 123 gives "23").
ShortStr ZeroPad(int32_t number, int width);
ShortStr Spaces(int count);
ShortStr RepeatStr(const ShortStr& text, int count);
// Exactly width bytes: text, filled with fill or cut.
ShortStr PadRight(const ShortStr& text, char fill, int width);
// A bar of width bytes, of which current/total are filled (see the rounding rules in the .cpp).
ShortStr ProgressBar(int width, int32_t total, int32_t current, char empty, char full);

// Words are runs of bytes other than blank, tab, NUL and the extra delimiters.
// FindWord works on 1-based positions as the script reader expects.
void FindWord(const ShortStr& text, std::string_view extra, int& pos, int& length);
ShortStr GetWord(const ShortStr& text, std::string_view extra, int n);
int WordCount(const ShortStr& text, std::string_view extra);

