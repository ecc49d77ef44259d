// The first stage of the body searches against the exact path: random texts that put the
// patterns across every kind of place where the stored body differs from the raw text (line
// ends, trimmed blanks and NULs, quote prefixes, cuts of long lines, tear and origin lines,
// look-alike letters), in byte mode and under message charsets. A message the stage rules
// out must not match; the portable engine and Vectorscan give the same answers; a search the
// stage answered leaves the counters and the stored body as the scan makes them.
#include "jam/scan/first_stage.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "jam/reader_fixture.h"
#include "script/charset_tables.h"
#include "script/unicode_fold.h"
#include "script/unicode_text_pattern.h"
#include "script/utf8_codec.h"

namespace {

using namespace std::string_literals;

// Pieces of raw text that the scan changes on their way into the body.
const std::string kJoints[] = {
    "\r"s,        "\n"s,      "\r\n"s,     "  \r"s,        "\t\r"s,      " \t \r\n"s,
    "\r\r"s,      "\r  "s,    "\r\t "s,    "\rAB> "s,      "\r>"s,       "\r >> "s,
    "\rXY>>> "s,  "\r\0\0"s,  "\r---\r"s,  "\r--- x "s,    "\r> ---\r"s, "\r\r\r  "s,
    "\n\r\n"s,    " "s,       "\t"s,       "\0"s,          ">"s,         ">>"s,
    "\r    >"s,   "\rABCD>"s, "\rABCDE>"s, "\r>>>>>>>> "s, "\r>\r> "s,   "\rA>\r\t\rB>> "s,
    "\0 \t\r\n"s, "\r\0>"s};

// Letters that fold like the pattern's (Cyrillic look-alikes in code page 866, both cases).
std::string CaseVaried(const std::string& s, std::mt19937& rng) {
  std::string out;
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    const unsigned r = rng() % 6;
    if (c >= 'a' && c <= 'z' && r < 2) c = static_cast<unsigned char>(c - 32);
    if (r == 5) {
      if (c == 'e') c = 165;  // small IE folds to E
      if (c == 'p') c = 224;  // small ER folds to P
      if (c == 'c') c = 225;  // small ES folds to C
      if (c == 'y') c = 227;  // small U folds to Y
    }
    out += static_cast<char>(c);
  }
  return out;
}

class TextMaker {
 public:
  explicit TextMaker(uint32_t seed) : rng_(seed) {}

  // A text with some of the patterns cut into pieces, or near misses of them only.
  std::string Make(const std::vector<std::string>& patterns, int width, bool vary_case = true) {
    text_.clear();
    const int parts = 1 + static_cast<int>(rng_() % 4);
    for (int round = 0; round < parts; ++round) {
      Filler(static_cast<int>(rng_() % 40));
      std::string p = patterns[rng_() % patterns.size()];
      if (rng_() % 3 == 0 && !p.empty()) p.erase(rng_() % p.size(), 1);  // a near miss
      size_t at = 0;
      while (at < p.size()) {
        const size_t len = 1 + rng_() % (p.size() - at);
        const std::string raw = p.substr(at, len);
        const std::string piece = vary_case ? CaseVaried(raw, rng_) : raw;
        at += len;
        const bool last = at == p.size();
        if (!last && rng_() % 3 == 0) {
          CutAfter(piece, width);
        } else {
          Put(piece);
          if (!last) Joint();
        }
      }
    }
    if (rng_() % 2 == 0) Put("\r--- Editor 1.0\r");
    if (rng_() % 2 == 0) {
      Put(" * Origin: ");
      Put(patterns[0]);
      Put(" (2:5020/1)\r");
      if (rng_() % 3 == 0) Put(patterns[0].substr(0, rng_() % 12));
    }
    return text_;
  }

