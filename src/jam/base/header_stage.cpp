/*
 * Turns the text tests of a header script into byte searches over a message's raw subfield area,
 * so that a test can be ruled out early. The HeaderStage constructor puts the searches of the
 * tests into one shared list, where a test keeps its range. An AreaSearch chooses its filter
 * places when it is made, and the searches afterwards only read them. The vector steps need an
 * area that holds at least one full block at the farther place, which Find checks before it calls
 * them; with less, their last block would start before the text.
 */
#include "jam/base/header_stage.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <vector>

#include "script/pattern_byte_sets.h"
#include "script/search_fold.h"

namespace {

// How often a byte stands in a header area, roughly: the letters by their rank in English
// text, digits and blanks common (addresses, serial numbers, dates), other bytes rare.
int Commonness(int b) {
  static const char kByRank[] = "etaoinshrdlcumwfgypbvkjxqz";
  // Capitals score as their small letters, so a place that takes both cases counts twice: {e, E}
  // gives 40 + 40 = 80 and {z, Z} gives 15 + 15 = 30, while a lone '@' gives 5.
  if (b >= 'A' && b <= 'Z') b += 'a' - 'A';
  for (int k = 0; kByRank[k] != 0; ++k)
    if (kByRank[k] == b) return 40 - k;
  if ((b >= '0' && b <= '9') || b == ' ') return 30;
  return 5;
}

}  // namespace

AreaSearch::AreaSearch(const LinearPattern& pattern) : pattern_(pattern) {
  // The places of few bytes, rarest first: the two first filter.
  struct Place {
    int place, score;
    std::vector<uint8_t> bytes;
  };
  std::vector<Place> few;
  for (int k = 0; k < pattern.length; ++k) {
    Place p{k, 0, {}};
    for (int b = 0; b < 256; ++b) {
      if (!pattern.Holds(k, static_cast<uint8_t>(b))) continue;
      p.bytes.push_back(static_cast<uint8_t>(b));
      p.score += Commonness(b);
    }
    // A place that takes more than kMaxFilterBytes values is left out of the filter only;
    // MatchesAt still tests it.
    if (!p.bytes.empty() && p.bytes.size() <= kMaxFilterBytes) few.push_back(std::move(p));
  }
  std::stable_sort(few.begin(), few.end(),
                   [](const Place& a, const Place& b) { return a.score < b.score; });
  // One place filters alone, as both.
  for (size_t f = 0; f < 2 && !few.empty(); ++f) {
    // With a single usable place, min(1, 0) picks entry 0 again, so the steps need no case of
    // their own for it.
    const Place& p = few[std::min(f, few.size() - 1)];
    places_[f] = p.place;
    counts_[f] = static_cast<int>(p.bytes.size());
    std::copy(p.bytes.begin(), p.bytes.end(), bytes_[f]);
  }
  // Both places compare as many bytes, 2, 4 or 8, so that the steps have no loop inside.
  const int most = std::max(counts_[0], counts_[1]);
  // Counts of 1 and 3 give most = 3 and so count = 4 for both places.
  const int count = most <= 2 ? 2 : most <= 4 ? 4 : kMaxFilterBytes;
  for (int f = 0; f < 2 && counts_[0] > 0; ++f) {
    // Repeating a byte the place already takes fills the set without letting any other byte
    // through; zeros left here would make NUL bytes pass the filter.
    for (int k = counts_[f]; k < count; ++k) bytes_[f][k] = bytes_[f][0];
    counts_[f] = count;
  }
  // A block loaded at start i reads up to i + reach_ + its width, so this sets how long a text
  // must be for a vector step.
  reach_ = std::max(places_[0], places_[1]);
#if defined(__x86_64__)
  avx2_ = __builtin_cpu_supports("avx2");
#endif
}

// Reads up to pattern_.length bytes without a bound of its own; the caller makes sure that they
// lie inside the text.
bool AreaSearch::MatchesAt(const uint8_t* at) const {
  for (int k = 0; k < pattern_.length; ++k)
    if (!pattern_.Holds(k, at[k])) return false;
  return true;
}

bool AreaSearch::FindFrom(const uint8_t* text, int32_t from, int32_t n) const {
  for (int32_t i = from; i + pattern_.length <= n; ++i)
    if (MatchesAt(text + i)) return true;
  return false;
}

// Both steps: blocks of starts from 0 on, the last block moved back so that it ends where
// the text ends (its starts partly tried already); a start is looked at whole only where
// both places agree and the pattern fits.
#if defined(__x86_64__)
template <int kCount>
__attribute__((target("avx2"))) bool FindAvx2Of(const uint8_t* text, int32_t n, const int* places,
                                                const uint8_t (*bytes)[AreaSearch::kMaxFilterBytes],
                                                int32_t end, int32_t last,
                                                const AreaSearch& search) {
  __m256i set0[kCount], set1[kCount];
  for (int k = 0; k < kCount; ++k) {
    set0[k] = _mm256_set1_epi8(static_cast<char>(bytes[0][k]));
    set1[k] = _mm256_set1_epi8(static_cast<char>(bytes[1][k]));
  }
  (void)n;
  for (int32_t i = 0;; i += 32) {
    // With n = 100, reach_ = 5 and so last = 63, the blocks start at 0, 32 and 63. Moving the
    // third back from 64 keeps its load inside the text.
    if (i > last) i = last;
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + places[0]));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + places[1]));
    __m256i hx = _mm256_cmpeq_epi8(x, set0[0]), hy = _mm256_cmpeq_epi8(y, set1[0]);
    for (int k = 1; k < kCount; ++k) {
      hx = _mm256_or_si256(hx, _mm256_cmpeq_epi8(x, set0[k]));
      hy = _mm256_or_si256(hy, _mm256_cmpeq_epi8(y, set1[k]));
    }
    // Bit k stands for the start i + k, set where both places hold one of their bytes.
    uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(hx, hy)));
    while (bits != 0) {
      const int32_t at = i + __builtin_ctz(bits);
      // The bound comes first, since the filter can agree at a start where the rest of the pattern
      // would run past the text. With n = 100 and a pattern of 8 bytes end is 93, so start 93 is
      // refused before MatchesAt reads on.
      if (at < end && search.MatchesAt(text + at)) return true;
      bits &= bits - 1;
    }
    if (i == last) return false;
  }
}

