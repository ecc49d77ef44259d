// What the script compiler builds and the evaluations read: the data sets, the blocks and the
// main criteria list, in plain vectors that nothing changes after the compile, so that any
// number of threads may read them at once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "script/pattern_search.h"
#include "script/unicode_text_pattern.h"

// A named data set: the patterns of a text criterion, or the bounds of a numeric one.
struct DataSet {
  int32_t Low = 0;                      // first bound; 0 for text data sets
  int32_t High = 2147483647;            // second bound
  std::vector<SearchPattern> Patterns;  // empty for a range data set
  // The patterns as characters, in place of Patterns, when the script has a charset.
  std::vector<std::shared_ptr<const UnicodeTextPattern>> Characters;
};

// One term of a criteria list.
struct Criterion {
  bool Negate = false;   // written with "!" in front
  int32_t Code = 0;      // 1-12 keyword, 13-24 its wildcard form, 25 and up block Code - 24
  int32_t Arg = 0;       // 1-based data set number; kArgOfCaller for "ARG"; 0 for none
  bool AndNext = false;  // joined to the next term by AND (else OR, or last)
};
constexpr int32_t kArgOfCaller = -1;

using CriteriaList = std::vector<Criterion>;

// Keyword codes; the wildcard form of keyword k is k + kWildcardOffset.
enum KeywordCode : int32_t {
  kCodeDate = 1,
  kCodeTime,
  kCodeSize,
  kCodeQuote,
  kCodeLine,
  kCodeSubj,
  kCodeFrom,
  kCodeTo,
  kCodeBody,
  kCodeKludge,
  kCodeOrigin,
  kCodeNqSize
};
constexpr int32_t kKeywordCount = 12;
constexpr int32_t kWildcardOffset = 12;
constexpr int32_t kFirstBlockCode = 25;
constexpr int32_t kWildcardMark = 101;  // the Low a wildcard text test works with

// Keyword name of code 1-12; "" for any other code.
const char* KeywordName(int32_t code);
// Keyword name of a keyword term's code, its wildcard form (13-24) included.
const char* TermKeyword(int32_t code);

struct CompiledCriteria {
  std::vector<DataSet> sets;         // data set n is sets[n - 1]
  std::vector<CriteriaList> blocks;  // block code - 25
  CriteriaList main;
  bool by_characters = false;  // compiled with a charset: the text tests read Characters
};
