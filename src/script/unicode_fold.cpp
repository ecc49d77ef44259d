// The fold table, made by the compiler, and the search classes.
#include "script/unicode_fold.h"

namespace unicode_fold_detail {
constexpr std::array<char32_t, kTableEnd> kFoldTable = MakeTable();
}  // namespace unicode_fold_detail

bool IsSearchDigit(char32_t folded) {
  return folded >= '0' && folded <= '9';
}

bool IsSearchBlank(char32_t folded) {
  return folded == ' ' || folded == '\t';
}

bool IsSearchLatin(char32_t folded) {
  if (folded >= 'A' && folded <= 'Z') return true;
  if (folded >= 0xC0 && folded <= 0xDF) return folded != 0xD7;  // less the multiplication sign
  return folded >= 0x100 && folded <= 0x17F;
}

bool IsSearchCyrillic(char32_t folded) {
  // Less the thousands sign and the combining marks U+0482 to U+0489.
  return folded >= 0x400 && folded <= 0x4FF && !(folded >= 0x482 && folded <= 0x489);
}
