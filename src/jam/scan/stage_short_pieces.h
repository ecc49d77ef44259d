// The first stage's test for a line that could lie wholly inside a match. A stored match that
// runs over two joins or more has a middle stretch of the body that is raw bytes in a row with
// a join on each side, all of it inside the match. When no set of the patterns holds a blank,
// tab, NUL, ">" or line end, such a stretch is a run of pattern bytes with, before it, a line
// end, a blank, tab, NUL or ">" (what the scan takes out at a line start or a cut, or trims
// before one), and either after it blanks, tabs and NULs up to a line end, or it lies in a cut
// piece of a line that the scan strips of all but a few bytes: a piece with a long run of
// blanks, tabs, NULs or ">". Both are found with bit masks over blocks of the text, with no
// step per line; a text with neither needs no walk for matches over two joins.
#pragma once

#include <cstdint>

#include "script/pattern_byte_sets.h"

class ShortPieceTest {
 public:
  // The bytes of the patterns (none of the separators above) and the length of the longest.
  ShortPieceTest(const RawByteSet& bytes, int longest);
  // Whether the n bytes at text (readable of them may be read, n or more), read with the line
  // limit line_limit, may hold such a stretch. vector false takes the portable loop.
  bool MayHold(const uint8_t* text, int32_t n, int32_t readable, int line_limit,
               bool vector = true) const;

 private:
  struct Masks {
    uint64_t ends = 0, trimmed = 0, quotes = 0, bytes = 0;
  };
  struct Carry;
  bool Block(const Masks& masks, int run, Carry* carry) const;
  bool Scan(const uint8_t* text, int32_t n, int run) const;
  bool ScanAvx2(const uint8_t* text, int32_t n, int32_t readable, int run) const;
  Masks Portable(const uint8_t* at, int count) const;
  Masks Avx2(const uint8_t* at) const;

  RawByteSet bytes_;
  int longest_;
  // The set as two tables of nibbles: byte b is in it when low_[b & 15] & high_[b >> 4].
  uint8_t low_[16] = {}, high_[16] = {};
};
