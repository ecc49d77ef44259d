// The first stage of a header script: the text tests that cannot hold for a message, told
// from the raw bytes of its subfield area before the subfields are walked. A literal pattern
// occurs folded in a field only where its raw byte sets occur in the area the field lies in.
#pragma once

#include <cstdint>
#include <vector>

#include "jam/scan/stage_pattern.h"
#include "script/header_script.h"

// The search of one pattern in an area of a few hundred bytes: two places of the pattern
// with few bytes compared 32 or 16 bytes a step (the last step overlapping the one before,
// so that no byte is compared singly), the whole pattern only where both agree.
class AreaSearch {
 public:
  explicit AreaSearch(const LinearPattern& pattern);
  // Whether the pattern lies anywhere in the n bytes at text.
  bool Find(const uint8_t* text, int32_t n) const {
    if (n < pattern_.length) return false;
    if (counts_[0] == 0) return FindFrom(text, 0, n);
    if (avx2_ && n >= 32 + reach_) return FindAvx2(text, n);
    if (n >= 16 + reach_) return FindSse2(text, n);
    return FindFrom(text, 0, n);
  }
  // The same without the vector steps, for the tests to compare.
  bool FindBytewise(const uint8_t* text, int32_t n) const { return FindFrom(text, 0, n); }

  static constexpr int kMaxFilterBytes = 8;
  // Whether every place of the pattern holds its byte from at on.
  bool MatchesAt(const uint8_t* at) const;

 private:
  bool FindFrom(const uint8_t* text, int32_t from, int32_t n) const;
  bool FindSse2(const uint8_t* text, int32_t n) const;
  bool FindAvx2(const uint8_t* text, int32_t n) const;

  LinearPattern pattern_;
  int places_[2] = {};
  // 0: no place has few enough bytes, and the search goes byte by byte; else 2, 4 or
  // kMaxFilterBytes (the bytes of a place repeated to fill them).
  int counts_[2] = {};
  uint8_t bytes_[2][kMaxFilterBytes] = {};
  int reach_ = 0;      // the farther of the two places
  bool avx2_ = false;  // the processor has AVX2
};

class HeaderStage {
 public:
  explicit HeaderStage(const HeaderScript& script);

  // The serial of the script it was made for.
  uint64_t Serial() const { return serial_; }
  // Whether text test k (its place in HeaderScript::TextTests) is false for any field that
  // lies in the n bytes at area: none of its patterns occurs there.
  bool RuledOut(int k, const uint8_t* area, int32_t n) const {
    const Test& test = tests_[static_cast<size_t>(k)];
    if (!test.judged) return false;
    for (int32_t p = test.first; p < test.end; ++p) {
      if (searches_[static_cast<size_t>(p)].Find(area, n)) return false;
    }
    return true;
  }

 private:
  uint64_t serial_;
  // Of each text test, its patterns' searches (searches_[first] up to searches_[end]); not
  // judged: a test that is never ruled out (a wildcard one, one with an empty pattern).
  struct Test {
    bool judged = false;
    int32_t first = 0, end = 0;
  };
  std::vector<Test> tests_;
  std::vector<AreaSearch> searches_;
};
