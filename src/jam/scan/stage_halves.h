// The first stage's search for the halves of a pattern, which tells whether the walk over the
// joins is needed at all. The halves share one place (the first runs from the pattern's start
// to it, the second from it to the end), so a split between any two places leaves one of them
// whole on one side: a stored match split at one join of two lines has the first half in the
// raw text as it is, before the join, or the second after it. (A match over two joins or more
// needs a line whose stored bytes all lie inside it: stage_short_pieces.h rules those out.)
// The blank a line start keeps stands for blanks and tabs that the raw text has there, so a
// pattern with a blank in a set is not searched this way. One pass compares the shared place
// and one more of each half a block at a time; a match of the first half is also where a
// match of the whole pattern would begin.
#pragma once

#include <cstdint>

#include "jam/scan/stage_in_line.h"

class HalvesSearch {
 public:
  enum class Seen { kNeither, kHalf, kWhole };

  HalvesSearch(const LinearPattern& pattern, const InLineSearch& whole);
  // Whether the pattern can be searched by its halves.
  bool Usable() const { return usable_; }
  // What lies in the n bytes at text, of which readable (n or more) may be read: the whole
  // pattern, a half of it only, or neither. vector false takes the portable loop alone.
  Seen Find(const uint8_t* text, int32_t n, int32_t readable, bool vector = true) const;

 private:
  // Whether the first (second) half lies with its shared place at p.
  bool FirstAt(const uint8_t* text, int32_t p) const;
  bool SecondAt(const uint8_t* text, int32_t p) const;
  Seen AfterHalf(const uint8_t* text, int32_t n, int32_t readable, int32_t from) const;
  Seen FindFrom(const uint8_t* text, int32_t n, int32_t readable, int32_t from) const;
  int32_t FindAvx2(const uint8_t* text, int32_t n, int32_t readable, Seen* seen) const;

  const LinearPattern& pattern_;
  const InLineSearch& whole_;
  int shared_ = 0;  // the place both halves hold
  // Filters at the shared place, at one more place of the first half and of the second;
  // their places counted from the shared one.
  PlaceFilter at_shared_, in_first_, in_second_;
  bool usable_ = false;
};
