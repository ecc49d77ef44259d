/*
 * Searches a text for one pattern by comparing two of its places across a block of starts at once,
 * then checking the whole pattern only where both agree. The constructor picks the two places;
 * Find runs the widest loop the processor has, and each narrower loop goes on from the first start
 * the one before did not try, down to a byte by byte tail. A pattern with no place fit for a
 * filter goes through the tail alone.
 */
#include "jam/scan/stage_in_line.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// How common a byte is in echomail text, roughly (letters by their share in English, the
// capitals much rarer, Cyrillic and other high bytes as a middling letter): the places the
// filter compares are the ones whose bytes are rarest.
int Commonness(int b) {
  static const int kLetters[26] = {82, 15, 28, 43, 127, 22, 20, 61, 70, 2,  8, 40, 24,
                                   67, 75, 19, 1,  60,  63, 91, 28, 10, 24, 2, 20, 1};
  if (b >= 'a' && b <= 'z') return kLetters[b - 'a'];
  // A capital counts about an eighth of its small letter; the 1 added keeps the rare ones above
  // zero.
  if (b >= 'A' && b <= 'Z') return kLetters[b - 'A'] / 8 + 1;
  if (b == ' ') return 180;
  if (b >= 0x80) return 20;
  if (b >= '0' && b <= '9') return 5;
  if (b < 0x20) return 2;
  return 8;
}

}  // namespace

// Scores each place from from up to, but not including, to by the summed commonness of its bytes
// and takes the two lowest. A place holding e and E scores 127 + 16 = 143, one holding q and Q
// scores 1 + 1 = 2, so the latter is compared first and leaves far fewer starts to check in full.
void ChooseFilters(const LinearPattern& pattern, int from, int to, PlaceFilter filters[2]) {
  int chosen = -1;
  for (int f = 0; f < 2; ++f) {
    PlaceFilter& filter = filters[f];
    filter = PlaceFilter{};
    int best = -1, best_score = 0;
    for (int k = from; k < to; ++k) {
      if (k == chosen) continue;
      int count = 0, score = 0;
      for (int b = 0; b < 256; ++b) {
        if (!pattern.Holds(k, static_cast<uint8_t>(b))) continue;
        ++count;
        score += Commonness(b);
      }
      // Each byte of a filter costs one compare per block and one slot in its array, so places
      // with more than kMaxBytes are passed over.
      if (count == 0 || count > PlaceFilter::kMaxBytes) continue;
      // On equal scores the earlier place stays.
      if (best < 0 || score < best_score) {
        best = k;
        best_score = score;
      }
    }
    // In the first round this leaves both filters empty, which Find takes as a sign to skip the
    // vector loops.
    if (best < 0) break;
    filter.place = best;
    for (int b = 0; b < 256; ++b)
      if (pattern.Holds(best, static_cast<uint8_t>(b)))
        filter.bytes[filter.count++] = static_cast<uint8_t>(b);
    chosen = best;
  }
  if (filters[1].count == 0) filters[1] = filters[0];  // one place: it filters alone
}

InLineSearch::InLineSearch(const LinearPattern& pattern) : pattern_(pattern) {
  ChooseFilters(pattern, 0, pattern.length, filters_);
}

bool InLineSearch::MatchesAt(const uint8_t* at) const {
  for (int k = 0; k < pattern_.length; ++k)
    if (!pattern_.Holds(k, at[k])) return false;
  return true;
}

bool InLineSearch::FindFrom(const uint8_t* text, int32_t from, int32_t n) const {
  for (int32_t i = from; i + pattern_.length <= n; ++i)
    if (MatchesAt(text + i)) return true;
  return false;
}