 private:
  void Put(const std::string& s) { text_ += s; }
  void Filler(int n) {
    static const char kBytes[] = "abcdeinoprsu xyz.,>\t";
    for (int k = 0; k < n; ++k) Put(std::string(1, kBytes[rng_() % (sizeof kBytes - 1)]));
  }
  // A line of exactly the bytes the limit lets through, holding piece: the scan cuts it
  // there, and the next piece begins the next line, sometimes behind a quote prefix. The
  // piece ends the line after random bytes, or after a tab and blanks, or begins it before
  // blanks and NULs (behind a quote prefix or not): a cut piece that keeps only the piece.
  void CutAfter(const std::string& piece, int width) {
    const int mode = static_cast<int>(rng_() % 5);
    const bool quote = mode == 4 || rng_() % 4 == 0;
    const int limit = quote ? std::min(width, 250) : width;
    Put("\r");
    std::string head = quote ? ">" : "";
    const int fill = limit - 1 - static_cast<int>(piece.size()) - static_cast<int>(head.size());
    if (fill < 0) {
      Put(piece);
      Joint();
      return;
    }
    std::string line;
    if (mode <= 1) {
      for (int k = 0; k < fill; ++k) line += "zq w"[rng_() % 4];
      line = head + line + piece;
    } else if (mode == 2) {
      line = head + "\t" + std::string(static_cast<size_t>(std::max(fill - 1, 0)), ' ') + piece;
    } else {
      for (int k = 0; k < fill; ++k) line += " \t\0"s[rng_() % 3];
      line = head + piece + line;
    }
    Put(line.substr(0, static_cast<size_t>(limit - 1)));
    if (rng_() % 2 == 0) Put(std::string(rng_() % 2 ? "AB>" : ">") + (rng_() % 2 ? " " : ""));
  }
  // Between two pieces of a pattern: a place the scan changes.
  void Joint() { Put(kJoints[rng_() % (sizeof kJoints / sizeof kJoints[0])]); }

  std::mt19937 rng_;
  std::string text_;
};

// The patterns in a stage of each engine this build has, whose answers must agree.
class EveryEngine {
 public:
  explicit EveryEngine(const std::vector<StagePattern>& patterns) {
    // The portable engine with the walk over the joins gated by the halves of the patterns
    // and without, and Vectorscan.
    for (auto [engine, gated] : {std::pair{FirstStage::Engine::kPortable, true},
                                 std::pair{FirstStage::Engine::kPortable, false},
                                 std::pair{FirstStage::Engine::kVectorscan, true}}) {
      if (!FirstStage::HasEngine(engine)) continue;
      stages_.push_back(std::make_unique<FirstStage>(engine, gated));
      ids_.emplace_back();
      for (const StagePattern& p : patterns) ids_.back().push_back(stages_.back()->Add(p));
    }
  }

  std::vector<bool> Answers(const std::string& text, int width) {
    std::vector<bool> first;
    ++serial_;
    const auto n = static_cast<int32_t>(text.size());
    // The text followed by readable bytes that are not its own (itself again, so that
    // pieces of the patterns run across its end): they must change no answer.
    std::string spilled = text;
    while (!text.empty() && spilled.size() < text.size() + 100) spilled += text;
    for (size_t e = 0; e < stages_.size(); ++e) {
      for (const std::string* bytes : {&text, static_cast<const std::string*>(&spilled)}) {
        stages_[e]->Look(reinterpret_cast<const uint8_t*>(bytes->data()), n,
                         static_cast<int32_t>(bytes->size()), width, serial_);
        std::vector<bool> answers;
        for (int id : ids_[e]) answers.push_back(stages_[e]->MayOccur(id));
        if (first.empty()) {
          first = answers;
        } else {
          EXPECT_EQ(first, answers)
              << (bytes == &text ? "the engines differ on: " : "the bytes after the text change: ")
              << text;
        }
      }
    }
    return first;
  }

 private:
  std::vector<std::unique_ptr<FirstStage>> stages_;
  std::vector<std::vector<int>> ids_;
  uint64_t serial_ = 0;
};

StagePattern BytePattern(const std::string& folded) {
  return StagePatternOfBytes(RawByteSetsOf(ShortStr(folded), SearchCaseTable.data()));
}

using FirstStageTest = ReaderFixture;

