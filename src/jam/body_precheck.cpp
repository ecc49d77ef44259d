// The pre-check of a literal body search over the raw text: the pair test of body_precheck.h,
// 32 bytes at a time with AVX2 where the processor has it, sixteen with SSE2, byte by byte
// without either (the same answers).
#include "jam/body_precheck.h"

#include "jam/jam_reader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TRAWLEX_AVX2 1
#endif

namespace {

constexpr uint8_t kCR = 13, kLF = 10;
// The scan's own rules (see JamReader): the pre-check is sound only while they are the same.
constexpr int kQuoteZone = JamReader::kQuoteZone;
constexpr int kMaxPairs = 6;  // pairs tested per pattern
constexpr const char* kOrigin = JamReader::kOriginMark;
constexpr int32_t kOriginWindow = JamReader::kOriginWindow;
constexpr uint32_t kReorderEvery = 512;  // messages between two sortings of the pairs
constexpr uint8_t kLastGapByte = 32;

std::atomic<int> best_path{static_cast<int>(BodyPrecheck::Path::kAvx2)};

bool Uses(BodyPrecheck::Path path) {
  return best_path.load(std::memory_order_relaxed) >= static_cast<int>(path) &&
         BodyPrecheck::HasPath(path);
}

// How often a folded byte turns up in echomail, roughly (higher: more often); the pairs whose
// bytes are rare rule out the most messages.
int Commonness(uint8_t c) {
  static const char kLatin[] = "ETAOINSRHLDCUMFPGWYBVKXJQZ";  // most common first
  if (c >= 'A' && c <= 'Z') return 90 - static_cast<int>(std::strchr(kLatin, c) - kLatin) * 3;
  if (c >= 128) return 60;
  if (c == '.' || c == ',' || c == '-' || c == '>') return 40;
  if (c >= '0' && c <= '9') return 30;
  return 10;
}

}  // namespace

BodyPrecheck::BodyPrecheck(const uint8_t* pattern, int m, const uint8_t* fold) {
  bool folded_gap[256] = {};
  for (uint8_t c : {uint8_t{0}, uint8_t{'\t'}, kLF, kCR, uint8_t{' '}}) folded_gap[fold[c]] = true;
  folded_gap[kCR] = true;  // the CR put before a tear line
  for (int c = 0; c < 256; ++c) {
    gap_[c] = folded_gap[fold[c]];
    if (gap_[c] && c > kLastGapByte) gap_fast_ = false;
  }
  // Bytes up to 32 count as gap bytes too where that lets one compare find them all: a test
  // that finds more places rules out no message wrongly.
  if (gap_fast_)
    for (int c = 0; c <= kLastGapByte; ++c) gap_[c] = true;
  for (int k = 0; k < m; ++k)
    if (!folded_gap[pattern[k]]) kept_.push_back(pattern[k]);

  auto set_of = [fold](uint8_t folded) {
    ByteSet set;
    for (int c = 0; c < 256; ++c) {
      if (fold[c] != folded) continue;
      set.member[c] = true;
      if (set.count < 4) set.bytes[set.count] = static_cast<uint8_t>(c);
      ++set.count;
    }
    set.all_in_vector = set.count >= 1 && set.count <= 4;
    for (int k = set.count; k < 4 && set.count >= 1; ++k) set.bytes[k] = set.bytes[0];
    set.case_pair =
        set.count == 2 && (set.bytes[0] | 32) == set.bytes[1] && set.bytes[0] != set.bytes[1];
    return set;
  };
  const int kept = static_cast<int>(kept_.size());
  decisive_ = kept > 0;
  if (kept == 1) single_ = set_of(kept_[0]);
  // The pairs: the rarest first byte weighs most (it also rarely ends a word before a blank).
  std::vector<int> order;
  for (int k = 0; k + 1 < kept; ++k) order.push_back(k);
  auto score = [this](int k) { return 2 * Commonness(kept_[k]) + Commonness(kept_[k + 1]); };
  std::stable_sort(order.begin(), order.end(),
                   [&score](int x, int y) { return score(x) < score(y); });
  for (int k : order) {
    if (static_cast<int>(pairs_.size()) == kMaxPairs) break;
    bool seen = false;
    for (int j : order) {
      if (j == k) break;
      seen = seen || (kept_[j] == kept_[k] && kept_[j + 1] == kept_[k + 1]);
    }
    if (!seen) pairs_.push_back(Pair{set_of(kept_[k]), set_of(kept_[k + 1])});
  }
  for (size_t k = 0; k < pairs_.size(); ++k) order_.push_back(static_cast<int>(k));
  for (int c = 255; c > kLastGapByte; --c) {
    bool used = gap_[c] || c == '>';
    for (const Pair& pair : pairs_) used = used || pair.first.member[c] || pair.second.member[c];
    if (!used) {
      filler_ = static_cast<uint8_t>(c);
      break;
    }
  }
  joined_.assign(pairs_.size(), 0);
  for (int k = 0; k < 8; ++k)
    for (int c = 0; c < 256; ++c) origin_[k][c] = fold[c] == static_cast<uint8_t>(kOrigin[k]);
}

