// Pattern searches over texts of several charsets: single-byte texts as fold class bytes
// through the byte searches, UTF-8 texts by characters; every text also cut into pieces at
// each place, and a randomised comparison of the two paths.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "charset_test_support.h"
#include "script/charset_names.h"
#include "script/charset_pattern.h"
#include "script/charset_tables.h"
#include "script/unicode_fold.h"
#include "script/utf8_codec.h"
#include "script/utf8_search.h"

namespace {

using charset_test::Cut;
using charset_test::Encode;
using charset_test::Mode;
using charset_test::Search;

const Mode P = Mode::kPlain, W = Mode::kWildcard, C = Mode::kClassed;

struct Case {
  const char* pattern;
  Mode mode;
  const char* text;
  bool found;
};

// Cases whose text every Cyrillic charset holds.
const Case kCyrillicCases[] = {
    {"привет", P, "Всем ПРИВЕТ из Москвы", true},
    {"ПРИВЕТ", P, "всем привет из москвы", true},
    {"ПрИвЕт", P, "всем пРиВеТ", true},
    {"привет", P, "всем превед", false},
    {"ёлка", P, "ЕЛКА и ёлка", true},
    {"ЁЛКА", P, "под елкой", false},
    {"елк", P, "под Ёлкой", true},
    {"HEPCY", P, "нерсу", true},  // Latin letters against the look-alikes
    {"нерсу", P, "HePcY", true},
    {"ПРИ", P, "пр и", false},
    {"п?ивет", W, "ПРИВЕТ", true},
    {"п*т", W, "привет", true},
    {"при*ва", W, "привет", false},
    {"?", W, "ж", true},
    {"??", W, "ж", false},
    {"&&&", C, "abc", false},
    {"&&&", C, "жжЖ", true},
    {"&", C, "н", false},  // folds to Latin H
    {"$", C, "н", true},
    {"$$", C, "Ж1", false},
    {"#&", C, "5ж", true},
    {"#", C, "#", false},    // a "#" of the text is no digit
    {"#1", P, "a#1", true},  // and literal where the search is literal
    {"*1", P, "x*1", true},
    {"при_вет", C, "при вет", true},
    {"при_вет", C, "при\tвет", true},
    {"при_вет", C, "при_вет", false},
    {"при_вет", W, "при_вет", true},  // no classes in the wildcard search
    {"модем", P, "", false},
};

const char* const kCyrillicCharsets[] = {"CP866", "KOI8-R", "CP1251", "UTF-8"};

void ExpectEveryCut(const Charset& cs, const Case& c, const std::string& text) {
  EXPECT_EQ(Search(cs, c.pattern, c.mode, {text}), c.found)
      << cs.name() << " /" << c.pattern << "/ in " << c.text;
  for (size_t at = 1; at < text.size(); ++at) {
    EXPECT_EQ(Search(cs, c.pattern, c.mode, Cut(text, {at})), c.found)
        << cs.name() << " /" << c.pattern << "/ in " << c.text << " cut at " << at;
  }
  std::vector<size_t> every;
  for (size_t at = 1; at < text.size(); ++at) every.push_back(at);
  EXPECT_EQ(Search(cs, c.pattern, c.mode, Cut(text, every)), c.found)
      << cs.name() << " /" << c.pattern << "/ in " << c.text << " byte by byte";
}

TEST(CharsetSearchTest, CyrillicTexts) {
  for (const char* name : kCyrillicCharsets) {
    const Charset* cs = FindCharset(name);
    ASSERT_NE(cs, nullptr) << name;
    for (const Case& c : kCyrillicCases) ExpectEveryCut(*cs, c, Encode(name, c.text));
  }
}

TEST(CharsetSearchTest, LatinOneTexts) {
  const struct {
    Case c;
    bool held;  // by the Cyrillic charsets: else the pattern cannot match there
  } cases[] = {
      {{"café", P, "Un CAFÉ noir", true}, false}, {{"CAFÉ", P, "un café noir", true}, false},
      {{"cafe", P, "un café noir", false}, true}, {{"caf?", W, "un café noir", true}, true},
      {{"$$$$", C, "un café noir", true}, true},  // É is a Latin letter
      {{"Ø*e", W, "øre", true}, false},
  };
  for (const char* name : {"ISO-8859-1", "UTF-8", "CP1252"}) {
    const Charset* cs = FindCharset(name);
    ASSERT_NE(cs, nullptr);
    for (const auto& c : cases) ExpectEveryCut(*cs, c.c, Encode(name, c.c.text));
  }
  // Where the charset lacks é, a text cannot hold it, and a pattern with it finds nothing.
  for (const char* name : {"CP866", "KOI8-R"}) {
    const Charset* cs = FindCharset(name);
    for (const auto& c : cases) {
      if (c.held) continue;
      EXPECT_FALSE(Search(*cs, c.c.pattern, c.c.mode, {Encode(name, "Un CAFE noir ore")}))
          << name << " " << c.c.pattern;
    }
  }
}

TEST(CharsetSearchTest, UkrainianAndBelarusianLetters) {
  const Case cases[] = {
      {"їжак", P, "ЇЖАК", true}, {"ґанок", P, "ҐАНОК", true}, {"Є", P, "є", true},
      {"і", P, "І", true},       {"&", C, "ї", true},         {"ў", P, "Ў", true},
  };
  for (const char* name : {"CP1125", "CP1251", "UTF-8"}) {
    const Charset* cs = FindCharset(name);
    ASSERT_NE(cs, nullptr);
    for (const Case& c : cases) {
      if (name == std::string("CP1125") && c.pattern == std::string("ў")) continue;
      ExpectEveryCut(*cs, c, Encode(name, c.text));
    }
  }
}

TEST(CharsetSearchTest, MatchesAcrossPiecesAndSplitCharacters) {
  const Charset& utf8 = *FindCharset("UTF-8");
  const std::string text = "Всем привет";  // two bytes per Cyrillic letter
  // Cut inside the "р" of "привет" (bytes 11, 12 of the text) and inside the match.
  EXPECT_TRUE(Search(utf8, "привет", P, Cut(text, {12})));
  EXPECT_TRUE(Search(utf8, "п?ивет", W, Cut(text, {12})));
  EXPECT_TRUE(Search(utf8, "пр&вет", C, Cut(text, {3, 12, 14})));
  // One character completed by the third piece.
  EXPECT_TRUE(Search(utf8, "x\u2500y", P, Cut("x\u2500y", {2, 3})));
  const Charset& koi8 = *FindCharset("KOI8-R");
  EXPECT_TRUE(Search(koi8, "привет", P, Cut(Encode("KOI8-R", text), {7, 9})));
}

TEST(CharsetSearchTest, BadUtf8MatchesNothingAndKeepsStep) {
  const Charset& utf8 = *FindCharset("UTF-8");
  const struct {
    const char* pattern;
    Mode mode;
    std::string text;
    bool found;
  } cases[] = {
      {"ab", P,
       "a\x80"
       "b",
       false},
      {"a?b", W,
       "a\x80"
       "b",
       false},  // "?" does not take a bad byte
      {"a*b", W,
       "a\x80"
       "b",
       true},                     // "*" passes over it
      {"жб", P, "\xD0жб", true},  // a lead byte cut short by the next one
      {"ж", P, "\xD0", false},
      {"a", P,
       "\xE2\x94"
       "a",
       true},  // ASCII after a cut sequence is read again
      {"?a", W,
       "\xE2\x94"
       "a",
       false},
      {"ж", P, "\xF0\x9F\x98\xD0\xB6", true},
      {"&", C, "\xC0\xB6", false},  // an overlong form is no letter
      {"#", C,
       "\xFF"
       "7",
       true},
  };
  for (const auto& c : cases) {
    for (size_t at = 0; at <= c.text.size(); ++at) {
      const auto pieces = at == 0 ? std::vector<std::string>{c.text} : Cut(c.text, {at});
      EXPECT_EQ(Search(utf8, c.pattern, c.mode, pieces), c.found) << c.pattern << " cut " << at;
    }
  }
}

TEST(CharsetSearchTest, UndefinedBytesOfASingleByteCharset) {
  // 0x98 is undefined in code page 1251: like a bad UTF-8 byte, only "*" passes it.
  const Charset& cs = *FindCharset("CP1251");
  EXPECT_EQ(cs.ToUnicode(0x98), kBadChar);
  EXPECT_FALSE(Search(cs, "a?b", W,
                      {"a\x98"
                       "b"}));
  EXPECT_FALSE(Search(cs, "a?b", C,
                      {"a\x98"
                       "b"}));
  EXPECT_TRUE(Search(cs, "a*b", W,
                     {"a\x98"
                      "b"}));
}

// The plain reference: is there a stretch of text (characters) that the pattern matches?
bool MatchesAt(const std::u32string& p, size_t k, const std::u32string& t, size_t i, bool classed) {
  if (k == p.size()) return true;
  const char32_t pc = p[k];
  if (pc == kMarkAnyRun) {
    for (size_t j = i; j <= t.size(); ++j)
      if (MatchesAt(p, k + 1, t, j, classed)) return true;
    return false;
  }
  if (i == t.size()) return false;
  const char32_t c = FoldChar(t[i]);
  bool ok = pc == c || pc == kMarkAnyOne;
  if (!classed) {
    // The wildcard search takes the class marks for their own characters.
    const char32_t own[] = {'#', '_', '$', '&'};
    if (pc >= kMarkDigit && pc <= kMarkCyrillic) ok = c == own[pc - kMarkDigit];
  } else {
    ok = ok || (pc == kMarkDigit && IsSearchDigit(c)) || (pc == kMarkBlank && IsSearchBlank(c)) ||
         (pc == kMarkLatin && IsSearchLatin(c)) || (pc == kMarkCyrillic && IsSearchCyrillic(c));
  }
  return ok && MatchesAt(p, k + 1, t, i + 1, classed);
}

bool Reference(const std::u32string& p, const std::u32string& t, bool classed) {
  if (t.empty()) return false;
  for (size_t i = 0; i < t.size(); ++i)
    if (MatchesAt(p, 0, t, i, classed)) return true;
  return false;
}

TEST(CharsetSearchTest, SingleBytePathAgreesWithTheCharacterPath) {
  // Letters of both cases with their look-alikes and YO, digits, blanks and the marks
  // themselves, in code page 866 and KOI8-R.
  const std::u32string alphabet = U"аАнНеЕёЁжЖHhEeXx1 \t#$&_*?їЇ";
  std::mt19937 rng(20240611);
  auto pick = [&](const std::u32string& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
  };
  const Charset& utf8 = *FindCharset("UTF-8");
  for (const char* name : {"CP866", "KOI8-U"}) {
    const Charset& cs = *FindCharset(name);
    for (int round = 0; round < 3000; ++round) {
      std::u32string text, pattern;
      const int n = std::uniform_int_distribution<int>(0, 24)(rng);
      const int m = std::uniform_int_distribution<int>(1, 5)(rng);
      for (int i = 0; i < n; ++i) text.push_back(pick(alphabet));
      for (int i = 0; i < m; ++i) pattern.push_back(pick(alphabet));
      std::string text8, pattern8;
      for (char32_t c : text) AppendUtf8(c, &text8);
      for (char32_t c : pattern) AppendUtf8(c, &pattern8);
      const std::string bytes = Encode(name, text8);
      std::vector<size_t> cuts8, cuts;
      for (size_t at = 1; at < text8.size(); ++at)
        if (rng() % 4 == 0) cuts8.push_back(at);  // also inside characters
      for (size_t at = 1; at < bytes.size(); ++at)
        if (rng() % 4 == 0) cuts.push_back(at);
      for (Mode mode : {P, W, C}) {
        const bool one = Search(cs, pattern8, mode, Cut(bytes, cuts));
        const bool other = Search(utf8, pattern8, mode, Cut(text8, cuts8));
        const UnicodePattern up = MakeUnicodePattern(pattern, mode != P);
        const bool expected = Reference(up.chars, text, mode == C);
        ASSERT_EQ(one, expected) << name << " /" << pattern8 << "/ in [" << text8 << "] mode "
                                 << static_cast<int>(mode);
        ASSERT_EQ(other, expected)
            << "UTF-8 /" << pattern8 << "/ in [" << text8 << "] mode " << static_cast<int>(mode);
      }
    }
  }
}

TEST(CharsetSearchTest, LongPatternsUseSeveralWords) {
  // 100 positions: past one 64-bit word of the wildcard search.
  std::string pattern, text = "x";
  for (int i = 0; i < 50; ++i) {
    pattern += "ж?";
    text += "ЖЯ";
  }
  for (const char* name : {"CP866", "UTF-8"}) {
    const Charset& cs = *FindCharset(name);
    const std::string bytes = Encode(name, text);
    EXPECT_TRUE(Search(cs, pattern, W, Cut(bytes, {5, 77})));
    EXPECT_FALSE(Search(cs, pattern + "ж", W, {bytes}));
  }
}

}  // namespace