TEST_F(FirstStageTest, RandomTextsNeverRuleOutAMatch) {
  struct Case {
    std::vector<std::string> patterns;
    int width;
  } cases[] = {
      {{"unsubscribe"}, 80},
      {{"ab"}, 80},
      {{"x"}, 80},
      {{"a b"}, 80},
      {{"ece"}, 80},
      {{"hey you"}, 255},
      {{"p>q"}, 80},
      {{" ab"}, 80},
      {{"ab "}, 12},
      {{"crosspost"}, 30},
      {{"needle"}, 7},
      {{"** origin"}, 80},
      {{"zq"}, 80},
      {{"a\tb"}, 80},
      {{"cy"}, 250},
      {{"teletype", "into the", "keyboard"}, 80},
      {{"a>b", "ab", "b a"}, 40},
  };
  for (const Case& c : cases) {
    TextMaker maker(static_cast<uint32_t>(std::hash<std::string>()(c.patterns[0])));
    JamBuilder b;
    std::vector<std::string> texts;
    for (int k = 0; k < 400; ++k) {
      texts.push_back(maker.Make(c.patterns, c.width));
      b.Add(Msg("m", texts.back()));
    }
    JamReader& r = WriteAndOpen(b);
    std::vector<SearchPattern> searches;
    std::vector<StagePattern> staged;
    for (const std::string& text : c.patterns) {
      searches.push_back(Pattern(text));
      staged.push_back(BytePattern(searches.back().text.str()));
    }
    EveryEngine engines(staged);
    std::vector<int> matches(searches.size()), ruled_out(searches.size());
    for (int k = 0; k < static_cast<int>(texts.size()); ++k) {
      ASSERT_TRUE(ReadAt(k + 1, c.width));
      std::vector<bool> found;
      for (const SearchPattern& p : searches) found.push_back(r.FindInBodyLiteral(p));
      const std::string body = r.StoredBody();  // the scan runs now in any case
      const std::vector<bool> may = engines.Answers(texts[k], c.width);
      for (size_t j = 0; j < searches.size(); ++j) {
        const bool exact = body.find(searches[j].text.str()) != std::string::npos;
        ASSERT_EQ(found[j], exact) << c.patterns[j] << " in text " << k << ": " << body;
        if (exact) {
          EXPECT_TRUE(may[j]) << c.patterns[j] << " in text " << k;
          ++matches[j];
        }
        ruled_out[j] += may[j] ? 0 : 1;
      }
    }
    // The texts put the patterns across the joints often, and leave them out often.
    for (size_t j = 0; j < searches.size(); ++j) {
      EXPECT_GT(matches[j], 10) << c.patterns[j];
      EXPECT_GT(ruled_out[j], 0) << c.patterns[j];
    }
  }
}

// Every pattern split at every place by every joint (and by two joints, which leaves a short
// line between), after lines of every length: the stage's answer must allow the scan's, and
// both engines must agree.
TEST_F(FirstStageTest, EverySplitOfThePatternByEveryJoint) {
  const std::vector<std::string> patterns = {"teletype", "into the", " ab"};
  std::vector<StagePattern> staged;
  std::vector<SearchPattern> searches;
  for (const std::string& text : patterns) {
    searches.push_back(Pattern(text));
    staged.push_back(BytePattern(searches.back().text.str()));
  }
  // All patterns in one stage, and each in a stage of its own (a pattern that begins with a
  // blank makes the walk look at every line).
  std::vector<EveryEngine> stages;
  stages.emplace_back(staged);
  for (const StagePattern& p : staged) stages.emplace_back(std::vector<StagePattern>{p});
  JamBuilder b;
  std::vector<std::string> texts;
  const size_t joints = sizeof kJoints / sizeof kJoints[0];
  for (const std::string& p : patterns)
    for (size_t split = 1; split < p.size(); ++split)
      for (size_t j = 0; j < joints; ++j)
        for (int round = 0; round < 3; ++round) {
          // The joint at the first byte of a block of 32 (the widest vector step), at its last
          // byte, and anywhere.
          const size_t line = round == 0   ? 31 - split
                              : round == 1 ? 30 - split
                                           : 2 + texts.size() % 64;
          // (A line end before it, so that the block before holds one.)
          const std::string before = "a\r" + std::string(line - 2, 'w');
          const std::string second = j % 3 == 0 ? kJoints[(j * 7) % joints] : "";
          texts.push_back(before + " " + p.substr(0, split) + kJoints[j] + second +
                          p.substr(split) + " end\r" + std::string(40, 'z') + "\r");
          b.Add(Msg("m", texts.back()));
        }
  JamReader& r = WriteAndOpen(b);
  int matches = 0;
  for (int k = 0; k < static_cast<int>(texts.size()); ++k) {
    ASSERT_TRUE(ReadAt(k + 1, 80));
    const std::string body = r.StoredBody();
    const std::vector<bool> all = stages[0].Answers(texts[k], 80);
    for (size_t p = 0; p < searches.size(); ++p) {
      if (body.find(searches[p].text.str()) == std::string::npos) continue;
      ++matches;
      EXPECT_TRUE(all[p]) << patterns[p] << " in: " << texts[k];
      EXPECT_TRUE(stages[p + 1].Answers(texts[k], 80)[0]) << patterns[p] << " in: " << texts[k];
    }
  }
  EXPECT_GT(matches, 100);
}

