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

const char* const kWords[] = {"teletype", "crosspost", "keyboard", "ab", "x", "abc", "zqzqzq"};

// Whatever place a join splits the pattern at, one side holds a half whole; and the halves
// are found where they lie.
TEST(StageGateTest, HalvesLieWholeOnOneSideOfEverySplit) {
  for (const std::string word : kWords) {
    const LinearPattern p = PatternOf(word);
    const HalvesOf halves(p);
    ASSERT_TRUE(halves.Usable()) << word;
    ASSERT_EQ(halves.FirstLength() + halves.SecondLength(), p.length + 1) << word;
    for (int i = 1; i < p.length; ++i)
      EXPECT_TRUE(i >= halves.FirstLength() || p.length - i >= halves.SecondLength()) << word;
    std::mt19937 rng(static_cast<uint32_t>(word.size()) * 7919u);
    for (int round = 0; round < 500; ++round) {
      const std::string text = PiecesOf(rng, word);
      const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
      const auto n = static_cast<int32_t>(text.size());
      for (int32_t at = 0; at < n; ++at) {
        const int first = halves.FirstLength(), second = halves.SecondLength();
        EXPECT_EQ(halves.FirstEndsAt(bytes, at),
                  at + 1 >= first && MatchesAt(p, text, at + 1 - first, 0, first));
        EXPECT_EQ(
            halves.SecondEndsAt(bytes, at),
            at + 1 >= second && MatchesAt(p, text, at + 1 - second, p.length - second, p.length));
        EXPECT_EQ(halves.WholeAt(bytes, n, at), MatchesAt(p, text, at, 0, p.length));
      }
    }
  }
}

TEST(StageGateTest, PatternsWithSeparatorsAreLeftToTheWalk) {
  for (const std::string word : {"a b", " ab", "a\tb", "a>b", "ab "}) {
    EXPECT_FALSE(HalvesOf(PatternOf(word)).Usable()) << word;
  }
}

// The pass reports the end of every run of at least the length asked for of pattern bytes
// (and nothing else), with the vector loop and the portable one alike, until told to stop.
TEST(StageGateTest, RunsOfPatternBytesAreReportedWhereTheyEnd) {
  for (const std::string word : kWords) {
    const LinearPattern p = PatternOf(word);
    RawByteSet bytes;
    for (int b = 0; b < 256; ++b)
      if (p.masks[b] != 0) bytes.set(static_cast<size_t>(b));
    std::mt19937 rng(static_cast<uint32_t>(word.size()) * 31u);
    for (int run = 1; run <= 8; ++run) {
      const ShortPieceTest test(bytes, p.length, run);
      for (int round = 0; round < 300; ++round) {
        const std::string text = PiecesOf(rng, word) + PiecesOf(rng, word);
        const std::string spilled = Spilled(text, rng, word);
        const auto n = static_cast<int32_t>(text.size());
        struct Seen {
          std::vector<int32_t> ends;
          size_t stop_after;
        };
        const size_t stop_after = rng() % 2 == 0 ? SIZE_MAX : rng() % 4;
        auto scan = [&](int32_t readable, bool vector) {
          Seen seen{{}, stop_after};
          const ShortPieceTest::Found found = test.Scan(
              reinterpret_cast<const uint8_t*>(spilled.data()), n, readable, 255,
              [](void* c, int32_t end) {
                auto* s = static_cast<Seen*>(c);
                s->ends.push_back(end);
                return s->ends.size() > s->stop_after;
              },
              &seen, vector);
          return std::pair{found, seen.ends};
        };
        const auto portable = scan(n, false);
        EXPECT_EQ(scan(static_cast<int32_t>(spilled.size()), true), portable) << text;
        EXPECT_EQ(scan(n, true), portable) << text;
        if (portable.first == ShortPieceTest::Found::kShortPiece) continue;
        // Up to where the pass stopped, every end of such a run, in order.
        std::vector<int32_t> expected;
        for (int32_t end = run - 1; end < n; ++end) {
          bool all = true;
          for (int32_t k = end + 1 - run; k <= end && all; ++k) {
            const uint8_t c = static_cast<uint8_t>(text[k]);
            all = bytes.test(c) && c != ' ' && c != '\t' && c != 0 && c != '>' && c != '\r' &&
                  c != '\n';
          }
          if (all) expected.push_back(end);
        }
        if (portable.first == ShortPieceTest::Found::kStopped) {
          ASSERT_LE(portable.second.size(), expected.size());
          expected.resize(portable.second.size());
        }
        EXPECT_EQ(portable.second, expected) << word << " " << run << ": " << text;
      }
    }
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
  const ShortPieceTest test(bytes, 8, 0);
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
  const ShortPieceTest test(bytes, 8, 0);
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
