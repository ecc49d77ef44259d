// The case fold of the searches: a table over code page 866 and the fold of long texts
// through it, sixteen bytes at a time where SSE2 is there. The scan folds every byte of every
// text it reads, so TextFolder is on its hottest path.
#pragma once

#include <array>
#include <cstdint>

#include "lib/short_str.h"
#include "lib/string_helpers.h"

// Entry b is the folded form of byte b: UpperTable, then five Cyrillic letters of code page
// 866 that look like Latin ones (capital EN, small IE, ER, ES, U) become H, E, P, C, Y.
constexpr std::array<uint8_t, 256> MakeSearchCaseTable() {
  std::array<uint8_t, 256> t = MakeUpperTable();
  // Cyrillic letters written like Latin ones, so that mixed-script spellings still match.
  t[141] = 'H';  // capital EN
  t[165] = 'E';  // small IE
  t[224] = 'P';  // small ER
  t[225] = 'C';  // small ES
  t[227] = 'Y';  // small U
  return t;
}
inline constexpr std::array<uint8_t, 256> SearchCaseTable = MakeSearchCaseTable();

ShortStr FoldForSearch(const ShortStr& text);

// Writes the folded form (table[b] for each byte b) of the n bytes at from to out.
class TextFolder {
 public:
  // table: 256 entries. SearchCaseTable itself is folded sixteen bytes at a time (with SSE2);
  // any other table byte by byte through the table.
  explicit TextFolder(const uint8_t* table);
  void Fold(const uint8_t* from, int n, uint8_t* out) const;
  bool Vectorised() const { return vectorised_; }

 private:
  const uint8_t* table_;
  bool vectorised_ = false;
};