#if defined(__x86_64__)
// The same as the SSE2 loop of Find, 32 bytes at a time; returns the first start not tried.
__attribute__((target("avx2"))) int32_t InLineSearch::FindAvx2(const uint8_t* text, int32_t n,
                                                               int32_t readable,
                                                               bool* found) const {
  const Filter& f0 = filters_[0];
  const Filter& f1 = filters_[1];
  __m256i set0[kMaxFilterBytes], set1[kMaxFilterBytes];
  for (int k = 0; k < f0.count; ++k) set0[k] = _mm256_set1_epi8(static_cast<char>(f0.bytes[k]));
  for (int k = 0; k < f1.count; ++k) set1[k] = _mm256_set1_epi8(static_cast<char>(f1.bytes[k]));
  // The farther of the two places decides how far a block's loads reach beyond its first start.
  const int reach = f0.place > f1.place ? f0.place : f1.place;
  // One past the last start where the pattern fits: n 100 and length 6 give 95, so 94 is the last.
  const int32_t end = n - pattern_.length + 1;
  int32_t i = 0;
  // With readable 100 and reach 5, blocks begin at 0 and 32; one at 64 would need 101 bytes, so 64
  // is returned.
  for (; i < end && i + reach + 32 <= readable; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + f0.place));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + f1.place));
    __m256i hx = _mm256_cmpeq_epi8(x, set0[0]), hy = _mm256_cmpeq_epi8(y, set1[0]);
    for (int k = 1; k < f0.count; ++k) hx = _mm256_or_si256(hx, _mm256_cmpeq_epi8(x, set0[k]));
    for (int k = 1; k < f1.count; ++k) hy = _mm256_or_si256(hy, _mm256_cmpeq_epi8(y, set1[k]));
    // Bit k is set when start i + k has a fitting byte at both places.
    uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(hx, hy)));
    while (bits != 0) {
      const int32_t at = i + __builtin_ctz(bits);
      // The loads may run past n, so bits for starts at or after end can be set; they must not
      // count as matches.
      if (at < end && MatchesAt(text + at)) {
        *found = true;
        return i;
      }
      // Clears the lowest set bit, which moves on to the next candidate.
      bits &= bits - 1;
    }
  }
  return i;
}
#endif

bool InLineSearch::Find(const uint8_t* text, int32_t n, int32_t readable) const {
  if (n < pattern_.length) return false;
  int32_t i = 0;
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  // The loops read the first byte of each filter unasked, so an empty filter must not get there.
  if (avx2 && filters_[0].count > 0) {
    bool found = false;
    // A readable smaller than n is raised to n, as the text itself may be read in any case.
    i = FindAvx2(text, n, std::max(readable, n), &found);
    if (found) return true;
  }
#endif
#if defined(__SSE2__)
  if (filters_[0].count > 0) {
    const Filter& f0 = filters_[0];
    const Filter& f1 = filters_[1];
    __m128i set0[kMaxFilterBytes], set1[kMaxFilterBytes];
    for (int k = 0; k < f0.count; ++k) set0[k] = _mm_set1_epi8(static_cast<char>(f0.bytes[k]));
    for (int k = 0; k < f1.count; ++k) set1[k] = _mm_set1_epi8(static_cast<char>(f1.bytes[k]));
    const int reach = f0.place > f1.place ? f0.place : f1.place;
    // Start i is tried while the pattern fits and both compared blocks lie in the text.
    const int32_t end = n - pattern_.length + 1;
    for (; i < end && i + reach + 16 <= n; i += 16) {  // from where the wider loop stopped
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + f0.place));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + f1.place));
      __m128i hx = _mm_cmpeq_epi8(x, set0[0]), hy = _mm_cmpeq_epi8(y, set1[0]);
      for (int k = 1; k < f0.count; ++k) hx = _mm_or_si128(hx, _mm_cmpeq_epi8(x, set0[k]));
      for (int k = 1; k < f1.count; ++k) hy = _mm_or_si128(hy, _mm_cmpeq_epi8(y, set1[k]));
      unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(hx, hy)));
      while (bits != 0) {
        const int32_t at = i + __builtin_ctz(bits);
        // Both compared blocks end by n, but later places of the pattern may not; the test against
        // end keeps MatchesAt inside the text.
        if (at < end && MatchesAt(text + at)) return true;
        bits &= bits - 1;
      }
    }
  }
#endif
  // Tries the starts left over. With n and readable 100, length 6 and reach 5, the AVX2 loop stops
  // at 64, the SSE2 loop at 80, and this tries 80 to 94.
  return FindFrom(text, i, n);
}
