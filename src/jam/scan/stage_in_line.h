// The first stage's search inside one line: a stored match that lies in one line's kept
// bytes lies in the raw text as it is, each byte in the set of its place. Two places of the
// pattern with rare and few bytes are compared sixteen bytes at a time (where SSE2 is there)
// and only where both agree is the whole pattern looked at.
#pragma once

#include <cstdint>

#include "jam/scan/stage_pattern.h"

// A place of a pattern compared a block at a time: the bytes of its set.
struct PlaceFilter {
  static constexpr int kMaxBytes = 8;
  int place = 0;
  int count = 0;  // 0: no filter at this place
  uint8_t bytes[kMaxBytes] = {};
};
// The two places among places [from, to) of pattern whose sets are small and rarest in
// echomail text, as filters[0] and filters[1] (the same place twice when only one serves;
// count 0 when none does).
void ChooseFilters(const LinearPattern& pattern, int from, int to, PlaceFilter filters[2]);

class InLineSearch {
 public:
  explicit InLineSearch(const LinearPattern& pattern);
  // Whether the pattern lies anywhere in the n bytes at text, of which readable (n or more)
  // may be read: the vector loop then also takes the last starts, rather than a loop byte
  // by byte.
  bool Find(const uint8_t* text, int32_t n, int32_t readable) const;
  // Whether the pattern lies at at.
  bool MatchesAt(const uint8_t* at) const;

 private:
  using Filter = PlaceFilter;
  static constexpr int kMaxFilterBytes = PlaceFilter::kMaxBytes;
  bool FindFrom(const uint8_t* text, int32_t from, int32_t n) const;
  int32_t FindAvx2(const uint8_t* text, int32_t n, int32_t readable, bool* found) const;

  const LinearPattern& pattern_;
  Filter filters_[2];
};
