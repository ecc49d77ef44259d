/*
 * Inverts the two folds by trial: folds each byte, or each character below the fold table's end,
 * and keeps those that come out as the wanted one.
 */
#include "script/pattern_byte_sets.h"

#include "script/unicode_fold.h"
#include "script/utf8_codec.h"

std::vector<RawByteSet> RawByteSetsOf(const ShortStr& folded, const uint8_t* fold) {
  std::vector<RawByteSet> sets(static_cast<size_t>(folded.size()));
  for (int k = 0; k < folded.size(); ++k)
    for (int b = 0; b < 256; ++b)
      if (fold[b] == folded[k]) sets[k].set(static_cast<size_t>(b));
  return sets;
}

std::vector<std::vector<std::string>> Utf8SpellingsOf(const std::u32string& chars) {
  std::vector<std::vector<std::string>> spellings;
  for (char32_t want : chars) {
    // One character that no decoded text can hold empties the whole answer, not just its own
    // place.
    if (want == kBadChar || want > 0x10FFFF || (want >= 0xD800 && want <= 0xDFFF)) return {};
    std::vector<std::string> forms;
    // Only characters of the folded blocks fold to another one.
    for (char32_t c = 0; c < unicode_fold_detail::kTableEnd; ++c)
      if (FoldChar(c) == want && !(c >= 0xD800 && c <= 0xDFFF)) {
        forms.emplace_back();
        AppendUtf8(c, &forms.back());
      }
    // The loop above stops short of such a character, so its own form is added here.
    if (want >= unicode_fold_detail::kTableEnd) {
      forms.emplace_back();
      AppendUtf8(want, &forms.back());
    }
    spellings.push_back(forms);
  }
  return spellings;
}
