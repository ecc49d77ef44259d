#include "jam/scan/stage_joins.h"

#include <algorithm>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "jam/scan/line_rules.h"

namespace {

constexpr uint8_t kCR = 13, kLF = 10;
constexpr int kQuoteZone = line_rules::kQuoteZone;

bool IsTrimmed(uint8_t c) {
  return c == ' ' || c == '\t' || c == 0;
}

}  // namespace

namespace {

// Writes the places of the set bits of bits, plus base, at out; returns how many. The first
// three are written whatever bits holds (most blocks have fewer line ends than that), so the
// loop does not branch on their number.
inline int32_t PutBits(uint32_t bits, int32_t base, int32_t* out) {
  const int32_t count = __builtin_popcount(bits);
  for (int k = 0; k < 3; ++k) {
    out[k] = base + __builtin_ctz(bits | 0x80000000u);
    bits &= bits - 1;
  }
  for (int k = 3; k < count; ++k) {
    out[k] = base + __builtin_ctz(bits);
    bits &= bits - 1;
  }
  return count;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) int32_t FindLineEndsAvx2(const uint8_t* text, int32_t n,
                                                         int32_t readable, int32_t* out,
                                                         int32_t* done) {
  const __m256i cr = _mm256_set1_epi8(static_cast<char>(kCR)), lf = _mm256_set1_epi8(kLF);
  int32_t i = 0, count = 0;
  for (; i < n && i + 32 <= readable; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
    const uint32_t bits = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(x, cr), _mm256_cmpeq_epi8(x, lf))));
    count += PutBits(bits, i, out + count);
  }
  *done = i;
  return count;
}
#endif

// The places of the CR and LF bytes among the n bytes at text, in order, at the start of
// *ends (which only grows); returns how many. The readable bytes past n are looked at too
// (a block rather than a loop byte by byte), and what they hold is dropped.
int32_t FindLineEnds(const uint8_t* text, int32_t n, int32_t readable, std::vector<int32_t>* ends) {
  // Room for every byte of the last block, the three places PutBits writes and the end of
  // the text.
  if (ends->size() < static_cast<size_t>(n) + 36) ends->resize(static_cast<size_t>(n) + 36);
  int32_t* out = ends->data();
  int32_t i = 0, count = 0;
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    count = FindLineEndsAvx2(text, n, readable, out, &i);
    while (count > 0 && out[count - 1] >= n) --count;
  }
#else
  (void)readable;
#endif
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCR)), lf = _mm_set1_epi8(kLF);
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const uint32_t bits = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, lf))));
    count += PutBits(bits, i, out + count);
  }
#endif
  for (; i < n; ++i)
    if (text[i] == kCR || text[i] == kLF) out[count++] = i;
  return count;
}

}  // namespace

bool JoinWalk::Walk(const std::vector<const LinearPattern*>& patterns, std::vector<uint8_t>* found,
                    const uint8_t* text, int32_t n, int32_t readable, int line_limit) {
  if (patterns_ != &patterns || calm_for_ != patterns.size()) {
    // A line whose last byte can end no prefix of any pattern (nor is trimmed) leaves none.
    for (int c = 0; c < 256; ++c) {
      bool calm = !IsTrimmed(static_cast<uint8_t>(c));
      for (const LinearPattern* p : patterns) calm = calm && (p->masks[c] & p->prefixes) == 0;
      calm_[c] = calm ? 1 : 0;
    }
    calm_for_ = patterns.size();
  }
  patterns_ = &patterns;
  found_ = found;
  prefixes_.assign(patterns.size(), 0);
  any_prefix_ = blank_first_ = false;
  open_ = 0;
  for (size_t k = 0; k < patterns.size(); ++k) {
    if ((*found_)[k] != 0) continue;
    ++open_;
    blank_first_ = blank_first_ || patterns[k]->blank_first;
  }
  width_ = std::clamp(line_limit, 2, 255);
  // Below this limit a cut may come inside the first bytes, before the quote zone is known.
  if (width_ <= kQuoteZone + 1) return false;
  if (open_ == 0) return true;
  text_ = text;
  shortest_cut_ = std::min(width_, line_rules::kQuoteLimit) - 1;
  const int32_t count = FindLineEnds(text, n, std::max(readable, n), &ends_);
  ends_[count] = n;  // the last line, if it has bytes after the last line end
  int32_t start = 0;
  for (int32_t e = 0; e <= count; ++e) {
    const int32_t end = ends_[e];
    if (end > start && (any_prefix_ || blank_first_ || end - start >= shortest_cut_ ||
                        calm_[text[end - 1]] == 0)) {
      Line(start, end);
      if (open_ == 0) return true;
    }
    start = end + 1;
  }
  return true;
}

// A line between two line ends (lines left empty add nothing and are not looked at): the
// limit cuts it into pieces, each read as a line of its own.
void JoinWalk::Line(int32_t start, int32_t end) {
  if (end - start < shortest_cut_) {
    Piece(start, end, false);
    return;
  }
  while (start < end) {
    bool quote = false;
    for (int32_t k = start; k < std::min(end, start + kQuoteZone); ++k) quote |= text_[k] == '>';
    const int limit = quote ? line_rules::kQuoteLimit : width_;
    if (end - start < limit - 1) break;
    Piece(start, start + limit - 1, true);
    start += limit - 1;
  }
  if (start < end) Piece(start, end, false);
}