// The scan leaves out the first line that contains "* ORIGIN" (folded) and ends fewer than
// 16 bytes before the end of the text, and all after it. A line that holds it, begins after a
// line end (or at the start), is too short for a cut and ends so late is surely such a line,
// or comes after one.
int32_t BodyPrecheck::StoredEnd(const uint8_t* t, int32_t n, int min_cut) const {
  const int32_t lowest = std::max<int32_t>(0, n - kOriginWindow - min_cut - 8);
  for (int32_t p = n - 8; p >= lowest; --p) {
    if (!origin_[0][t[p]]) continue;
    int k = 0;
    while (k < 8 && origin_[k][t[p + k]]) ++k;
    if (k < 8) continue;
    int32_t e = p + 8;  // the line end after it
    while (e < n && t[e] != kCR && t[e] != kLF) ++e;
    int32_t after = e < n ? e + 1 : n;
    if (e < n && t[e] == kCR && after < n && t[after] == kLF) ++after;
    int32_t s = p;  // the line start before it
    while (s > 0 && t[s - 1] != kCR && t[s - 1] != kLF) --s;
    bool has_end = false;
    for (int32_t j = p; j < p + 8; ++j) has_end = has_end || t[j] == kCR || t[j] == kLF;
    if (!has_end && n - after < kOriginWindow && e - s < min_cut) return s;
  }
  return n;
}

bool BodyPrecheck::CutPossible(const uint8_t* t, int32_t j, int min_cut) {
  if (j < min_cut) return false;
  for (int32_t k = j - 1; k >= j - min_cut; --k)
    if (t[k] == kCR || t[k] == kLF) return false;
  return true;
}

bool BodyPrecheck::QuoteJoin(const uint8_t* t, int32_t n, int32_t i, int min_cut) {
  const int32_t j = i + 1;  // where the line would begin
  bool quote = false;
  for (int32_t k = j; k < j + kQuoteZone && k < n; ++k) quote = quote || t[k] == '>';
  return quote && CutPossible(t, j, min_cut);
}

bool BodyPrecheck::PairAtScalar(const Pair& pair, const uint8_t* t, int32_t n, int32_t i,
                                int min_cut) const {
  if (!pair.first.member[t[i]]) return false;
  const uint8_t next = t[i + 1];
  return pair.second.member[next] || gap_[next] || QuoteJoin(t, n, i, min_cut);
}

#if defined(__SSE2__)
namespace {

inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline __m128i Member(__m128i x, const uint8_t* bytes, bool case_pair) {
  if (case_pair)
    return _mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(32)),
                          _mm_set1_epi8(static_cast<char>(bytes[1])));
  const __m128i h0 = _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(bytes[0])));
  const __m128i h1 = _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(bytes[1])));
  const __m128i h2 = _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(bytes[2])));
  const __m128i h3 = _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(bytes[3])));
  return _mm_or_si128(_mm_or_si128(h0, h1), _mm_or_si128(h2, h3));
}

inline unsigned Bits(__m128i x) {
  return static_cast<unsigned>(_mm_movemask_epi8(x));
}

}  // namespace

