// A pattern of the first stage as a row of raw byte sets, the form both of its tests use: the
// search inside one line and the test of the joins between lines.
#pragma once

#include <cstdint>

#include "jam/scan/first_stage.h"

struct LinearPattern {
  static constexpr int kMaxPlaces = 64;

  uint64_t masks[256] = {};  // bit k: the byte is in the set of place k
  int length = 0;            // places, 1 to kMaxPlaces
  uint64_t last = 0;         // the bit of the last place
  uint64_t prefixes = 0;     // the bits of the places a proper prefix can end at
  bool blank_first = false;  // the first set holds the blank the scan keeps at a line start

  bool Holds(int place, uint8_t byte) const { return (masks[byte] >> place & 1) != 0; }
};

// The row of byte sets that any stored match of pattern holds: its longest stretch of places
// whose spellings are all of one length (a place of several spellings as the union of their
// bytes), at most kMaxPlaces of them. False when there is no such place.
bool LinearOf(const StagePattern& pattern, LinearPattern* out);