// A pattern over one join, or over two with neither half of it in the raw text: the walk alone
// finds the match, and the stage must not skip it. The first and last pieces are glued to
// other letters; the middle one stands alone on a line (with blanks, tabs, NULs and quote
// prefixes around it), or fills a cut piece with blanks or NULs; the pieces fall at every
// place of a block of 64 bytes.
TEST_F(FirstStageTest, MatchesOverOneAndTwoJoins) {
  const std::vector<std::string> patterns = {"teletype", "crosspost", "keyboard"};
  std::vector<StagePattern> staged;
  std::vector<SearchPattern> searches;
  for (const std::string& text : patterns) {
    searches.push_back(Pattern(text));
    staged.push_back(BytePattern(searches.back().text.str()));
  }
  JamBuilder b;
  std::vector<std::string> texts;
  std::vector<size_t> pattern_of;
  std::vector<int> widths;
  std::mt19937 rng(11);
  for (size_t p = 0; p < patterns.size(); ++p) {
    const std::string& word = patterns[p];
    for (size_t i = 1; i < word.size(); ++i)
      for (size_t j = i + 1; j <= word.size(); ++j)  // j at the end: no middle piece
        for (int form = 0; form < 10; ++form)
          for (const int width : {30, 80}) {
            const std::string middle = word.substr(i, j - i);
            const std::string pad(static_cast<size_t>(width - 1) - middle.size(), ' ');
            // What comes before and after the middle piece.
            const std::pair<std::string, std::string> around[] = {
                {"\r", "\r"},
                {"  \r", "\r"},
                {"\r", "  \r"},
                {"\rAB>", "\t\0\r\n"},
                {"\r>>\t", " \r"},
                {"\r\r\t", "\r\r"},
                {"\r\t" + pad.substr(1), "\t"},  // the end of a cut piece of blanks
                {"\r", pad},                     // the start of one
                {"\r", std::string(pad.size(), '\0')},
                // the middle of one, more blanks before it than after
                {"\r\t" + pad.substr(pad.size() / 3 + 1), pad.substr(0, pad.size() / 3)},
            };
            const auto& [before, after] = around[form];
            const std::string joins = j < word.size() ? before + middle + after : before;
            texts.push_back(std::string(rng() % 130, 'z') + "\rww" + word.substr(0, i) + joins +
                            word.substr(j == word.size() ? i : j) + "ww\rzz qq\r");
            pattern_of.push_back(p);
            widths.push_back(width);
            b.Add(Msg("m", texts.back()));
          }
  }
  EveryEngine engines(staged);
  JamReader& r = WriteAndOpen(b);
  int matches = 0;
  for (size_t k = 0; k < texts.size(); ++k) {
    ASSERT_TRUE(ReadAt(static_cast<int32_t>(k) + 1, widths[k]));
    const std::string body = r.StoredBody();
    const std::vector<bool> may = engines.Answers(texts[k], widths[k]);
    for (size_t p = 0; p < patterns.size(); ++p) {
      if (body.find(searches[p].text.str()) == std::string::npos) continue;
      matches += p == pattern_of[k] ? 1 : 0;
      EXPECT_TRUE(may[p]) << patterns[p] << " in: " << texts[k];
    }
  }
  EXPECT_GT(matches, 1000);
}

