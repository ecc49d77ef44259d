#include "jam/scan/stage_halves.h"

#include <algorithm>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr uint8_t kCR = 13, kLF = 10;

}  // namespace

HalvesSearch::HalvesSearch(const LinearPattern& pattern, const InLineSearch& whole)
    : pattern_(pattern), whole_(whole) {
  const int m = pattern.length;
  // The halves test lines apart by blanks, tabs, NULs, ">" and line ends: a pattern that
  // holds one is left to the walk.
  for (uint8_t c : {uint8_t{' '}, uint8_t{'\t'}, uint8_t{0}, uint8_t{'>'}, kCR, kLF})
    if (pattern.masks[c] != 0) return;
  if (m < 1) return;
  // The shared place among the middle ones, so that neither half is very short.
  PlaceFilter two[2];
  ChooseFilters(pattern, m / 4, std::max(m / 4 + 1, (3 * m + 3) / 4), two);
  if (two[0].count == 0) return;
  at_shared_ = two[0];
  shared_ = at_shared_.place;
  ChooseFilters(pattern, 0, shared_ + 1, two);
  in_first_ = two[0].place == shared_ ? two[1] : two[0];
  ChooseFilters(pattern, shared_, m, two);
  in_second_ = two[0].place == shared_ ? two[1] : two[0];
  if (in_first_.count == 0 || in_second_.count == 0) return;
  for (PlaceFilter* filter : {&at_shared_, &in_first_, &in_second_}) filter->place -= shared_;
  usable_ = true;
}

bool HalvesSearch::FirstAt(const uint8_t* text, int32_t p) const {
  const uint8_t* at = text + p - shared_;
  for (int k = 0; k <= shared_; ++k)
    if (!pattern_.Holds(k, at[k])) return false;
  return true;
}

bool HalvesSearch::SecondAt(const uint8_t* text, int32_t p) const {
  const uint8_t* at = text + p - shared_;
  for (int k = shared_; k < pattern_.length; ++k)
    if (!pattern_.Holds(k, at[k])) return false;
  return true;
}

// A half was seen: the whole pattern can only begin at from or later (a match of it begins
// with a match of the first half, and those before from were looked at).
HalvesSearch::Seen HalvesSearch::AfterHalf(const uint8_t* text, int32_t n, int32_t readable,
                                           int32_t from) const {
  from = std::max(from, 0);
  return whole_.Find(text + from, n - from, readable - from) ? Seen::kWhole : Seen::kHalf;
}

// From the shared place at from on.
HalvesSearch::Seen HalvesSearch::FindFrom(const uint8_t* text, int32_t n, int32_t readable,
                                          int32_t from) const {
  const int32_t tail = pattern_.length - shared_;  // bytes of the second half
  for (int32_t p = from; p < n; ++p) {
    if (p >= shared_ && FirstAt(text, p)) {
      const int32_t start = p - shared_;
      if (start + pattern_.length <= n && whole_.MatchesAt(text + start)) return Seen::kWhole;
      return AfterHalf(text, n, readable, start);
    }
    if (p + tail <= n && SecondAt(text, p)) return AfterHalf(text, n, readable, p - shared_);
  }
  return Seen::kNeither;
}

#if defined(__x86_64__)
namespace {

// The bytes among the 32 at at + filter.place that are in the filter's set.
__attribute__((target("avx2"))) inline __m256i FilterHits(const uint8_t* at,
                                                          const PlaceFilter& filter,
                                                          const __m256i* set) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + filter.place));
  __m256i hit = _mm256_cmpeq_epi8(x, set[0]);
  for (int k = 1; k < filter.count; ++k) hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(x, set[k]));
  return hit;
}

}  // namespace

// The loop of FindFrom 32 shared places at a time, from the first one with room before it for
// the first half; returns the first place not tried, with *seen set when the search ended.
__attribute__((target("avx2"))) int32_t HalvesSearch::FindAvx2(const uint8_t* text, int32_t n,
                                                               int32_t readable, Seen* seen) const {
  __m256i sets[3][PlaceFilter::kMaxBytes];
  const PlaceFilter* filters[3] = {&at_shared_, &in_first_, &in_second_};
  for (int f = 0; f < 3; ++f)
    for (int k = 0; k < filters[f]->count; ++k)
      sets[f][k] = _mm256_set1_epi8(static_cast<char>(filters[f]->bytes[k]));
  const int reach = std::max(0, in_second_.place);
  const int32_t tail = pattern_.length - shared_;
  int32_t p = shared_;
  for (; p < n && p + reach + 32 <= readable; p += 32) {
    const uint8_t* at = text + p;
    const __m256i shared = FilterHits(at, at_shared_, sets[0]);
    uint32_t first = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_and_si256(shared, FilterHits(at, in_first_, sets[1]))));
    uint32_t second = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_and_si256(shared, FilterHits(at, in_second_, sets[2]))));
    if ((first | second) == 0) continue;
    for (; first != 0; first &= first - 1) {
      const int32_t q = p + __builtin_ctz(first);
      if (q >= n || !FirstAt(text, q)) continue;
      const int32_t start = q - shared_;
      *seen = start + pattern_.length <= n && whole_.MatchesAt(text + start)
                  ? Seen::kWhole
                  : AfterHalf(text, n, readable, start);
      return p;
    }
    for (; second != 0; second &= second - 1) {
      const int32_t q = p + __builtin_ctz(second);
      if (q + tail > n || !SecondAt(text, q)) continue;
      *seen = AfterHalf(text, n, readable, p - shared_);
      return p;
    }
  }
  return p;
}
#endif

HalvesSearch::Seen HalvesSearch::Find(const uint8_t* text, int32_t n, int32_t readable,
                                      bool vector) const {
  readable = std::max(readable, n);
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (vector && avx2) {
    // The places before the first the vector loop takes hold only the second half's start.
    const int32_t tail = pattern_.length - shared_;
    for (int32_t p = 0; p < std::min(shared_, n); ++p)
      if (p + tail <= n && SecondAt(text, p)) return AfterHalf(text, n, readable, 0);
    Seen seen = Seen::kNeither;
    const int32_t from = FindAvx2(text, n, readable, &seen);
    if (seen != Seen::kNeither) return seen;
    return FindFrom(text, n, readable, std::max(from, shared_));
  }
#else
  (void)vector;
#endif
  return FindFrom(text, n, readable, 0);
}
