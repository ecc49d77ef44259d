// The pre-check of the literal body search against the exact path: random texts that put the
// pattern across every kind of place where the stored body differs from the raw text (line
// ends, trimmed blanks, quote prefixes, cuts of long lines, tear lines, the origin line). A
// message the pre-check rules out must not match; the vector and byte paths agree; a search
// the pre-check answered leaves the counters and the stored body as the scan makes them.
#include "jam/body_precheck.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "jam/reader_fixture.h"

namespace {

using namespace std::string_literals;

// Pieces of raw text that the scan changes on their way into the body.
const std::string kJoints[] = {
    "\r"s,      "\n"s,       "\r\n"s,      "  \r"s,     "\t\r"s,    " \t \r\n"s, "\r\r"s,
    "\r  "s,    "\r\t "s,    "\rAB> "s,    "\r>"s,      "\r >> "s,  "\rXY>>> "s, "\r\0\0"s,
    "\r---\r"s, "\r--- x "s, "\r> ---\r"s, "\r\r\r  "s, "\n\r\n"s,  " "s,        "\t"s,
    "\0"s,      ">"s,        ">>"s,        "\r    >"s,  "\rABCD>"s, "\rABCDE>"s};

// Letters that fold like the pattern's (Cyrillic look-alikes, both cases) and others.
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

