// Pattern searches: the literal search's exact results, wildcards, classes, folding, and
// every search fed in pieces checked against a plain reference matcher.
#include "script/pattern_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Runs the literal, wildcard and class searches on chosen cases and on random texts, and compares
// them with simple matchers written here. CompilePattern prepares the pattern, and a SearchState
// that starts zeroed carries a partial match from one piece of text to the next, so a state
// belongs to one pattern and one text. FindPlain reports where a match starts, the other two where
// it ends, which is why FeedPieces reads their results differently. The random generators have
// fixed seeds, so a failing round comes back on the next run.
class PatternSearchTest : public ::testing::Test {};

const uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

int32_t Plain(const std::string& pattern, const std::string& text) {
  SearchPattern p = CompilePattern(pattern);
  SearchState s{};
  return FindPlain(p, s, Bytes(text), static_cast<int32_t>(text.size()));
}

bool Wild(const std::string& pattern, const std::string& text, bool classed) {
  SearchPattern p = CompilePattern(pattern);
  SearchState s{};
  int32_t n = static_cast<int32_t>(text.size());
  return (classed ? FindClassed(p, s, Bytes(text), n) : FindWildcard(p, s, Bytes(text), n)) != -1;
}

TEST_F(PatternSearchTest, PlainGivesTheOffsetOfTheMatch) {
  EXPECT_EQ(Plain("AAB", "AAAB"), 1);
  // The start at 0 breaks at the fourth byte, where A stands instead of B; the search must fall
  // back and find ABAB at 3.
  EXPECT_EQ(Plain("ABAB", "ABAABABAB"), 3);
  EXPECT_EQ(Plain("ABC", "ABC"), 0);
  EXPECT_EQ(Plain("ABC", "ABD"), -1);
  EXPECT_EQ(Plain("A*C", "ABC"), -1);  // no wildcards in the literal search
  EXPECT_EQ(Plain("A*C", "XA*C"), 1);
  EXPECT_EQ(Plain("ABC", ""), -1);
}

TEST_F(PatternSearchTest, PlainMatchAcrossPiecesWrapsTo16Bits) {
  SearchPattern p = CompilePattern("ABC");
  SearchState s{};
  EXPECT_EQ(FindPlain(p, s, Bytes("AB"), 2), -1);
  EXPECT_EQ(s.q, 2);
  // The match began two bytes before this piece: C is byte 0, so the start is 0 + 1 - 3 = -2,
  // which is 65534 in 16 bits. That keeps it apart from -1, which means not found.
  EXPECT_EQ(FindPlain(p, s, Bytes("CD"), 2), 65534);
}

TEST_F(PatternSearchTest, FailureTableIsThePrefixFunction) {
  SearchPattern p = CompilePattern("ABAABAB");
  ASSERT_EQ(p.failure.size(), 8u);
  // Entry j is the length of the longest proper prefix that also ends the first j bytes: for j =
  // 6, ABAABA gives ABA, so 3. The first and last entries are not compared here.
  std::vector<uint16_t> inner(p.failure.begin() + 1, p.failure.end() - 1);
  EXPECT_EQ(inner, (std::vector<uint16_t>{0, 0, 1, 1, 2, 3}));
  EXPECT_TRUE(CompilePattern("").failure.empty());
  EXPECT_FALSE(CompilePattern("A?*").has_classes);
  for (const char* classed : {"#", "A_", "$X", "&"}) {
    EXPECT_TRUE(CompilePattern(classed).has_classes) << classed;
  }
}

TEST_F(PatternSearchTest, EmptyPatternIsFoundInEveryNonEmptyText) {
  // A hit on the empty pattern is reported as 1, not as offset 0, while an empty text still gives
  // -1.
  EXPECT_EQ(Plain("", "X"), 1);
  EXPECT_EQ(Plain("", ""), -1);
  for (bool classed : {false, true}) {
    EXPECT_TRUE(Wild("", "X", classed));
    EXPECT_FALSE(Wild("", "", classed));
    EXPECT_TRUE(Wild("**", "X", classed));
    EXPECT_FALSE(Wild("*", "", classed));
  }
}

