// The wildcard and classed searches: the set of pattern positions reachable after the text
// seen so far, kept as bits in the SearchState and advanced one byte at a time (Shift-And
// with "*" as a position that keeps itself), so the cost per byte is a few word operations.
#include <cstring>

#include "script/pattern_machine.h"
#include "script/pattern_search.h"

namespace {

bool IsDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}
bool IsBlank(uint8_t c) {
  return c == ' ' || c == '\t';
}
bool IsLetter(uint8_t c) {
  return c >= 'A' && c <= 'Z';
}
// The folded Cyrillic letters: the capitals but the five that fold to Latin letters (which
// "$" takes), IO and the three capitals after it.
bool IsCyrillic(uint8_t c) {
  if (c >= 128 && c <= 159) return c != 133 && c != 141 && c != 144 && c != 145 && c != 147;
  return c == 240 || c == 242 || c == 244 || c == 246;
}

// Does pattern character pc accept text byte c ("*" is handled apart)? With per-charset
// classes, by their bits.
bool AcceptsByClasses(uint8_t pc, uint8_t c, bool classed, const ByteClasses& classes) {
  const uint8_t bits = classes.bits[c];
  if ((bits & ByteClasses::kNoChar) != 0) return false;
  if (classed && IsClassChar(pc)) {
    const uint8_t want = pc == '#'   ? ByteClasses::kDigit
                         : pc == '_' ? ByteClasses::kBlank
                         : pc == '$' ? ByteClasses::kLatin
                                     : ByteClasses::kCyrillic;
    return (bits & want) != 0;
  }
  return pc == c || pc == '?';
}

bool Accepts(uint8_t pc, uint8_t c, bool classed, const ByteClasses* classes) {
  if (classes != nullptr) return AcceptsByClasses(pc, c, classed, *classes);
  if (pc == c || pc == '?') return true;
  if (!classed) return false;
  switch (pc) {
    case '#':
      return IsDigit(c);
    case '_':
      return IsBlank(c);
    case '$':
      return IsLetter(c);
    case '&':
      return IsCyrillic(c);
    default:
      return false;
  }
}

// The row of text byte c: every non-star position k whose character accepts c.
void FillRow(const ShortStr& reduced, uint8_t c, bool classed, const ByteClasses* classes,
             uint64_t* row) {
  for (int k = 0; k < reduced.size(); ++k) {
    uint8_t pc = reduced[k];
    if (pc != '*' && Accepts(pc, c, classed, classes)) row[k >> 6] |= uint64_t{1} << (k & 63);
  }
}

// Bytes that do not occur in the pattern are accepted only by "?" and the classes, so they
// share one row per class; every byte of the pattern gets a row of its own. With per-charset
// classes, the bits of the byte are its group.
constexpr int kGroups = 32;
int GroupOf(uint8_t c, bool classed, const ByteClasses* classes) {
  if (classes != nullptr) {
    const uint8_t bits = classes->bits[c];
    return classed ? bits % kGroups : (bits & ByteClasses::kNoChar) != 0 ? 1 : 0;
  }
  if (!classed) return 0;
  if (IsDigit(c)) return 1;
  if (IsBlank(c)) return 2;
  if (IsLetter(c)) return 3;
  if (IsCyrillic(c)) return 4;
  return 0;
}

void BuildRows(const ShortStr& reduced, int words, bool classed, const ByteClasses* classes,
               PatternRows* out) {
  bool in_pattern[256] = {};
  for (int k = 0; k < reduced.size(); ++k) in_pattern[reduced[k]] = true;
  int group_row[kGroups];
  for (int& row : group_row) row = -1;
  int byte_row[256];
  int count = 0;
  for (int c = 0; c < 256; ++c) {
    int* slot = in_pattern[c] ? &byte_row[c]
                              : &group_row[GroupOf(static_cast<uint8_t>(c), classed, classes)];
    if (in_pattern[c] || *slot < 0) {
      *slot = count++;
      out->rows.resize(static_cast<size_t>(count) * words, 0);
      FillRow(reduced, static_cast<uint8_t>(c), classed, classes, &out->rows[(count - 1) * words]);
    }
    out->row_of[c] = static_cast<uint8_t>(*slot);
  }
}