// Under message charsets: code page 866, KOI8-R (single-byte, class bytes) and UTF-8 texts,
// each searched by characters; the answer with the stage must be the answer of the scan.
TEST_F(FirstStageTest, MessageCharsetsKeepTheScansAnswers) {
  struct Case {
    const char* charset;
    std::u32string pattern;
  } cases[] = {
      {"CP866", U"сейчас"},   {"KOI8-R", U"сейчас"}, {"UTF-8", U"сейчас"},
      {"UTF-8", U"keyboard"}, {"UTF-8", U"ёж и"},    {"ISO-8859-1", U"café"},
  };
  for (const Case& c : cases) {
    const Charset* charset = FindCharset(c.charset);
    ASSERT_NE(charset, nullptr) << c.charset;
    // The pattern in the message's charset as given and folded (which writes look-alike
    // Cyrillic letters as Latin ones).
    std::string lower, upper;
    for (char32_t ch : c.pattern) {
      for (auto [out, cp] : {std::pair{&lower, ch}, std::pair{&upper, FoldChar(ch)}}) {
        if (charset->kind() == CharsetKind::kUtf8) {
          AppendUtf8(cp, out);
        } else {
          const int byte = charset->ByteOf(cp);
          ASSERT_GE(byte, 0) << c.charset;
          *out += static_cast<char>(byte);
        }
      }
    }
    TextMaker maker(static_cast<uint32_t>(std::hash<std::string>()(c.charset)) + c.pattern.size());
    JamBuilder b;
    std::vector<std::string> texts;
    for (int k = 0; k < 300; ++k) {
      texts.push_back(maker.Make({lower, upper}, 40 + static_cast<int>(k % 3) * 30, false));
      b.Add(Msg("m", texts.back()));
    }
    WriteAndOpen(b);
    const UnicodeTextPattern pattern(c.pattern);
    int matches = 0;
    for (int k = 0; k < static_cast<int>(texts.size()); ++k) {
      const int width = 40 + (k % 3) * 30;
      reader_->SetMessageCharsets(charset);
      ASSERT_TRUE(ReadAt(k + 1, width));
      const bool staged =
          reader_->FindCharacters(TextField::kBody, pattern, CharacterSearch::kLiteral);
      ASSERT_TRUE(ReadAt(k + 1, width));
      reader_->StoredBody();  // the scan has run: the stage has nothing to say
      const bool exact =
          reader_->FindCharacters(TextField::kBody, pattern, CharacterSearch::kLiteral);
      ASSERT_EQ(staged, exact) << c.charset << " text " << k;
      matches += exact ? 1 : 0;
    }
    EXPECT_GT(matches, 10) << c.charset;
  }
}

TEST_F(FirstStageTest, ARuledOutSearchLeavesTheScanToWhatNeedsIt) {
  const std::string text = "Hello\r AB> quoted line\rplain one\rplain two\r * Origin: x (1:2/3)\r";
  JamBuilder b;
  b.Add(Msg("m", text));
  JamReader& r = WriteAndOpen(b);
  struct Seen {
    int32_t quotes, lines, run, nq_size;
    std::string body, address, origin;
  };
  auto seen = [&r] {
    return Seen{r.QuotePercent(),           r.CountedLines(), r.MaxUnquotedRun(),
                r.NonQuoteSize(),           r.StoredBody(),   AddressText(r.Address()),
                std::string(r.OriginLine())};
  };
  ASSERT_TRUE(ReadAt(1));
  const Seen plain = seen();
  ASSERT_TRUE(ReadAt(1));
  EXPECT_FALSE(r.FindInBodyLiteral(Pattern("unsubscribe")));  // ruled out without the scan
  const Seen after = seen();
  EXPECT_EQ(after.quotes, plain.quotes);
  EXPECT_EQ(after.lines, plain.lines);
  EXPECT_EQ(after.run, plain.run);
  EXPECT_EQ(after.nq_size, plain.nq_size);
  EXPECT_EQ(after.body, plain.body);
  EXPECT_EQ(after.address, "1:2/3.0");
  EXPECT_EQ(after.origin, plain.origin);
  EXPECT_TRUE(r.FindInBodyLiteral(Pattern("lineplain")));
}

