// The pattern searches over UTF-8 text, by characters: the text is decoded and folded as it
// is searched, fed in consecutive pieces with one caller-held Utf8SearchState, so that a
// character split between two pieces is read whole and a match may span pieces. A bad byte
// sequence (see Utf8Decoder) is a character that only "*" passes over.
#pragma once

#include <cstdint>
#include <vector>

#include "script/charset_pattern.h"
#include "script/utf8_codec.h"

struct Utf8SearchState {
  Utf8Decoder decoder;
  uint16_t q = 0;                          // literal search: characters matched so far
  uint64_t reach[kSearchStateWords] = {};  // wildcard searches: positions reached
};

class Utf8Pattern {
 public:
  explicit Utf8Pattern(const UnicodePattern& pattern);
  // The folded characters of a literal pattern.
  const std::u32string& Chars() const { return chars_; }

 private:
  friend int32_t FindUtf8Plain(const Utf8Pattern&, Utf8SearchState&, const uint8_t*, int32_t);
  friend int32_t FindUtf8Wildcard(const Utf8Pattern&, Utf8SearchState&, const uint8_t*, int32_t,
                                  bool);
  struct Literal {
    char32_t c;
    uint64_t bits[kSearchStateWords];
  };
  void RowOf(char32_t folded, bool classed, uint64_t* row) const;

  std::u32string chars_;           // the pattern as given (literal search)
  std::vector<uint16_t> failure_;  // prefix function of chars_, chars_.size() + 1 entries
  // Wildcard search: positions of the pattern with star runs cut to one.
  int words_ = 1;
  int final_pos_ = 0;
  uint64_t start_[kSearchStateWords] = {};
  uint64_t star_[kSearchStateWords] = {};
  uint64_t any_one_[kSearchStateWords] = {};
  uint64_t digit_[kSearchStateWords] = {}, blank_[kSearchStateWords] = {};
  uint64_t latin_[kSearchStateWords] = {}, cyrillic_[kSearchStateWords] = {};
  std::vector<uint64_t> ascii_rows_;  // 128 rows of literals and "?" (classed search)
  // The same for the wildcard search, where "#", "_", "$", "&" stand for themselves.
  std::vector<uint64_t> ascii_wild_rows_;
  std::vector<Literal> others_;  // literals above 127, sorted
};

// -1: no match completed by the end of the piece; else the offset in the piece of the byte
// that completed one. The literal search takes every character of the pattern literally;
// the wildcard search reads the marks "*" and "?", and with classed also "#", "_", "$", "&".
int32_t FindUtf8Plain(const Utf8Pattern& p, Utf8SearchState& s, const uint8_t* text, int32_t n);
int32_t FindUtf8Wildcard(const Utf8Pattern& p, Utf8SearchState& s, const uint8_t* text, int32_t n,
                         bool classed);