bool BodyPrecheck::JoinBlocks(const Pair& pair, const uint8_t* loads, int32_t blocks,
                              const uint8_t* t, int32_t at, int min_cut) const {
  const __m128i last_gap = _mm_set1_epi8(static_cast<char>(kLastGapByte));
  const __m128i quote = _mm_set1_epi8('>');
  const uint8_t* first_bytes = pair.first.bytes;
  const uint8_t* second_bytes = pair.second.bytes;
  const bool first_case = pair.first.case_pair, second_case = pair.second.case_pair;
  for (int32_t block = 0; block < blocks; ++block, loads += 64, at += 64) {
    uint64_t first = 0, joined = 0, q = 0;
    for (int k = 0; k < 64; k += 16) {
      const __m128i x0 = Load(loads + k), x1 = Load(loads + k + 1);
      const __m128i a = Member(x0, first_bytes, first_case);
      const __m128i gap = _mm_cmpeq_epi8(_mm_min_epu8(x1, last_gap), x1);
      const __m128i b = _mm_or_si128(Member(x1, second_bytes, second_case), gap);
      first |= static_cast<uint64_t>(Bits(a)) << k;
      joined |= static_cast<uint64_t>(Bits(_mm_and_si128(a, b))) << k;
      q |= static_cast<uint64_t>(Bits(_mm_cmpeq_epi8(x1, quote))) << k;
    }
    if (joined != 0) return true;
    if (first == 0) continue;
    const uint64_t hi = Bits(_mm_cmpeq_epi8(Load(loads + 65), quote)) & 15u;
    if (QuoteNear(first, q, hi, t, at, min_cut)) return true;
  }
  return false;
}
#endif

bool BodyPrecheck::QuoteNear(uint64_t first, uint64_t q, uint64_t hi, const uint8_t* t, int32_t at,
                             int min_cut) {
  // A ">" among the five bytes after a first byte: a quote prefix after a cut may join.
  uint64_t near = q | q >> 1 | q >> 2 | q >> 3 | q >> 4 | hi << 63 | hi << 62 | hi << 61 | hi << 60;
  near &= first;
  while (near != 0) {
    if (CutPossible(t, at + __builtin_ctzll(near) + 1, min_cut)) return true;
    near &= near - 1;
  }
  return false;
}

#if defined(TRAWLEX_AVX2)
namespace {

__attribute__((target("avx2"))) inline __m256i Load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline __m256i Member32(__m256i x, const uint8_t* bytes,
                                                        bool case_pair) {
  if (case_pair)
    return _mm256_cmpeq_epi8(_mm256_or_si256(x, _mm256_set1_epi8(32)),
                             _mm256_set1_epi8(static_cast<char>(bytes[1])));
  const __m256i h0 = _mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(bytes[0])));
  const __m256i h1 = _mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(bytes[1])));
  const __m256i h2 = _mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(bytes[2])));
  const __m256i h3 = _mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(bytes[3])));
  return _mm256_or_si256(_mm256_or_si256(h0, h1), _mm256_or_si256(h2, h3));
}

__attribute__((target("avx2"))) inline uint64_t Bits32(__m256i x) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(x));
}

}  // namespace

// The SSE2 test above, 32 places per step.
__attribute__((target("avx2"))) bool BodyPrecheck::JoinBlocksAvx2(const Pair& pair,
                                                                  const uint8_t* loads,
                                                                  int32_t blocks, const uint8_t* t,
                                                                  int32_t at, int min_cut) const {
  const __m256i last_gap = _mm256_set1_epi8(static_cast<char>(kLastGapByte));
  const __m256i quote = _mm256_set1_epi8('>');
  const uint8_t* first_bytes = pair.first.bytes;
  const uint8_t* second_bytes = pair.second.bytes;
  const bool first_case = pair.first.case_pair, second_case = pair.second.case_pair;
  for (int32_t block = 0; block < blocks; ++block, loads += 64, at += 64) {
    uint64_t first = 0, joined = 0, q = 0;
    for (int k = 0; k < 64; k += 32) {
      const __m256i x0 = Load32(loads + k), x1 = Load32(loads + k + 1);
      const __m256i a = Member32(x0, first_bytes, first_case);
      const __m256i gap = _mm256_cmpeq_epi8(_mm256_min_epu8(x1, last_gap), x1);
      const __m256i b = _mm256_or_si256(Member32(x1, second_bytes, second_case), gap);
      first |= Bits32(a) << k;
      joined |= Bits32(_mm256_and_si256(a, b)) << k;
      q |= Bits32(_mm256_cmpeq_epi8(x1, quote)) << k;
    }
    if (joined != 0) return true;
    if (first == 0) continue;
    // Sixteen bytes here: no more than 81 past the block's start may be read.
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(loads + 65));
    const uint64_t hi =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(after, _mm_set1_epi8('>')))) & 15u;
    if (QuoteNear(first, q, hi, t, at, min_cut)) return true;
  }
  return false;
}
#else
bool BodyPrecheck::JoinBlocksAvx2(const Pair&, const uint8_t*, int32_t, const uint8_t*, int32_t,
                                  int) const {
  return false;  // never chosen: HasPath says there is no such path
}
#endif