// Texts longer than the reader's window are put together once per message; patterns met in
// the middle of a message are judged from the next one on, each answer the scan's.
TEST_F(FirstStageTest, PatternsMetLaterAndTextsBeyondTheWindow) {
  JamBuilder b;
  std::vector<std::string> texts;
  for (int k = 0; k < 8; ++k) {
    std::string text;
    while (text.size() < 20000 + 3000 * static_cast<size_t>(k)) text += "abc defg hij klm no\r";
    if (k % 2 == 1) text += "found the needle here\r";
    texts.push_back(text);
    b.Add(Msg("long", text));
  }
  JamReader& r = WriteAndOpen(b);
  const SearchPattern absent1 = Pattern("zzqq"), absent2 = Pattern("xyxy"),
                      needle = Pattern("needle");
  for (int k = 0; k < static_cast<int>(texts.size()); ++k) {
    ASSERT_TRUE(ReadAt(k + 1));
    EXPECT_FALSE(r.FindInBodyLiteral(absent1)) << k;
    if (k >= 2) {
      EXPECT_FALSE(r.FindInBodyLiteral(absent2)) << k;
    }
    EXPECT_EQ(r.FindInBodyLiteral(needle), k % 2 == 1) << k;
    EXPECT_EQ(r.StoredBody().find("NEEDLE") != std::string::npos, k % 2 == 1) << k;
  }
}

TEST_F(FirstStageTest, WhatTheStageRulesOutAndWhatItLeavesToTheScan) {
  struct Case {
    const char* pattern;
    std::string text;
    bool may;
  } cases[] = {
      {"", "anything", true},                          // an empty pattern: the exact path decides
      {"ab", "", false},                               // no text: no body
      {"ab", "a\rb", true},                            // a line end between
      {"ab", "a  \r\t b", true},                       // trimmed blanks between
      {"ab", "a  \r  b", false},                       // a line that begins with a blank keeps one
      {"a b", "a  \r  b", true},                       // and finds a blank there
      {"ab", "a\r  XY>b", true},                       // a quote prefix between
      {"ab", "a\r  XY> b", false},                     // the blank after it is kept
      {"ab", "a\r>>>>>>>>b", true},                    // a long run of ">" ends the prefix
      {"ab", "a\r>\r\tXY>>\tb", true},                 // lines left empty between
      {"ab", "a\0\0\r\nb"s, true},                     // trailing NULs trimmed
      {" ab", " \tab", true},                          // the blank a line start keeps
      {" ab", "x\r>  ab", true},                       // also behind a quote prefix
      {" ab", "\tab", false},                          // but not for a tab
      {"ab", "acb", false},                            // a byte the body keeps between
      {"ab", "a>b", false},                            // a ">" inside a line is kept
      {"ab", "a\rXYZWV>b", false},                     // too far into the line for a quote prefix
      {"ab", std::string(78, 'x') + "a>b", true},      // the cut starts a quote line there
      {"ab", std::string(78, 'x') + "a  >\tb", true},  // and takes the blanks around it
      {"ab", std::string(77, 'x') + "a>b", false},     // the cut before "a": ">" is kept
      {"ab", std::string(100, 'x') + "a>b", false},    // the second piece is no quote line
      {"ab", " * Origin: ab (1:2/3)\r", true},         // in the origin line: the scan tells
      {"\r", "a\r---\r", true},                        // the CR put before a tear line
  };
  for (const Case& c : cases) {
    const std::string folded = FoldForSearch(ShortStr(c.pattern)).str();
    const std::vector<bool> may = EveryEngine({BytePattern(folded)}).Answers(c.text, 80);
    ASSERT_EQ(may.size(), 1u);
    EXPECT_EQ(may[0], c.may) << c.pattern << " / " << c.text;
  }
}

}  // namespace
