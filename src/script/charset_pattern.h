// Search patterns over Unicode characters: the folded characters of a script's pattern, and
// its translation into the fold class bytes of one single-byte charset, where the byte
// searches of pattern_search.h run on it unchanged.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "lib/short_str.h"
#include "script/charset_tables.h"
#include "script/pattern_search.h"

// The wildcard marks among the characters of a pattern; above every code point, so that a
// literal "#" or "*" of the script stays apart from them.
enum : char32_t {
  kMarkAnyRun = 0x110000,  // "*"
  kMarkAnyOne,             // "?"
  kMarkDigit,              // "#"
  kMarkBlank,              // "_"
  kMarkLatin,              // "$"
  kMarkCyrillic,           // "&"
};
inline bool IsMark(char32_t c) {
  return c >= kMarkAnyRun && c <= kMarkCyrillic;
}

struct UnicodePattern {
  std::u32string chars;      // folded characters and marks
  bool has_classes = false;  // any of the marks #, _, $, &
};

// The pattern of the decoded text of a script pattern: every character folded; in wildcard
// mode, * ? # _ $ & are the marks (as in the byte patterns), else every character is literal.
UnicodePattern MakeUnicodePattern(std::u32string_view text, bool wildcard);

// The pattern in the class bytes of a single-byte charset, false when it has a character
// the charset cannot hold (the pattern then matches no text of that charset).
bool ToClassBytes(const UnicodePattern& pattern, const Charset& charset, ShortStr* bytes);
// CompilePattern for class bytes of charset: classed searches by its classes, and the rare
// byte by the characters the bytes stand for.
SearchPattern CompileClassPattern(const ShortStr& bytes, const Charset& charset);

// One pattern with its translation for each single-byte charset it meets, made on first
// need and then shared by every thread.
class CharsetPatterns {
 public:
  explicit CharsetPatterns(UnicodePattern pattern) : pattern_(std::move(pattern)) {}
  ~CharsetPatterns();
  CharsetPatterns(const CharsetPatterns&) = delete;
  CharsetPatterns& operator=(const CharsetPatterns&) = delete;

  const UnicodePattern& pattern() const { return pattern_; }
  // The byte pattern for a single-byte charset, or nullptr when the pattern cannot match
  // there. *spare holds one made for a charset past the kept ones.
  const SearchPattern* For(const Charset& charset, SearchPattern* spare) const;

 private:
  struct Entry {
    bool matchable = false;
    SearchPattern pattern;
  };
  static constexpr int kKept = 64;  // charsets by id
  std::unique_ptr<const Entry> Make(const Charset& charset) const;

  UnicodePattern pattern_;
  mutable std::array<std::atomic<const Entry*>, kKept> kept_{};
};
