// The halves of a pattern, which tell whether the first stage's walk over the joins is needed.
// The halves share the middle place (the first runs from the pattern's start to it, the second
// from it to the end), so a split between any two places leaves one of them whole on one
// side: a stored match split at one join of two lines has the first half in the raw text as it
// is, before the join, or the second after it. (A match over two joins or more needs a line
// whose stored bytes all lie inside it: stage_short_pieces.h rules those out.) The blank a line
// start keeps stands for blanks and tabs that the raw text has there, so a pattern with a blank
// in a set is not judged this way, nor one with another separator of the pass that finds the
// places to look at.
#pragma once

#include <cstdint>

#include "jam/scan/stage_pattern.h"

class HalvesOf {
 public:
  explicit HalvesOf(const LinearPattern& pattern);
  // Whether the pattern can be judged by its halves.
  bool Usable() const { return usable_; }
  // The bytes of the first half and of the second.
  int FirstLength() const { return middle_ + 1; }
  int SecondLength() const { return pattern_.length - middle_; }
  // Whether the first (second) half ends at end (its start at 0 or later), and whether the
  // whole pattern starts at start (and ends before n).
  bool FirstEndsAt(const uint8_t* text, int32_t end) const;
  bool SecondEndsAt(const uint8_t* text, int32_t end) const;
  bool WholeAt(const uint8_t* text, int32_t n, int32_t start) const;

 private:
  const LinearPattern& pattern_;
  int middle_ = 0;  // the place both halves hold
  bool usable_ = false;
};
