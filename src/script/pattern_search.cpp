// Search case table, folding, pattern compilation and the literal (Knuth-Morris-Pratt) search.
#include "script/pattern_search.h"

#include "lib/string_helpers.h"
#include "script/pattern_machine.h"

std::array<uint8_t, 256> SearchCaseTable = [] {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<uint8_t>(b);
  return t;
}();

void BuildSearchCaseTable() {
  for (int b = 0; b < 256; ++b) SearchCaseTable[b] = UpperTable[b];
  // Cyrillic letters written like Latin ones, so that mixed-script spellings still match.
  SearchCaseTable[141] = 'H';  // capital EN
  SearchCaseTable[165] = 'E';  // small IE
  SearchCaseTable[224] = 'P';  // small ER
  SearchCaseTable[225] = 'C';  // small ES
  SearchCaseTable[227] = 'Y';  // small U
}

ShortStr FoldForSearch(const ShortStr& text) {
  ShortStr out = text;
  for (int i = 0; i < out.size(); ++i) out.Set(i, SearchCaseTable[out[i]]);
  return out;
}

namespace {

// Prefix function of pat[0..m): out[k] for 1 <= k <= m is the length of the longest proper
// prefix of the first k bytes that is also their suffix. Entry m lets a search go on after
// a match.
void BuildFailure(const uint8_t* pat, int m, uint16_t* out) {
  out[0] = 0;
  if (m == 0) return;
  out[1] = 0;
  int k = 0;
  for (int q = 2; q <= m; ++q) {
    while (k > 0 && pat[k] != pat[q - 1]) k = out[k];
    if (pat[k] == pat[q - 1]) ++k;
    out[q] = static_cast<uint16_t>(k);
  }
}

}  // namespace

SearchPattern CompilePattern(const ShortStr& folded) {
  SearchPattern p;
  p.text = folded;
  const int m = folded.size();
  if (m != 0) {
    p.failure.resize(m + 1);
    BuildFailure(reinterpret_cast<const uint8_t*>(folded.data()), m, p.failure.data());
  }
  for (int i = 0; i < m && !p.has_classes; ++i) p.has_classes = IsClassChar(folded[i]);
  p.machine = BuildPatternMachine(folded);
  return p;
}

int32_t FindPlain(const SearchPattern& p, SearchState& s, const uint8_t* text, int32_t n) {
  const int m = p.text.size();
  if (m == 0) return n > 0 ? 1 : -1;
  const uint8_t* pat = reinterpret_cast<const uint8_t*>(p.text.data());
  const uint16_t* fail = p.failure.data();
  uint16_t own_fail[ShortStr::kMaxLen + 1];
  if (p.failure.size() != static_cast<size_t>(m) + 1) {  // not made by CompilePattern
    BuildFailure(pat, m, own_fail);
    fail = own_fail;
  }
  int q = s.q < m ? s.q : 0;
  const uint8_t first = pat[0];
  int32_t i = 0;
  while (i < n) {
    if (q == 0) {
      // Nothing matched: only the first pattern byte can start a match.
      while (i < n && text[i] != first) ++i;
      if (i == n) break;
      q = 1;
      ++i;
    } else {
      const uint8_t c = text[i++];
      while (q > 0 && pat[q] != c) q = fail[q];
      if (pat[q] == c) ++q;
    }
    if (q == m) {
      s.q = fail[m];
      return static_cast<uint16_t>(i - m);
    }
  }
  s.q = static_cast<uint16_t>(q);
  return -1;
}