bool AreaSearch::FindAvx2(const uint8_t* text, int32_t n) const {
  // No start is missed: the last block reaches start n - 1 - reach_, and reach_ is at most length
  // - 1, so that is never before n - length, the last start that fits.
  const int32_t end = n - pattern_.length + 1, last = n - 32 - reach_;
  // The constructor gave both places the same count, so the first decides for both.
  switch (counts_[0]) {
    case 2:
      return FindAvx2Of<2>(text, n, places_, bytes_, end, last, *this);
    case 4:
      return FindAvx2Of<4>(text, n, places_, bytes_, end, last, *this);
    default:
      return FindAvx2Of<kMaxFilterBytes>(text, n, places_, bytes_, end, last, *this);
  }
}
#else
// avx2_ stays false in such a build, so Find does not choose this step.
bool AreaSearch::FindAvx2(const uint8_t* text, int32_t n) const {
  return FindSse2(text, n);
}
#endif

#if defined(__SSE2__)
template <int kCount>
bool FindSse2Of(const uint8_t* text, const int* places,
                const uint8_t (*bytes)[AreaSearch::kMaxFilterBytes], int32_t end, int32_t last,
                const AreaSearch& search) {
  __m128i set0[kCount], set1[kCount];
  for (int k = 0; k < kCount; ++k) {
    set0[k] = _mm_set1_epi8(static_cast<char>(bytes[0][k]));
    set1[k] = _mm_set1_epi8(static_cast<char>(bytes[1][k]));
  }
  for (int32_t i = 0;; i += 16) {
    if (i > last) i = last;
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + places[0]));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + places[1]));
    __m128i hx = _mm_cmpeq_epi8(x, set0[0]), hy = _mm_cmpeq_epi8(y, set1[0]);
    for (int k = 1; k < kCount; ++k) {
      hx = _mm_or_si128(hx, _mm_cmpeq_epi8(x, set0[k]));
      hy = _mm_or_si128(hy, _mm_cmpeq_epi8(y, set1[k]));
    }
    unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(hx, hy)));
    while (bits != 0) {
      const int32_t at = i + __builtin_ctz(bits);
      if (at < end && search.MatchesAt(text + at)) return true;
      bits &= bits - 1;
    }
    if (i == last) return false;
  }
}

bool AreaSearch::FindSse2(const uint8_t* text, int32_t n) const {
  // The bounds of FindAvx2 with blocks of 16: n = 40 and reach_ = 5 give last = 19, and the blocks
  // start at 0, 16 and 19.
  const int32_t end = n - pattern_.length + 1, last = n - 16 - reach_;
  switch (counts_[0]) {
    case 2:
      return FindSse2Of<2>(text, places_, bytes_, end, last, *this);
    case 4:
      return FindSse2Of<4>(text, places_, bytes_, end, last, *this);
    default:
      return FindSse2Of<kMaxFilterBytes>(text, places_, bytes_, end, last, *this);
  }
}
#else
bool AreaSearch::FindSse2(const uint8_t* text, int32_t n) const {
  return FindFrom(text, 0, n);
}
#endif

HeaderStage::HeaderStage(const HeaderScript& script) : serial_(script.Serial()) {
  for (const HeaderScript::TextTest& text_test : script.TextTests()) {
    Test test;
    test.first = test.end = static_cast<int32_t>(searches_.size());
    test.judged = !text_test.wildcard;
    for (const SearchPattern& p : text_test.set->Patterns) {
      // One pattern that cannot be searched for spoils the whole test: it might occur unseen, so
      // the absence of the others would prove nothing.
      if (!test.judged) break;
      LinearPattern linear;
      test.judged =
          !p.text.empty() &&
          LinearOf(StagePatternOfBytes(RawByteSetsOf(p.text, SearchCaseTable.data())), &linear);
      if (test.judged) searches_.emplace_back(linear);
    }
    if (test.judged) {
      test.end = static_cast<int32_t>(searches_.size());
    } else {
      // Drops the searches this test had already added. If the list held 5 and two more went in
      // before the third pattern failed, it returns to 5 and the range is empty.
      searches_.erase(searches_.begin() + test.first, searches_.end());
      test.end = test.first;
    }
    // Added for unjudged tests too, because RuledOut finds a test by its place in TextTests.
    tests_.push_back(test);
  }
}
