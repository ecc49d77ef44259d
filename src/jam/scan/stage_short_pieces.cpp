#include "jam/scan/stage_short_pieces.h"

#include <algorithm>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "jam/scan/line_rules.h"

namespace {

constexpr uint8_t kCR = 13, kLF = 10;

}  // namespace

// What a block hands on to the next: whether its last byte separates, the additions in flight
// (a run of pattern bytes, a run of trimmed bytes after one), the separator run at its end,
// and its runs of pattern bytes of lengths 1 to 4 (for runs across the blocks' border).
struct ShortPieceTest::Carry {
  uint64_t separated = 1;  // the text's start counts as a line end
  unsigned char run_carry = 0, trim_carry = 0;
  int separators = 0;
  uint64_t runs1 = 0, runs2 = 0, runs3 = 0, runs4 = 0;
};

// What one pass needs besides the masks.
struct ShortPieceTest::Pass {
  int strip_run;  // a run of separators this long may leave a cut piece short
  RunEnd at_run_end;
  void* context;
};

ShortPieceTest::ShortPieceTest(const RawByteSet& bytes, int longest, int run)
    : longest_(longest), run_(std::clamp(run, 0, 8)) {
  // Each high nibble's row of low nibbles gets a bit, rows alike share it; past eight rows
  // the last bit stands for the rest, a larger set (the masks take the separators out).
  std::vector<uint16_t> rows;
  for (int h = 0; h < 16; ++h) {
    uint16_t row = 0;
    for (int l = 0; l < 16; ++l)
      if (bytes.test(static_cast<size_t>(h * 16 + l))) row |= static_cast<uint16_t>(1u << l);
    if (row == 0) continue;
    auto it = std::find(rows.begin(), rows.end(), row);
    const size_t bit = std::min<size_t>(static_cast<size_t>(it - rows.begin()), 7);
    if (it == rows.end()) rows.push_back(row);
    high_[h] |= static_cast<uint8_t>(1u << bit);
    for (int l = 0; l < 16; ++l)
      if ((row >> l & 1) != 0) low_[l] |= static_cast<uint8_t>(1u << bit);
  }
}

ShortPieceTest::Masks ShortPieceTest::Portable(const uint8_t* at, int count) const {
  Masks m;
  for (int k = 0; k < count; ++k) {
    const uint8_t c = at[k];
    const uint64_t bit = uint64_t{1} << k;
    if (c == kCR || c == kLF) m.ends |= bit;
    if (c == ' ' || c == '\t' || c == 0) m.trimmed |= bit;
    if (c == '>') m.quotes |= bit;
    if ((low_[c & 15] & high_[c >> 4]) != 0) m.bytes |= bit;
  }
  return m;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) inline ShortPieceTest::Masks ShortPieceTest::Avx2(
    const uint8_t* at, __m256i low, __m256i high) const {
  const __m256i nibble = _mm256_set1_epi8(0x0f), zero = _mm256_setzero_si256();
  Masks m;
  for (int half = 0; half < 2; ++half) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32 * half));
    const __m256i ends = _mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(kCR)),
                                         _mm256_cmpeq_epi8(x, _mm256_set1_epi8(kLF)));
    const __m256i trimmed =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(' ')),
                                        _mm256_cmpeq_epi8(x, _mm256_set1_epi8('\t'))),
                        _mm256_cmpeq_epi8(x, zero));
    const __m256i quotes = _mm256_cmpeq_epi8(x, _mm256_set1_epi8('>'));
    const __m256i lo = _mm256_shuffle_epi8(low, _mm256_and_si256(x, nibble));
    const __m256i hi = _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble));
    const __m256i outside = _mm256_cmpeq_epi8(_mm256_and_si256(lo, hi), zero);
    const int shift = 32 * half;
    m.ends |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(ends))} << shift;
    m.trimmed |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(trimmed))} << shift;
    m.quotes |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(quotes))} << shift;
    m.bytes |= uint64_t{~static_cast<uint32_t>(_mm256_movemask_epi8(outside))} << shift;
  }
  return m;
}
#endif

namespace {

// x shifted up by k bits (1 to 63), the top bits of the block before coming in below.
inline uint64_t Up(uint64_t x, uint64_t before, int k) {
  return (x << k) | (before >> (64 - k));
}

}  // namespace

