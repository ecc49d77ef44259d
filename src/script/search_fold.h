// The case fold of the searches: a table over code page 866 and the fold of long texts
// through it, sixteen bytes at a time where SSE2 is there. The scan folds every byte of every
// text it reads, so TextFolder is on its hottest path.
#pragma once

#include <array>
#include <cstdint>

#include "lib/short_str.h"
#include "lib/string_helpers.h"

// Entry b is the folded form of byte b: UpperTable, with the rest of the Cyrillic letters of
// code page 866 folded too (small IO and the three small letters after it, 241, 243, 245 and
// 247, to the capitals before them) and the five letters that look like Latin ones (EN, IE,
// ER, ES, U) in either case folded to the Latin capitals H, E, P, C, Y, so that mixed-script
// spellings still match.
constexpr std::array<uint8_t, 256> MakeSearchCaseTable() {
  std::array<uint8_t, 256> t = MakeUpperTable();
  for (int b = 241; b <= 247; b += 2) t[b] = static_cast<uint8_t>(b - 1);
  struct LookAlike {
    uint8_t capital, small, latin;
  };
  constexpr LookAlike kLookAlikes[] = {
      {141, 173, 'H'}, {133, 165, 'E'}, {144, 224, 'P'}, {145, 225, 'C'}, {147, 227, 'Y'}};
  for (const LookAlike& l : kLookAlikes) t[l.capital] = t[l.small] = l.latin;
  return t;
}
inline constexpr std::array<uint8_t, 256> SearchCaseTable = MakeSearchCaseTable();

ShortStr FoldForSearch(const ShortStr& text);

// Writes the folded form (table[b] for each byte b) of the n bytes at from to out.
class TextFolder {
 public:
  // table: 256 entries. SearchCaseTable is folded sixteen bytes at a time (with SSE2), and so
  // is a table that differs from it in a few entries only (the fold of a charset close to
  // code page 866): those entries are put in afterwards. Any other table byte by byte.
  // vectorise false: byte by byte whatever the table (the portable way, for its tests).
  explicit TextFolder(const uint8_t* table, bool vectorise = true);
  void Fold(const uint8_t* from, int n, uint8_t* out) const;
  bool Vectorised() const { return vectorised_; }

  static constexpr int kMaxExceptions = 8;

 private:
  const uint8_t* table_;
  bool vectorised_ = false;
  int exceptions_ = 0;  // entries where table_ differs from SearchCaseTable
  uint8_t except_from_[kMaxExceptions] = {}, except_to_[kMaxExceptions] = {};
};
