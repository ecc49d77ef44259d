// The first stage's pass that decides whether the walk over the joins is needed, with bit
// masks over blocks of 64 bytes and no step per line. It finds two things:
// - A line that could lie wholly inside a match. A stored match that runs over two joins or
//   more has a middle stretch of the body that is raw bytes in a row with a join on each
//   side, all of it inside the match. When no set of the patterns holds a blank, tab, NUL,
//   ">" or line end (the separators), such a stretch is a run of pattern bytes with a
//   separator before it (what the scan takes out at a line start or a cut, or trims before
//   one), and either blanks, tabs and NULs up to a line end after it, or it lies in a cut
//   piece that the scan strips of all but a few bytes: one with a long run of blanks, tabs,
//   NULs or ">".
// - The runs of pattern bytes long enough to hold a half of a pattern (stage_halves.h): the
//   pass hands on the place where each such stretch ends, and the caller looks for the
//   halves there.
#pragma once

#include <cstdint>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "script/pattern_byte_sets.h"

class ShortPieceTest {
 public:
  // Called with the place where a run of at least the given length of pattern bytes ends;
  // true stops the pass.
  using RunEnd = bool (*)(void* context, int32_t end);
  enum class Found { kNothing, kShortPiece, kStopped };

  // The bytes of the patterns (none a separator), the length of the longest pattern, and
  // the run of pattern bytes to report (1 to 8; 0: none).
  ShortPieceTest(const RawByteSet& bytes, int longest, int run);
  // Passes over the n bytes at text (readable of them may be read, n or more), read with the
  // line limit line_limit, until a line that may lie inside a match is found (kShortPiece) or
  // at_run_end stops it. vector false takes the portable loop.
  Found Scan(const uint8_t* text, int32_t n, int32_t readable, int line_limit, RunEnd at_run_end,
             void* context, bool vector = true) const;
  // Whether the text has a line that may lie inside a match.
  bool MayHold(const uint8_t* text, int32_t n, int32_t readable, int line_limit,
               bool vector = true) const {
    return Scan(text, n, readable, line_limit, nullptr, nullptr, vector) == Found::kShortPiece;
  }

 private:
  struct Masks {
    uint64_t ends = 0, trimmed = 0, quotes = 0, bytes = 0;
  };
  struct Carry;
  struct Pass;
  Found Block(const Masks& masks, int32_t base, const Pass& pass, Carry* carry) const;
  Found ScanPortable(const uint8_t* text, int32_t n, const Pass& pass) const;
  Found ScanAvx2(const uint8_t* text, int32_t n, int32_t readable, const Pass& pass) const;
  Masks Portable(const uint8_t* at, int count) const;
#if defined(__x86_64__)
  Masks Avx2(const uint8_t* at, __m256i low, __m256i high) const;
#endif

  int longest_;
  int run_;
  // The set as two tables of nibbles: byte b is in it when low_[b & 15] & high_[b >> 4].
  uint8_t low_[16] = {}, high_[16] = {};
};