void JoinWalk::Piece(int32_t start, int32_t end, bool cut) {
  // A pattern that begins with a blank may begin at the one a line start keeps. A last byte
  // that can end no prefix (and is not trimmed) leaves none, as Quiet would find; this spares
  // the look at most pieces of a cut line, which the walk takes apart without that test.
  if (!any_prefix_ && !blank_first_ && (calm_[text_[end - 1]] != 0 || Quiet(start, end))) return;
  TakeApart(start, end, cut);
}

namespace {

// The prefixes of the pattern (bit s: the first s + 1 places) that end with the byte at k, each
// starting past low. When surely is given, a byte that may not be kept (see Quiet) stops the
// look and *surely is set to false, unless no prefix can go on through it.
uint64_t PrefixesEndingAt(const LinearPattern& pattern, const uint8_t* text, int32_t k, int32_t low,
                          bool* surely) {
  uint64_t b = pattern.masks[text[k]] & pattern.prefixes;  // bit i: place i may lie at k
  uint64_t ends = 0;
  for (int s = 0; b != 0; ++s) {
    if ((b & 1) != 0) ends |= uint64_t{1} << s;
    b >>= 1;
    if (b == 0) break;
    const int32_t at = k - s - 1;
    if (at <= low) {
      if (surely != nullptr) *surely = false;
      break;
    }
    const uint8_t c = text[at];
    if (surely != nullptr && (c == '>' || c == ' ' || c == '\t')) {
      *surely = false;
      break;
    }
    b &= pattern.masks[c];
  }
  return ends;
}

}  // namespace

// With no prefix pending before it, whether a piece leaves none pending either, and if it
// does, which ones when they are sure. Its last byte that is not trimmed is then kept as the
// body's last byte, or the piece keeps nothing (or the blank a line start keeps, which no
// pattern looked at here begins with). The bytes before the last one are followed back
// while they are surely kept: past the quote zone, and none of ">", blank or tab, which a
// quote prefix or a line start may take out.
bool JoinWalk::Quiet(int32_t start, int32_t end) {
  int32_t k = end - 1;
  while (k >= start && IsTrimmed(text_[k])) --k;
  if (k < start) return true;
  for (size_t p = 0; p < patterns_->size(); ++p) {
    if ((*found_)[p] != 0) continue;
    bool surely = true;
    prefixes_[p] = PrefixesEndingAt(*(*patterns_)[p], text_, k, start + kQuoteZone - 1, &surely);
    if (!surely) {
      prefixes_.assign(prefixes_.size(), 0);
      return false;
    }
    any_prefix_ = any_prefix_ || prefixes_[p] != 0;
  }
  return true;
}

// The piece as the scan stores it, each open pattern followed through its bytes while it has a
// prefix pending; the prefixes the piece ends with are then found from its end.
void JoinWalk::TakeApart(int32_t start, int32_t end, bool cut) {
  const uint8_t* line = text_ + start;
  const int len = end - start;
  const int size = len + (cut ? 1 : 0);  // a cut line ends in a NUL mark
  auto at = [&](int k) -> uint8_t { return k < len ? line[k] : 0; };
  int q = 0;
  for (int k = 0; k < std::min(kQuoteZone, size) && q == 0; ++k)
    if (at(k) == '>') q = k + 1;
  int from = 0;
  if (q != 0) {  // up to the last ">" of the run that starts at q
    from = q;
    while (at(from - 1) == '>' && from < size) ++from;
    if (at(from - 1) != '>') --from;
  }
  const bool blank_kept = from < size && at(from) == ' ';
  while (from < size && (at(from) == ' ' || at(from) == '\t')) ++from;
  int to = size;
  while (to > from && IsTrimmed(at(to - 1))) --to;

  any_prefix_ = false;
  for (size_t p = 0; p < patterns_->size(); ++p) {
    if ((*found_)[p] != 0) continue;
    const LinearPattern& pattern = *(*patterns_)[p];
    uint64_t d = prefixes_[p];
    bool found = false;
    auto step = [&](uint8_t c) {
      d = ((d << 1) | 1) & pattern.masks[c];
      found = found || (d & pattern.last) != 0;
    };
    if (blank_kept && (d != 0 || pattern.blank_first)) step(' ');
    int k = from;
    for (; k < to && d != 0 && !found; ++k) step(line[k]);
    if (found) {
      (*found_)[p] = 1;
      --open_;
      prefixes_[p] = 0;
      continue;
    }
    // Nothing pending at k: what the piece ends with starts at k or later.
    if (k < to) d = PrefixesEndingAt(pattern, line, to - 1, k - 1, nullptr);
    prefixes_[p] = d & pattern.prefixes;
    any_prefix_ = any_prefix_ || prefixes_[p] != 0;
  }
}