// Shifts a bit set one position up.
inline void ShiftUp(const uint64_t* in, uint64_t* out, int words) {
  uint64_t carry = 0;
  for (int w = 0; w < words; ++w) {
    out[w] = (in[w] << 1) | carry;
    carry = in[w] >> 63;
  }
}

int32_t Run(const PatternMachine& mc, const PatternRows& rows, SearchState& s, const uint8_t* text,
            int32_t n) {
  const int fw = mc.final_pos >> 6;
  const uint64_t fbit = uint64_t{1} << (mc.final_pos & 63);
  const bool start_final = (mc.start[fw] & fbit) != 0;
  if (mc.words == 1) {
    // Patterns below 64 positions: the whole set in one register.
    const uint64_t start = mc.start[0], star = mc.star[0];
    const uint64_t* table = rows.rows.data();
    uint64_t reach = s.reach[0];
    for (int32_t i = 0; i < n; ++i) {
      uint64_t cur = reach | start;
      uint64_t next = ((cur & table[rows.row_of[text[i]]]) << 1) | (cur & star);
      next |= (next & star) << 1;
      if (start_final || (next & fbit) != 0) {
        s.reach[0] = next;
        return i;
      }
      reach = next;
    }
    s.reach[0] = reach;
    return -1;
  }
  const int words = mc.words;
  for (int32_t i = 0; i < n; ++i) {
    const uint64_t* row = &rows.rows[static_cast<size_t>(rows.row_of[text[i]]) * words];
    uint64_t cur[kSearchStateWords], moved[kSearchStateWords], next[kSearchStateWords];
    for (int w = 0; w < words; ++w) {
      cur[w] = s.reach[w] | mc.start[w];
      moved[w] = cur[w] & row[w];
    }
    ShiftUp(moved, next, words);
    for (int w = 0; w < words; ++w) {
      next[w] |= cur[w] & mc.star[w];
      moved[w] = next[w] & mc.star[w];
    }
    ShiftUp(moved, cur, words);
    for (int w = 0; w < words; ++w) s.reach[w] = next[w] | cur[w];
    if (start_final || (s.reach[fw] & fbit) != 0) return i;
  }
  return -1;
}

int32_t Find(const SearchPattern& p, SearchState& s, const uint8_t* text, int32_t n, bool classed) {
  const PatternMachine& mc = *p.machine;
  return Run(mc, classed && mc.has_classes ? mc.classed : mc.wildcard, s, text, n);
}

}  // namespace

std::shared_ptr<const PatternMachine> BuildPatternMachine(const ShortStr& text,
                                                          const ByteClasses* classes) {
  auto mc = std::make_shared<PatternMachine>();
  // "**" accepts what "*" accepts; single stars let one step close over the star positions.
  ShortStr reduced;
  for (int k = 0; k < text.size(); ++k) {
    if (text[k] == '*' && !reduced.empty() && reduced[reduced.size() - 1] == '*') continue;
    reduced.PushBack(static_cast<char>(text[k]));
  }
  const int m = reduced.size();
  mc->final_pos = m;
  mc->words = m / 64 + 1;
  for (int k = 0; k < m; ++k) {
    uint8_t c = reduced[k];
    if (c == '*') mc->star[k >> 6] |= uint64_t{1} << (k & 63);
    mc->has_classes = mc->has_classes || IsClassChar(c);
  }
  mc->start[0] = 1;
  if (m > 0 && reduced[0] == '*') mc->start[0] |= 2;
  BuildRows(reduced, mc->words, false, classes, &mc->wildcard);
  if (mc->has_classes) BuildRows(reduced, mc->words, true, classes, &mc->classed);
  return mc;
}

int32_t FindWildcard(const SearchPattern& p, SearchState& s, const uint8_t* text, int32_t n) {
  return Find(p, s, text, n, false);
}

int32_t FindClassed(const SearchPattern& p, SearchState& s, const uint8_t* text, int32_t n) {
  return Find(p, s, text, n, true);
}
