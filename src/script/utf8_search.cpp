// Knuth-Morris-Pratt and Shift-And over folded characters, as the byte searches do over
// bytes; the rows of characters above 127 are made as they come from the pattern's few
// distinct literals and the class tests.
#include "script/utf8_search.h"

#include <algorithm>

#include "script/unicode_fold.h"

namespace {

void SetBit(uint64_t* bits, int k) {
  bits[k >> 6] |= uint64_t{1} << (k & 63);
}

}  // namespace

Utf8Pattern::Utf8Pattern(const UnicodePattern& pattern) : chars_(pattern.chars) {
  const int m = static_cast<int>(chars_.size());
  // failure_[q] is the length of the longest proper prefix of the first q characters that also
  // ends them. For "ABAB" the entries 0 to 4 are 0, 0, 0, 1, 2.
  failure_.assign(static_cast<size_t>(m) + 1, 0);
  for (int q = 2, k = 0; q <= m; ++q) {
    while (k > 0 && chars_[k] != chars_[q - 1]) k = failure_[k];
    if (chars_[k] == chars_[q - 1]) ++k;
    failure_[q] = static_cast<uint16_t>(k);
  }
  std::u32string reduced;
  // The search steps past one star per character without consuming it, so two adjacent stars would
  // leave the second one unpassed.
  for (char32_t c : chars_)
    if (!(c == kMarkAnyRun && !reduced.empty() && reduced.back() == kMarkAnyRun))
      reduced.push_back(c);
  final_pos_ = static_cast<int>(reduced.size());
  // The position after the last character needs a bit as well: 63 characters fit one word, 64 take
  // two.
  words_ = final_pos_ / 64 + 1;
  // Bit 0 means nothing matched yet. A leading star may match nothing, so position 1 is reached
  // from the start as well.
  start_[0] = 1;
  if (!reduced.empty() && reduced[0] == kMarkAnyRun) start_[0] |= 2;
  ascii_rows_.assign(static_cast<size_t>(128) * words_, 0);
  ascii_wild_rows_ = ascii_rows_;
  for (int k = 0; k < final_pos_; ++k) {
    const char32_t c = reduced[k];
    switch (c) {
      case kMarkAnyRun:
        SetBit(star_, k);
        break;
      case kMarkAnyOne:
        SetBit(any_one_, k);
        for (int a = 0; a < 128; ++a) {
          SetBit(&ascii_rows_[static_cast<size_t>(a) * words_], k);
          SetBit(&ascii_wild_rows_[static_cast<size_t>(a) * words_], k);
        }
        break;
      case kMarkDigit:
        SetBit(digit_, k);
        // Only the wildcard row takes the mark as its own character; for the classed search RowOf
        // adds the digit positions by testing the character.
        SetBit(&ascii_wild_rows_[static_cast<size_t>('#') * words_], k);
        break;
      case kMarkBlank:
        SetBit(blank_, k);
        SetBit(&ascii_wild_rows_[static_cast<size_t>('_') * words_], k);
        break;
      case kMarkLatin:
        SetBit(latin_, k);
        SetBit(&ascii_wild_rows_[static_cast<size_t>('$') * words_], k);
        break;
      case kMarkCyrillic:
        SetBit(cyrillic_, k);
        SetBit(&ascii_wild_rows_[static_cast<size_t>('&') * words_], k);
        break;
      default:
        if (c < 128) {
          SetBit(&ascii_rows_[static_cast<size_t>(c) * words_], k);
          SetBit(&ascii_wild_rows_[static_cast<size_t>(c) * words_], k);
        } else {
          // A literal that occurs several times keeps one entry with a bit for each of its
          // positions.
          auto it = std::find_if(others_.begin(), others_.end(),
                                 [c](const Literal& l) { return l.c == c; });
          if (it == others_.end()) it = others_.insert(others_.end(), Literal{c, {}});
          SetBit(it->bits, k);
        }
    }
  }
  // RowOf looks literals up by binary search, so the order must be in place before the first
  // search.
  std::sort(others_.begin(), others_.end(),
            [](const Literal& a, const Literal& b) { return a.c < b.c; });
}

