/*
 * Compiles one text both ways; declaration order builds each reading before its UTF-8 search.
 */
#include "script/unicode_text_pattern.h"

UnicodeTextPattern::UnicodeTextPattern(std::u32string_view text)
    : literal(MakeUnicodePattern(text, false)),
      wildcard(MakeUnicodePattern(text, true)),
      utf8_literal(literal.pattern()),
      utf8_wildcard(wildcard.pattern()) {}
