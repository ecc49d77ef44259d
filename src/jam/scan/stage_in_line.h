// The first stage's search inside one line: a stored match that lies in one line's kept
// bytes lies in the raw text as it is, each byte in the set of its place. Two places of the
// pattern with rare and few bytes are compared sixteen bytes at a time (where SSE2 is there)
// and only where both agree is the whole pattern looked at.
#pragma once

#include <cstdint>

#include "jam/scan/stage_pattern.h"

class InLineSearch {
 public:
  explicit InLineSearch(const LinearPattern& pattern);
  // Whether the pattern lies anywhere in the n bytes at text, of which readable (n or more)
  // may be read: the vector loop then also takes the last starts, rather than a loop byte
  // by byte.
  bool Find(const uint8_t* text, int32_t n, int32_t readable) const;

 private:
  static constexpr int kMaxFilterBytes = 8;
  struct Filter {
    int place = 0;
    int count = 0;  // 0: no filter at this place
    uint8_t bytes[kMaxFilterBytes] = {};
  };
  bool MatchesAt(const uint8_t* at) const;
  bool FindFrom(const uint8_t* text, int32_t from, int32_t n) const;
  int32_t FindAvx2(const uint8_t* text, int32_t n, int32_t readable, bool* found) const;

  const LinearPattern& pattern_;
  Filter filters_[2];
};
