// The bit tables behind the wildcard and classed searches. A pattern with runs of "*" cut
// to single stars is an automaton over positions 0..m (at most 256 bits); for every text
// byte a row gives the positions whose pattern character accepts that byte.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "script/pattern_search.h"

// The class characters of FindClassed; any of them in a pattern sets has_classes.
inline bool IsClassChar(uint8_t c) {
  return c == '#' || c == '_' || c == '$' || c == '&';
}

// The classes of the text bytes where a text is not code page 866 folded by SearchCaseTable
// but stored as the fold class bytes of its charset: bits per byte. A byte marked kNoChar
// stands for bytes the charset leaves undefined, which only "*" passes over.
struct ByteClasses {
  static constexpr uint8_t kDigit = 1, kBlank = 2, kLatin = 4, kCyrillic = 8, kNoChar = 16;
  std::array<uint8_t, 256> bits{};
};

struct PatternRows {
  std::array<uint8_t, 256> row_of{};  // text byte -> row number
  std::vector<uint64_t> rows;         // row r: words [r * words, (r + 1) * words)
};

struct PatternMachine {
  int words = 1;                           // 64-bit words that hold the positions 0..final_pos
  int final_pos = 0;                       // length of the pattern with its star runs cut
  uint64_t start[kSearchStateWords] = {};  // position 0 and what it reaches without a byte
  uint64_t star[kSearchStateWords] = {};   // positions whose pattern character is "*"
  bool has_classes = false;                // else the classed search uses the wildcard rows
  PatternRows wildcard;                    // "?" and "*" only
  PatternRows classed;                     // adds "#", "_", "$", "&"
};

// Builds the tables of a folded pattern text. With classes, the class characters accept the
// text bytes by those bits alone (a "#" of the text is no digit), not by the fixed ranges.
std::shared_ptr<const PatternMachine> BuildPatternMachine(const ShortStr& text,
                                                          const ByteClasses* classes = nullptr);