void Utf8Pattern::RowOf(char32_t f, bool classed, uint64_t* row) const {
  for (int w = 0; w < words_; ++w) row[w] = 0;
  // The empty row keeps even "?" from accepting a bad sequence; only the star bits, which need no
  // row, survive it.
  if (f == kBadChar) return;
  if (f < 128) {
    const std::vector<uint64_t>& rows = classed ? ascii_rows_ : ascii_wild_rows_;
    for (int w = 0; w < words_; ++w) row[w] = rows[static_cast<size_t>(f) * words_ + w];
  } else {
    // No table exists above 127: the row is the "?" positions plus those of the equal literal, if
    // there is one.
    for (int w = 0; w < words_; ++w) row[w] = any_one_[w];
    const auto it = std::lower_bound(others_.begin(), others_.end(), f,
                                     [](const Literal& l, char32_t c) { return l.c < c; });
    if (it != others_.end() && it->c == f)
      for (int w = 0; w < words_; ++w) row[w] |= it->bits[w];
  }
  if (!classed) return;
  const uint64_t* adds[4] = {
      IsSearchDigit(f) ? digit_ : nullptr, IsSearchBlank(f) ? blank_ : nullptr,
      IsSearchLatin(f) ? latin_ : nullptr, IsSearchCyrillic(f) ? cyrillic_ : nullptr};
  for (const uint64_t* add : adds)
    if (add != nullptr)
      for (int w = 0; w < words_; ++w) row[w] |= add[w];
}

namespace {

// Calls step(folded character) for every character completed in the piece; gives the offset
// of the byte that completed the one step said true to, or -1.
template <typename Step>
int32_t EachChar(Utf8Decoder& dec, const uint8_t* text, int32_t n, Step step) {
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t b = text[i];
    char32_t c;
    bool again = false;
    // The shortcut holds only between characters. With a sequence pending, an ASCII byte must
    // reach the decoder to end it as kBadChar.
    if (b < 0x80 && !dec.Pending()) {
      c = b;
    } else if (!dec.Feed(b, &c, &again)) {
      continue;
    }
    if (again) {
      // The bad part ended before this byte, which starts afresh.
      if (step(kBadChar)) return i;
      if (!dec.Feed(b, &c, &again)) continue;
    }
    // kBadChar is a marker and not a character, so it skips folding.
    if (step(c == kBadChar ? c : FoldChar(c))) return i;
  }
  return -1;
}

}  // namespace

int32_t FindUtf8Plain(const Utf8Pattern& p, Utf8SearchState& s, const uint8_t* text, int32_t n) {
  const int m = static_cast<int>(p.chars_.size());
  // An empty pattern matches at the first byte of a piece, but an empty piece holds no match.
  if (m == 0) return n > 0 ? 0 : -1;
  const char32_t* pat = p.chars_.data();
  const uint16_t* fail = p.failure_.data();
  // The step reads pat[q] before it tests q, so q must start below m; a larger value carried in
  // from elsewhere starts over at 0.
  int q = s.q < m ? s.q : 0;
  const int32_t at = EachChar(s.decoder, text, n, [&](char32_t c) {
    while (q > 0 && pat[q] != c) q = fail[q];
    if (pat[q] == c) ++q;
    if (q < m) return false;
    // Falling back to the longest border instead of 0 lets the next call find an overlapping
    // match: after "ABA" in "ABABA", q is 1. It also keeps q below m.
    q = fail[m];
    return true;
  });
  s.q = static_cast<uint16_t>(q);
  return at;
}

int32_t FindUtf8Wildcard(const Utf8Pattern& p, Utf8SearchState& s, const uint8_t* text, int32_t n,
                         bool classed) {
  const int words = p.words_;
  const int fw = p.final_pos_ >> 6;
  const uint64_t fbit = uint64_t{1} << (p.final_pos_ & 63);
  // True for an empty pattern and for "*" alone, which match at the first completed character
  // whatever it is.
  const bool start_final = (p.start_[fw] & fbit) != 0;
  return EachChar(s.decoder, text, n, [&](char32_t c) {
    uint64_t row[kSearchStateWords], cur[kSearchStateWords], next[kSearchStateWords];
    p.RowOf(c, classed, row);
    uint64_t carry = 0;
    for (int w = 0; w < words; ++w) {
      // Adding the start positions at each character lets a match begin anywhere in the text.
      cur[w] = s.reach[w] | p.start_[w];
      const uint64_t moved = cur[w] & row[w];
      // Accepted positions move up by one, while a reached star also stays. For "A*B" (final
      // position 3) over "AXB", the reach is 6 after "A", still 6 after "X" and 14 after "B",
      // where bit 3 reports the match.
      next[w] = (moved << 1) | carry | (cur[w] & p.star_[w]);
      carry = moved >> 63;
    }
    carry = 0;
    // A star just reached may match nothing, so the position after it is reached too. One pass is
    // enough because no two stars are adjacent.
    for (int w = 0; w < words; ++w) {
      const uint64_t moved = next[w] & p.star_[w];
      s.reach[w] = next[w] | (moved << 1) | carry;
      carry = moved >> 63;
    }
    return start_final || (s.reach[fw] & fbit) != 0;
  });
}