TEST_F(PatternSearchTest, WildcardAndClassExamples) {
  // A class character also matches itself, so "_" is found in "_" by both searches, but "###" in
  // "4#5" only by the classed one, which takes 4 and 5 as digits.
  struct Case {
    const char* pattern;
    const char* text;
    bool wildcard, classed;  // found by FindWildcard, by FindClassed
  } cases[] = {
      {"A*C", "ABC", true, true},     {"A*C", "AC", true, true},      {"A*C", "AXXC", true, true},
      {"A?C", "ABC", true, true},     {"A?C", "AC", false, false},    {"ABC*", "ABC", true, true},
      {"*ABC*", "XABCX", true, true}, {"*ABC*", "ABX", false, false}, {"A*B", "AXYZ", false, false},
      {"A**B", "AB", true, true},     {"###", "123", false, true},    {"###", "4#5", false, true},
      {"###", "12X3", false, false},  {"_", "\t", false, true},       {"_", " ", false, true},
      {"_", "_", true, true},         {"$$", "HI", false, true},      {"$$", "H1", false, false},
      {"$$", "$$", true, true},       {"&", "\x80", false, true},     {"&", "\x9f", false, true},
      {"&", "\xf0", false, true},     {"&", "\xf1", false, false},    {"&", "\xa0", false, false},
      {"A*#", "AXX9", false, true},   {"?", "\x01", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Wild(c.pattern, c.text, false), c.wildcard) << c.pattern << " in " << c.text;
    EXPECT_EQ(Wild(c.pattern, c.text, true), c.classed) << c.pattern << " in " << c.text;
  }
  // Folded Cyrillic small ES and U are the Latin C and Y, so they are letters.
  EXPECT_TRUE(Wild("$$", FoldForSearch("\xe1\xe3").str(), true));
  EXPECT_FALSE(Wild("$$", FoldForSearch("\xe1\xe2").str(), true));
}

// The folded Cyrillic letters: the capitals but the five look-alikes, IO and the three after it.
bool IsFoldedCyrillic(uint8_t c) {
  if (c >= 128 && c <= 159) return c != 133 && c != 141 && c != 144 && c != 145 && c != 147;
  return c == 240 || c == 242 || c == 244 || c == 246;
}

// Earliest end (0-based index of the last byte) of a stretch of text that the whole pattern
// matches, or -1.
bool MatchesAt(const std::string& p, size_t pi, const std::string& t, size_t ti, size_t end,
               bool classed) {
  // The pattern must use up the stretch exactly; leftover text is no match.
  if (pi == p.size()) return ti == end;
  uint8_t pc = static_cast<uint8_t>(p[pi]);
  if (pc == '*') {
    // The star tries every length from zero up, so A*C also matches AC. This branch has to come
    // before the test for the end of the text, since a star may still match nothing there.
    for (size_t k = ti; k <= end; ++k) {
      if (MatchesAt(p, pi + 1, t, k, end, classed)) return true;
    }
    return false;
  }
  if (ti == end) return false;
  uint8_t c = static_cast<uint8_t>(t[ti]);
  bool ok = pc == c || pc == '?';
  if (classed && !ok) {
    ok = (pc == '#' && c >= '0' && c <= '9') || (pc == '_' && (c == ' ' || c == '\t')) ||
         (pc == '$' && c >= 'A' && c <= 'Z') || (pc == '&' && IsFoldedCyrillic(c));
  }
  return ok && MatchesAt(p, pi + 1, t, ti + 1, end, classed);
}

long ReferenceEnd(const std::string& p, const std::string& t, bool classed) {
  for (size_t end = 1; end <= t.size(); ++end) {
    // Ends are tried in ascending order, so the first hit is the earliest end. The start may equal
    // the end, which lets "" or "*" match an empty stretch and give index 0; an empty text never
    // enters the loop and gives -1.
    for (size_t start = 0; start <= end; ++start) {
      if (MatchesAt(p, 0, t, start, end, classed)) return static_cast<long>(end - 1);
    }
  }
  return -1;
}

// Feeds text in pieces of random length; gives the global result position or -1.
template <typename F>
long FeedPieces(F find, const SearchPattern& p, const std::string& t, std::mt19937& rng,
                bool plain) {
  SearchState s{};
  size_t at = 0;
  while (at < t.size()) {
    size_t len = std::min<size_t>(t.size() - at, 1 + rng() % 7);
    int32_t r = find(p, s, Bytes(t) + at, static_cast<int32_t>(len));
    // A literal match may start in an earlier piece, so the 16-bit result is read as signed: 65534
    // in a piece at offset 2 is 2 - 2 = 0. The other searches give the last byte of the match,
    // which lies in the current piece.
    if (r != -1) return static_cast<long>(at) + (plain ? static_cast<int16_t>(r) : r);
    at += len;
  }
  return -1;
}

std::string RandomText(std::mt19937& rng, const char* alphabet, size_t len) {
  std::string s;
  size_t k = std::strlen(alphabet);
  for (size_t i = 0; i < len; ++i) s += alphabet[rng() % k];
  return s;
}