bool BodyPrecheck::HasPath(Path path) {
  switch (path) {
    case Path::kPortable:
      return true;
    case Path::kSse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case Path::kAvx2:
#if defined(TRAWLEX_AVX2)
      static const bool has = __builtin_cpu_supports("avx2");
      return has;
#else
      return false;
#endif
  }
  return false;
}

void BodyPrecheck::SetPath(Path path) {
  best_path.store(static_cast<int>(path));
}

bool BodyPrecheck::PairMayJoin(const Pair& pair, const uint8_t* t, int32_t n, int min_cut) const {
#if defined(__SSE2__)
  if (Uses(Path::kSse2) && gap_fast_ && filler_ != 0 && pair.first.all_in_vector &&
      pair.second.all_in_vector) {
    const bool avx2 = Uses(Path::kAvx2);
    const auto join = [&](const uint8_t* loads, int32_t blocks, int32_t at) {
      return avx2 ? JoinBlocksAvx2(pair, loads, blocks, t, at, min_cut)
                  : JoinBlocks(pair, loads, blocks, t, at, min_cut);
    };
    // The blocks whose bytes all lie in the text, then the rest from a copy that the filler
    // follows.
    const int32_t whole = n >= 81 ? (n - 81) / 64 + 1 : 0;
    if (join(t, whole, 0)) return true;
    const int32_t from = whole * 64;
    uint8_t tail[64 * 3 + 81];
    std::memset(tail, filler_, sizeof tail);
    // An empty text may come without a buffer at all: nothing to copy then.
    if (n > from) std::memcpy(tail, t + from, static_cast<size_t>(n - from));
    return join(tail, (n - from + 63) / 64, from);
  }
#endif
  for (int32_t i = 0; i + 1 < n; ++i)
    if (PairAtScalar(pair, t, n, i, min_cut)) return true;
  return false;
}

bool BodyPrecheck::AnyOf(const ByteSet& set, const uint8_t* t, int32_t n) const {
  int32_t i = 0;
#if defined(__SSE2__)
  if (Uses(Path::kSse2) && set.all_in_vector) {
    for (; i + 16 <= n; i += 16)
      if (Bits(Member(Load(t + i), set.bytes, set.case_pair)) != 0) return true;
  }
#endif
  for (; i < n; ++i)
    if (set.member[t[i]]) return true;
  return false;
}

bool BodyPrecheck::MayOccur(const uint8_t* text, int32_t n, int line_limit) const {
  if (!decisive_) return true;
  const int min_cut = std::min(std::clamp(line_limit, 2, 255), JamReader::kQuoteLimit) - 1;
  n = StoredEnd(text, n, min_cut);
  if (kept_.size() == 1) return AnyOf(single_, text, n);
  if (++checks_ % kReorderEvery == 0) {
    std::stable_sort(order_.begin(), order_.end(),
                     [this](int x, int y) { return joined_[x] < joined_[y]; });
  }
  for (int k : order_) {
    if (!PairMayJoin(pairs_[k], text, n, min_cut)) return false;
    ++joined_[k];
  }
  return true;
}

const BodyPrecheck& BodyPrecheckCache::For(const uint8_t* pattern, int m, const uint8_t* fold) {
  key_.assign(reinterpret_cast<const char*>(&fold), sizeof fold);
  key_.append(reinterpret_cast<const char*>(pattern), static_cast<size_t>(m));
  auto [it, added] = entries_.try_emplace(key_);
  if (added) it->second = std::make_unique<BodyPrecheck>(pattern, m, fold);
  return *it->second;
}