// One block of 64 bytes at base (bit k: byte base + k).
inline ShortPieceTest::Found ShortPieceTest::Block(const Masks& m, int32_t base, const Pass& pass,
                                                   Carry* carry) const {
  const uint64_t separators = m.ends | m.trimmed | m.quotes;
  const uint64_t bytes = m.bytes & ~separators;
  // Runs of pattern bytes with a separator before them: adding each one's first bit carries
  // through it and leaves the bit after it.
  const uint64_t starts = bytes & ((separators << 1) | carry->separated);
  unsigned long long sum = 0;
  carry->run_carry = static_cast<unsigned char>(
      __builtin_add_overflow(bytes, starts, &sum) |
      __builtin_add_overflow(sum, static_cast<uint64_t>(carry->run_carry), &sum));
  const uint64_t after = sum & ~bytes;
  if ((after & m.ends) != 0) return Found::kShortPiece;
  // Those followed by trimmed bytes: the same through the trimmed run, to a line end.
  const uint64_t seeds = after & m.trimmed;
  if ((seeds | carry->trim_carry) != 0) {
    unsigned long long landed = 0;
    carry->trim_carry = static_cast<unsigned char>(
        __builtin_add_overflow(m.trimmed, seeds, &landed) |
        __builtin_add_overflow(landed, static_cast<uint64_t>(carry->trim_carry), &landed));
    if ((landed & ~m.trimmed & m.ends) != 0) return Found::kShortPiece;
  }
  carry->separated = separators >> 63;
  // A long run of what the scan strips.
  const uint64_t strip = m.trimmed | m.quotes;
  const int run = pass.strip_run;
  if (strip == ~uint64_t{0}) {
    carry->separators += 64;
    if (carry->separators >= run) return Found::kShortPiece;
  } else {
    if (carry->separators + __builtin_ctzll(~strip) >= run) return Found::kShortPiece;
    carry->separators = __builtin_clzll(~strip);
    if (__builtin_popcountll(strip) >= run) {  // most blocks: too few for a run
      uint64_t within = strip;
      for (int len = 1; len < run;) {
        const int shift = std::min(len, run - len);
        within &= within >> shift;
        len += shift;
      }
      if (within != 0) return Found::kShortPiece;
    }
  }
  if (run_ == 0) return Found::kNothing;
  // The ends of runs of at least run_ pattern bytes: runsk marks those of k bytes or more.
  const uint64_t runs1 = bytes;
  const uint64_t runs2 = runs1 & Up(runs1, carry->runs1, 1);
  const uint64_t runs3 = runs2 & Up(runs1, carry->runs1, 2);
  const uint64_t runs4 = runs2 & Up(runs2, carry->runs2, 2);
  uint64_t ends = 0;
  switch (run_) {
    case 1:
      ends = runs1;
      break;
    case 2:
      ends = runs2;
      break;
    case 3:
      ends = runs3;
      break;
    case 4:
      ends = runs4;
      break;
    case 5:
      ends = runs4 & Up(runs1, carry->runs1, 4);
      break;
    case 6:
      ends = runs4 & Up(runs2, carry->runs2, 4);
      break;
    case 7:
      ends = runs4 & Up(runs3, carry->runs3, 4);
      break;
    default:
      ends = runs4 & Up(runs4, carry->runs4, 4);
      break;
  }
  carry->runs1 = runs1;
  carry->runs2 = runs2;
  carry->runs3 = runs3;
  carry->runs4 = runs4;
  for (; ends != 0; ends &= ends - 1)
    if (pass.at_run_end(pass.context, base + __builtin_ctzll(ends))) return Found::kStopped;
  return Found::kNothing;
}

namespace {

// The masks of the last block, of count bytes (fewer than 64): the text's end counts as a line
// end, the bytes past it as nothing.
template <typename Masks>
inline void EndBlock(int count, Masks* m) {
  const uint64_t kept = (uint64_t{1} << count) - 1;
  m->trimmed &= kept;
  m->quotes &= kept;
  m->bytes &= kept;
  m->ends = (m->ends & kept) | (uint64_t{1} << count);
}

}  // namespace

ShortPieceTest::Found ShortPieceTest::ScanPortable(const uint8_t* text, int32_t n,
                                                   const Pass& pass) const {
  Carry carry;
  for (int32_t base = 0;; base += 64) {
    const int count = static_cast<int>(std::min<int32_t>(64, n - base));
    Masks m = Portable(text + base, count);
    if (count < 64) EndBlock(count, &m);
    const Found found = Block(m, base, pass, &carry);
    if (found != Found::kNothing || count < 64) return found;
  }
}

#if defined(__x86_64__)
__attribute__((target("avx2,popcnt"))) ShortPieceTest::Found ShortPieceTest::ScanAvx2(
    const uint8_t* text, int32_t n, int32_t readable, const Pass& pass) const {
  const __m256i low =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low_)));
  const __m256i high =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(high_)));
  Carry carry;
  for (int32_t base = 0;; base += 64) {
    const int count = static_cast<int>(std::min<int32_t>(64, n - base));
    Masks m = base + 64 <= readable ? Avx2(text + base, low, high) : Portable(text + base, count);
    if (count < 64) EndBlock(count, &m);
    const Found found = Block(m, base, pass, &carry);
    if (found != Found::kNothing || count < 64) return found;
  }
}
#endif

ShortPieceTest::Found ShortPieceTest::Scan(const uint8_t* text, int32_t n, int32_t readable,
                                           int line_limit, RunEnd at_run_end, void* context,
                                           bool vector) const {
  // A cut piece holds at least this many raw bytes; one that stores at most longest of them
  // has lost the rest to its quote prefix (up to four bytes and a run of ">" and blanks) and
  // its trimmed end: one of those two runs is at least half of them.
  const int shortest = std::min(std::clamp(line_limit, 2, 255), line_rules::kQuoteLimit) - 1;
  const Pass pass{std::min(64, (shortest - longest_ - 4) / 2), at_run_end, context};
  if (pass.strip_run < 2) return Found::kShortPiece;
  if (run_ != 0 && at_run_end == nullptr) return Found::kShortPiece;  // nobody to tell
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  if (vector && avx2) return ScanAvx2(text, n, std::max(readable, n), pass);
#else
  (void)readable;
  (void)vector;
#endif
  return ScanPortable(text, n, pass);
}
