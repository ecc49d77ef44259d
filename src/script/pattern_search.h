// The three pattern searches of the text criteria over folded text: literal
// (Knuth-Morris-Pratt), wildcard ("*", "?") and classed (adding "#", "_", "$", "&"). Each
// search is fed a long text in consecutive pieces with one caller-held SearchState, so that
// a match may span two pieces; none of them allocates memory.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lib/short_str.h"
#include "script/search_fold.h"

// The bit tables of the wildcard and classed searches, built once by CompilePattern.
struct PatternMachine;

struct SearchPattern {
  ShortStr text;                  // folded pattern bytes; size() is m
  std::vector<uint16_t> failure;  // m + 1 entries; empty when m == 0
  bool has_classes = false;       // text holds any of # _ $ &
  // Index of the pattern byte that is least common in echomail text: the literal search
  // looks for it with memchr while nothing is matched.
  int rare = 0;
  std::shared_ptr<const PatternMachine> machine;  // shared by copies of the pattern
};
// The searches take only patterns made here.
SearchPattern CompilePattern(const ShortStr& folded);

// Bits of the reachable pattern positions of the wildcard searches (positions 0 to 255).
constexpr int kSearchStateWords = 4;

struct SearchState {
  uint16_t q = 0;                          // literal search: pattern bytes matched so far
  uint64_t reach[kSearchStateWords] = {};  // wildcard searches: positions reached
};

// -1: no match completed by the end of the piece; anything else: found. FindPlain gives the
// offset of the match in the piece, wrapped to 16 bits for a match begun in an earlier piece;
// the wildcard searches give the offset of the byte that completed the match.
int32_t FindPlain(const SearchPattern& p, SearchState& s, const uint8_t* text, int32_t n);
int32_t FindWildcard(const SearchPattern& p, SearchState& s, const uint8_t* text, int32_t n);
int32_t FindClassed(const SearchPattern& p, SearchState& s, const uint8_t* text, int32_t n);
