// One pattern of a text data set compiled for the search by characters (--charset): the
// literal and the wildcard reading of its characters, each with its translations for the
// single-byte charsets and its UTF-8 search. Built once by the compiler, then only read.
#pragma once

#include <string_view>

#include "script/charset_pattern.h"
#include "script/utf8_search.h"

struct UnicodeTextPattern {
  explicit UnicodeTextPattern(std::u32string_view text);

  CharsetPatterns literal;   // every character literal
  CharsetPatterns wildcard;  // "*", "?", "#", "_", "$", "&" are marks
  Utf8Pattern utf8_literal;
  Utf8Pattern utf8_wildcard;
};

// The kind of search a text test runs over one field.
enum class CharacterSearch {
  kLiteral,
  kWildcard,  // "*" and "?" (the other marks stand for their own characters)
  kClassed,   // "*", "?" and the classes "#", "_", "$", "&"
};