  // A text with the pattern cut into pieces, or with near misses of it only.
  std::string Make(const std::string& pattern, int width) {
    text_.clear();
    const int parts = 1 + static_cast<int>(rng_() % 4);
    for (int round = 0; round < parts; ++round) {
      Filler(static_cast<int>(rng_() % 40));
      std::string p = pattern;
      if (rng_() % 3 == 0 && !p.empty()) p.erase(rng_() % p.size(), 1);  // a near miss
      size_t at = 0;
      while (at < p.size()) {
        const size_t len = 1 + rng_() % (p.size() - at);
        const std::string piece = CaseVaried(p.substr(at, len), rng_);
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
      Put(CaseVaried(pattern, rng_));
      Put(" (2:5020/1)\r");
      if (rng_() % 3 == 0) Put(pattern.substr(0, rng_() % 12));
    }
    return text_;
  }

 private:
  void Put(const std::string& s) { text_ += s; }
  void Filler(int n) {
    static const char kBytes[] = "abcdeinoprsu xyz.,>\t";
    for (int k = 0; k < n; ++k) Put(std::string(1, kBytes[rng_() % (sizeof kBytes - 1)]));
  }
  // A line of exactly the bytes the limit lets through, ending in piece: the scan cuts it
  // there, and the next piece begins the next line, sometimes behind a quote prefix.
  void CutAfter(const std::string& piece, int width) {
    const bool quote = rng_() % 4 == 0;
    const int limit = quote ? std::min(width, 250) : width;
    Put("\r");
    std::string line = quote ? ">" : "";
    const int fill = limit - 1 - static_cast<int>(piece.size()) - static_cast<int>(line.size());
    if (fill < 0) {
      Put(piece);
      Joint();
      return;
    }
    for (int k = 0; k < fill; ++k) line += "zq w"[rng_() % 4];
    Put(line + piece);
    if (rng_() % 2 == 0) Put(std::string(rng_() % 2 ? "AB>" : ">") + (rng_() % 2 ? " " : ""));
  }
  // Between two pieces of the pattern: a place the scan changes.
  void Joint() { Put(kJoints[rng_() % (sizeof kJoints / sizeof kJoints[0])]); }

  std::mt19937 rng_;
  std::string text_;
};

using BodyPrecheckTest = ReaderFixture;

// The pre-check's answer on every path this machine has, which must all agree.
bool MayOccur(const std::string& pattern, const std::string& text, int width) {
  const BodyPrecheck check(reinterpret_cast<const uint8_t*>(pattern.data()),
                           static_cast<int>(pattern.size()), SearchCaseTable.data());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t n = static_cast<int32_t>(text.size());
  using Path = BodyPrecheck::Path;
  BodyPrecheck::SetPath(Path::kPortable);
  const bool plain = check.MayOccur(bytes, n, width);
  for (Path path : {Path::kSse2, Path::kAvx2}) {
    if (!BodyPrecheck::HasPath(path)) continue;
    BodyPrecheck::SetPath(path);
    EXPECT_EQ(plain, check.MayOccur(bytes, n, width))
        << "pattern " << pattern << ", path " << static_cast<int>(path);
  }
  BodyPrecheck::SetPath(Path::kAvx2);
  return plain;
}

TEST_F(BodyPrecheckTest, RandomTextsNeverRuleOutAMatch) {
  struct Case {
    const char* pattern;
    int width;
  } cases[] = {
      {"unsubscribe", 80}, {"ab", 80},        {"x", 80},   {"a b", 80},  {"ece", 80},
      {"hey you", 255},    {"p>q", 80},       {" ab", 80}, {"ab ", 12},  {"crosspost", 30},
      {"needle", 7},       {"** origin", 80}, {"zq", 80},  {"a\tb", 80}, {"cy", 250},
  };
  for (const Case& c : cases) {
    TextMaker maker(static_cast<uint32_t>(std::hash<std::string>()(c.pattern)));
    JamBuilder b;
    std::vector<std::string> texts;
    for (int k = 0; k < 400; ++k) {
      texts.push_back(maker.Make(c.pattern, c.width));
      b.Add(Msg("m", texts.back()));
    }
    JamReader& r = WriteAndOpen(b);
    const SearchPattern p = Pattern(c.pattern);
    int matches = 0, ruled_out = 0;
    for (int k = 0; k < static_cast<int>(texts.size()); ++k) {
      ASSERT_TRUE(ReadAt(k + 1, c.width));
      const bool found = r.FindInBodyLiteral(p);  // the pre-check may answer
      const std::string body = r.StoredBody();    // the scan runs now in any case
      const bool exact = body.find(p.text.str()) != std::string::npos;
      ASSERT_EQ(found, exact) << c.pattern << " in text " << k << ": " << body;
      const bool may = MayOccur(p.text.str(), texts[k], c.width);
      if (exact) {
        EXPECT_TRUE(may) << c.pattern << " in text " << k;
        ++matches;
      }
      ruled_out += may ? 0 : 1;
    }
    // The texts put the pattern across the joints often, and leave it out often.
    EXPECT_GT(matches, 20) << c.pattern;
    EXPECT_GT(ruled_out, 0) << c.pattern;
  }
}

// Texts longer than the reader's window are put together once per message: several
// patterns ruled out one after another, then one that is not, each answer the scan's.
TEST_F(BodyPrecheckTest, SeveralPatternsOverATextBeyondTheWindow) {
  JamBuilder b;
  std::vector<std::string> texts;
  for (int k = 0; k < 6; ++k) {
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
    EXPECT_FALSE(r.FindInBodyLiteral(absent2)) << k;
    EXPECT_EQ(r.FindInBodyLiteral(needle), k % 2 == 1) << k;
    EXPECT_EQ(r.StoredBody().find("NEEDLE") != std::string::npos, k % 2 == 1) << k;
  }
}

TEST_F(BodyPrecheckTest, ARuledOutSearchLeavesTheScanToWhatNeedsIt) {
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

TEST_F(BodyPrecheckTest, PatternsItCannotJudge) {
  struct Case {
    const char* pattern;
    const char* text;
    bool may;
  } cases[] = {
      {"", "anything", true},                    // an empty pattern: the exact path decides
      {"  ", "no blanks here", true},            // only gap bytes
      {"ab", "", false},                         // no text: no body
      {"ab", "a\rb", true},                      // a line end between
      {"ab", "a  \r  b", true},                  // trimmed blanks between
      {"ab", "a\r  XY> b", true},                // a quote prefix between
      {"ab", "acb", false},                      // a byte the body keeps between
      {"ab", "a>b", false},                      // a ">" inside a line is kept
      {"ab", " * Origin: ab (1:2/3)\r", false},  // only in the origin line
  };
  for (const Case& c : cases) {
    const std::string pattern = FoldForSearch(ShortStr(c.pattern)).str();
    EXPECT_EQ(MayOccur(pattern, c.text, 80), c.may) << c.pattern << " / " << c.text;
  }
}

}  // namespace