TEST_F(PatternSearchTest, PiecewiseSearchesAgreeWithReference) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    std::string text = RandomText(rng, "AB1 \t\x80\xf1#", rng() % 24);
    std::string pat = RandomText(rng, round % 2 ? "AB*?" : "AB1*?#_$&", rng() % 6);
    // The literal has at least one byte because std::string::find places an empty string at 0 even
    // in an empty text, unlike FindPlain. The wildcard pattern may be empty.
    std::string literal = RandomText(rng, "AB", 1 + rng() % 4);
    SearchPattern p = CompilePattern(pat);
    SearchPattern lp = CompilePattern(literal);
    size_t found = text.find(literal);
    long want_plain = found == std::string::npos ? -1 : static_cast<long>(found);
    EXPECT_EQ(FeedPieces(FindPlain, lp, text, rng, true), want_plain) << literal << " in " << text;
    EXPECT_EQ(FeedPieces(FindWildcard, p, text, rng, false), ReferenceEnd(pat, text, false))
        << pat << " in " << text;
    EXPECT_EQ(FeedPieces(FindClassed, p, text, rng, false), ReferenceEnd(pat, text, true))
        << pat << " in " << text;
  }
}

// The literal search as the textbook rule has it, byte by byte: the result of every piece
// and the state it leaves.
int32_t ReferencePlain(const std::string& pat, uint16_t& q, const std::string& piece) {
  const int m = static_cast<int>(pat.size());
  std::vector<int> fail(m + 1, 0);
  // Builds the same prefix lengths as the failure table; k carries the length reached for the
  // previous j into the next step.
  for (int k = 0, j = 2; j <= m; ++j) {
    while (k > 0 && pat[k] != pat[j - 1]) k = fail[k];
    if (pat[k] == pat[j - 1]) ++k;
    fail[j] = k;
  }
  int state = q;
  for (size_t i = 0; i < piece.size(); ++i) {
    while (state > 0 && pat[state] != piece[i]) state = fail[state];
    if (pat[state] == piece[i]) ++state;
    if (state == m) {
      // After a match the state drops to the longest prefix that is still open, and the rest of
      // the piece is not read. This is below m, so pat[state] stays in range on the next call.
      q = static_cast<uint16_t>(fail[m]);
      return static_cast<uint16_t>(i + 1 - m);
    }
  }
  q = static_cast<uint16_t>(state);
  return -1;
}

// The literal search skips ahead to the rare byte of the pattern; whatever the split into
// pieces, every piece gives the result and the state of the byte-by-byte rule.
TEST_F(PatternSearchTest, PlainSkippingAgreesWithTheByteByByteRule) {
  std::mt19937 rng(99);
  const char* alphabets[] = {"AB", "ABQ", "EQ ", "ABCZ", "NSUB"};
  for (int round = 0; round < 4000; ++round) {
    const char* alphabet = alphabets[round % 5];
    const std::string pat = RandomText(rng, alphabet, 1 + rng() % 6);
    const std::string text = RandomText(rng, alphabet, rng() % 80);
    const SearchPattern p = CompilePattern(pat);
    SearchState s{};
    uint16_t q = 0;
    size_t at = 0;
    while (at < text.size()) {
      // About one piece in three may be up to 40 bytes long, leaving room to skip ahead; the
      // others have at most 5, so matches often cross a border.
      const size_t len =
          std::min<size_t>(text.size() - at, rng() % 3 == 0 ? 1 + rng() % 40 : 1 + rng() % 5);
      const std::string piece = text.substr(at, len);
      const int32_t got = FindPlain(p, s, Bytes(piece), static_cast<int32_t>(len));
      const int32_t want = ReferencePlain(pat, q, piece);
      ASSERT_EQ(got, want) << pat << " in " << text << " at " << at;
      // The state is compared even when nothing was found, as a wrong one might only show up in a
      // later piece.
      ASSERT_EQ(s.q, q) << pat << " in " << text << " at " << at;
      if (got != -1) break;
      at += len;
    }
  }
}

TEST_F(PatternSearchTest, LongPatternsUseEveryStateWord) {
  // 255 positions need all four words; the star lets the match span the word boundaries.
  std::string head(100, 'A'), tail(154, 'B');
  std::string pat = head + "*" + tail;
  ASSERT_EQ(pat.size(), 255u);
  std::string text = "X" + head + "12345" + tail;
  std::mt19937 rng(7);
  SearchPattern p = CompilePattern(pat);
  EXPECT_EQ(FeedPieces(FindWildcard, p, text, rng, false), static_cast<long>(text.size()) - 1);
  // Without its last byte the text has 153 B's where the pattern needs 154, and the star cannot
  // make up for a missing literal.
  EXPECT_EQ(FeedPieces(FindClassed, p, text.substr(0, text.size() - 1), rng, false), -1);
  std::string lit(255, 'A');
  lit.back() = 'B';
  // The only B is at index 300, so a match of 255 bytes starts at 300 - 254 = 46, many pieces
  // before the one that completes it.
  EXPECT_EQ(FeedPieces(FindPlain, CompilePattern(lit), std::string(300, 'A') + "B", rng, true), 46);
}

}  // namespace
