// Pattern compilation and the literal (Knuth-Morris-Pratt) search.
#include "script/pattern_search.h"

#include <cstring>

#include "script/pattern_machine.h"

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

// A rough rank of how often a folded byte occurs in echomail (higher: more often): the
// blank, then the common Latin and Cyrillic letters, punctuation, digits, the rare letters.
int Commonness(uint8_t c) {
  static const char kLatin[] = "ETAOINSRHLDCUMFPGWYBVKXJQZ";  // most common first
  if (c == ' ') return 100;
  if (c >= 'A' && c <= 'Z') return 90 - static_cast<int>(std::strchr(kLatin, c) - kLatin) * 3;
  if (c >= 128 && c <= 159) return 60;  // folded Cyrillic
  if (c == '.' || c == ',' || c == '-' || c == '>') return 40;
  if (c >= '0' && c <= '9') return 30;
  return 10;
}

int RareIndex(const uint8_t* pat, int m) {
  int best = 0;
  for (int i = 1; i < m; ++i)
    if (Commonness(pat[i]) < Commonness(pat[best])) best = i;
  return best;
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
  p.rare = RareIndex(reinterpret_cast<const uint8_t*>(folded.data()), m);
  p.machine = BuildPatternMachine(folded);
  return p;
}

// Knuth-Morris-Pratt over the piece. While nothing is matched (q is 0), a match can start
// only r bytes before a copy of the pattern's rare byte pat[r], so memchr skips to r bytes
// before the next one; the state then runs from 0 there. Any partial match begun in the
// skipped bytes dies before that copy (it would need pat[r] at a place memchr passed over),
// so the matches found and the state at the end of the piece are those of the plain rule.
// With no copy left, only a partial match in the last r bytes can remain: the state runs
// over them.
int32_t FindPlain(const SearchPattern& p, SearchState& s, const uint8_t* text, int32_t n) {
  const int m = p.text.size();
  if (m == 0) return n > 0 ? 1 : -1;
  const uint8_t* pat = reinterpret_cast<const uint8_t*>(p.text.data());
  const uint16_t* fail = p.failure.data();
  const int r = p.rare > 0 && p.rare < m ? p.rare : 0;
  const uint8_t key = pat[r];
  int q = s.q < m ? s.q : 0;
  bool skip = true;  // memchr still finds the places worth a look
  int32_t i = 0;
  while (i < n) {
    if (q == 0 && skip) {
      const int32_t from = i + r;
      const void* hit = from < n ? std::memchr(text + from, key, n - from) : nullptr;
      if (hit == nullptr) {
        skip = false;
        if (i < n - r) i = n - r;
        continue;
      }
      const int32_t start = static_cast<int32_t>(static_cast<const uint8_t*>(hit) - text) - r;
      if (start > i) i = start;
    }
    const uint8_t c = text[i++];
    while (q > 0 && pat[q] != c) q = fail[q];
    if (pat[q] == c) ++q;
    if (q == m) {
      s.q = fail[m];
      return static_cast<uint16_t>(i - m);
    }
  }
  s.q = static_cast<uint16_t>(q);
  return -1;
}
