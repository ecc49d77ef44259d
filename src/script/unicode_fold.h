// The fold of Unicode characters for searches: case-blind for Latin (basic, Latin-1
// supplement, Latin Extended-A), Greek and Cyrillic, by upper case; Cyrillic YO folds as IE,
// and the Cyrillic letters written like Latin ones (EN, IE, ER, ES, U) fold to H, E, P, C, Y,
// so that mixed-script spellings still match. A fixed table, independent of the locale.
#pragma once

#include <array>
#include <cstdint>

// The classes of the classed search, over folded characters.
bool IsSearchDigit(char32_t folded);     // "#": 0-9
bool IsSearchBlank(char32_t folded);     // "_": blank or tab
bool IsSearchLatin(char32_t folded);     // "$": a Latin letter (the look-alikes fold to one)
bool IsSearchCyrillic(char32_t folded);  // "&": a Cyrillic letter

namespace unicode_fold_detail {

// Simple upper case of c in the blocks the fold covers (U+0000 to U+04FF).
constexpr char32_t UpperOf(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x131) return 'I';  // dotless i
    if (c == 0x17F) return 'S';  // long s
    const bool odd_upper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    const bool paired = c <= 0x137 || odd_upper || (c >= 0x14A && c <= 0x177);
    if (!paired) return c;
    return (odd_upper ? (c % 2 == 0) : (c % 2 == 1)) ? c - 1 : c;
  }
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (c >= 0x3B1 && c <= 0x3CB) return c - 32;
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return c - 37;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 63;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x4FF))
    return c % 2 == 1 ? c - 1 : c;
  if (c >= 0x4C1 && c <= 0x4CE) return c % 2 == 0 ? c - 1 : c;
  if (c == 0x4CF) return 0x4C0;  // small palochka
  return c;
}

constexpr char32_t FoldOf(char32_t c) {
  const char32_t up = UpperOf(c);
  switch (up) {
    case 0x401:  // YO
    case 0x415:  // IE
      return 'E';
    case 0x41D:  // EN
      return 'H';
    case 0x420:  // ER
      return 'P';
    case 0x421:  // ES
      return 'C';
    case 0x423:  // U
      return 'Y';
    default:
      return up;
  }
}

constexpr char32_t kTableEnd = 0x500;

constexpr std::array<char32_t, kTableEnd> MakeTable() {
  std::array<char32_t, kTableEnd> t{};
  for (char32_t c = 0; c < kTableEnd; ++c) t[c] = FoldOf(c);
  return t;
}

extern const std::array<char32_t, kTableEnd> kFoldTable;

}  // namespace unicode_fold_detail

// The folded form of c; characters outside the covered blocks are their own fold.
inline char32_t FoldChar(char32_t c) {
  return c < unicode_fold_detail::kTableEnd ? unicode_fold_detail::kFoldTable[c] : c;
}
