// The two tests that let the first stage skip its walk over the joins: the search for the
// halves of a pattern and the test for a line that could lie wholly inside a match. Random
// texts compare the vector loops with the portable ones (with readable bytes past the text
// that must change nothing) and the halves with what their definition asks, by brute force.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "jam/scan/stage_halves.h"
#include "jam/scan/stage_short_pieces.h"
#include "script/search_fold.h"

namespace {

using namespace std::string_literals;

LinearPattern PatternOf(const std::string& text) {
  const ShortStr folded = FoldForSearch(ShortStr(text));
  LinearPattern linear;
  EXPECT_TRUE(
      LinearOf(StagePatternOfBytes(RawByteSetsOf(folded, SearchCaseTable.data())), &linear));
  return linear;
}

bool MatchesAt(const LinearPattern& p, const std::string& text, size_t at, int from, int to) {
  if (at + static_cast<size_t>(to - from) > text.size()) return false;
  for (int k = from; k < to; ++k)
    if (!p.Holds(k, static_cast<uint8_t>(text[at + static_cast<size_t>(k - from)]))) return false;
  return true;
}
// Whether places [from, to) of the pattern lie anywhere in text.
bool Occurs(const LinearPattern& p, const std::string& text, int from, int to) {
  for (size_t at = 0; at < text.size(); ++at)
    if (MatchesAt(p, text, at, from, to)) return true;
  return false;
}

// Random texts of the pattern's letters (in both cases), a few others and every separator.
std::string RandomText(std::mt19937& rng, const std::string& letters, size_t length) {
  static const std::string kOthers = "ax. \t\r\n>\0 \r"s;
  std::string text;
  for (size_t k = 0; k < length; ++k) {
    const unsigned r = rng() % 10;
    if (r < 6) {
      char c = letters[rng() % letters.size()];
      if (rng() % 3 == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      text += c;
    } else {
      text += kOthers[rng() % kOthers.size()];
    }
  }
  return text;
}

// The text followed by readable bytes that are not its own.
std::string Spilled(const std::string& text, std::mt19937& rng, const std::string& letters) {
  return text + RandomText(rng, letters, 1 + rng() % 100);
}

// Bytes of other kinds and pieces of the word (sometimes all of it), in both cases.
std::string PiecesOf(std::mt19937& rng, const std::string& word) {
  std::string text;
  const size_t chunks = rng() % 12;
  for (size_t k = 0; k < chunks; ++k) {
    if (rng() % 2 == 0) {
      text += RandomText(rng, "mn", rng() % 20);
      continue;
    }
    const bool whole = rng() % 10 == 0;
    const size_t from = whole ? 0 : rng() % word.size();
    const size_t length = whole ? word.size() : 1 + rng() % (word.size() - from);
    for (char c : word.substr(from, length))
      text += rng() % 3 == 0 && c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  return text;
}

TEST(StageGateTest, HalvesAnswerAsTheirDefinitionAsks) {
  for (const std::string word : {"teletype", "crosspost", "keyboard", "ab", "x", "abc", "zqzqzq"}) {
    const LinearPattern p = PatternOf(word);
    const InLineSearch whole(p);
    const HalvesSearch halves(p, whole);
    ASSERT_TRUE(halves.Usable()) << word;
    std::mt19937 rng(static_cast<uint32_t>(word.size()) * 7919u);
    int seen[3] = {};
    for (int round = 0; round < 3000; ++round) {
      const std::string text = PiecesOf(rng, word);
      const std::string spilled = Spilled(text, rng, word);
      const auto n = static_cast<int32_t>(text.size());
      const auto* bytes = reinterpret_cast<const uint8_t*>(spilled.data());
      const HalvesSearch::Seen portable = halves.Find(bytes, n, n, false);
      EXPECT_EQ(halves.Find(bytes, n, static_cast<int32_t>(spilled.size())), portable) << text;
      EXPECT_EQ(halves.Find(bytes, n, n), portable) << text;
      const bool occurs = Occurs(p, text, 0, p.length);
      EXPECT_EQ(portable == HalvesSearch::Seen::kWhole, occurs) << word << " in " << text;
      if (portable == HalvesSearch::Seen::kNeither) {
        // Every split leaves one side that does not occur.
        for (int i = 1; i < p.length; ++i)
          EXPECT_FALSE(Occurs(p, text, 0, i) && Occurs(p, text, i, p.length)) << word << " " << i;
      }
      ++seen[static_cast<int>(portable)];
    }
    EXPECT_GT(seen[static_cast<int>(HalvesSearch::Seen::kNeither)], 20) << word;
    EXPECT_GT(seen[static_cast<int>(HalvesSearch::Seen::kWhole)], 20) << word;
    if (word.size() > 1) {
      EXPECT_GT(seen[static_cast<int>(HalvesSearch::Seen::kHalf)], 20) << word;
    }
  }
}

TEST(StageGateTest, PatternsWithSeparatorsAreLeftToTheWalk) {
  for (const std::string word : {"a b", " ab", "a\tb", "a>b", "ab "}) {
    const LinearPattern p = PatternOf(word);
    const InLineSearch whole(p);
    EXPECT_FALSE(HalvesSearch(p, whole).Usable()) << word;
  }
}

// The test for a line inside a match, on texts in lines of every kind: the vector loop and
// the portable one agree, the bytes after the text change nothing.
TEST(StageGateTest, ShortPiecesVectorAndPortableAgree) {
  const std::string letters = "tely";
  RawByteSet bytes;
  for (char c : letters) {
    bytes.set(static_cast<uint8_t>(c));
    bytes.set(static_cast<uint8_t>(c - 32));
  }
  const ShortPieceTest test(bytes, 8);
  std::mt19937 rng(5);
  int may = 0, rounds = 0;
  for (int width : {80, 30, 12, 250}) {
    for (int round = 0; round < 2000; ++round, ++rounds) {
      // Long lines of other letters with the pattern's letters and separators among them.
      std::string text;
      const size_t lines = 1 + rng() % 6;
      for (size_t l = 0; l < lines; ++l) {
        const std::string line = RandomText(rng, rng() % 3 == 0 ? letters : "abcdfgh", rng() % 90);
        text += line + (rng() % 4 == 0 ? "" : "\r");
      }
      const std::string spilled = Spilled(text, rng, letters);
      const auto n = static_cast<int32_t>(text.size());
      const auto* raw = reinterpret_cast<const uint8_t*>(spilled.data());
      const bool portable = test.MayHold(raw, n, n, width, false);
      EXPECT_EQ(test.MayHold(raw, n, static_cast<int32_t>(spilled.size()), width), portable)
          << width << ": " << text;
      EXPECT_EQ(test.MayHold(raw, n, n, width), portable) << width << ": " << text;
      may += portable ? 1 : 0;
    }
  }
  EXPECT_GT(may, rounds / 20);
  EXPECT_LT(may, rounds - rounds / 20);
}

TEST(StageGateTest, WhatCountsAsALineInsideAMatch) {
  RawByteSet bytes;
  for (char c : "TELY"s) bytes.set(static_cast<uint8_t>(c));
  const ShortPieceTest test(bytes, 8);
  struct Case {
    std::string text;
    int width;
    bool may;
  } cases[] = {
      {"", 80, false},
      {"abc\rTEL\rdef", 80, true},          // a line of pattern bytes alone
      {"abc\r\t  TEL  \t\rdef", 80, true},  // with blanks around it
      {"abc\rAB> TEL\r", 80, true},         // behind a quote prefix
      {"abc\rTEL", 80, true},               // at the end of the text
      {"TEL", 80, true},                    // the whole text
      {"abc TEL def\r", 80, false},         // inside a line
      {"abc TEL\r", 80, true},              // the last of a line: a cut may come before it
      {"TELdef\r", 80, false},              // the first of a line, with more after it
      {"abc\rTELa\r", 80, false},           // a byte of another kind in it
      {"abc" + std::string(40, ' ') + "d\r", 80, true},    // a piece a cut may leave short
      {"abc" + std::string(40, ' ') + "d\r", 250, false},  // too few blanks for this limit
      {"abc" + std::string(20, '>') + "d\r", 40, true},
      {"abc\r", 6, true},  // a limit that leaves no room to judge
  };
  for (const Case& c : cases) {
    for (bool vector : {true, false}) {
      const auto* raw = reinterpret_cast<const uint8_t*>(c.text.data());
      const auto n = static_cast<int32_t>(c.text.size());
      EXPECT_EQ(test.MayHold(raw, n, n, c.width, vector), c.may) << c.text << " " << vector;
    }
  }
}

}  // namespace
