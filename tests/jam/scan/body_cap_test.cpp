// A body longer than the reader keeps: every search of it, walked again from the .JDT, gives
// the answers of the body kept whole, with the same chunks, counters and origin line.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "jam/reader_fixture.h"
#include "script/charset_tables.h"
#include "script/unicode_text_pattern.h"
#include "support/failing_read.h"

namespace {

using BodyCapTest = ReaderFixture;

constexpr int64_t kNoCap = std::numeric_limits<int64_t>::max();

// 1100 lines of 60 filler bytes (a quote line now and then) with words put in: head + tail
// across the end of line 1024 and the start of line 1025 (the end of the first chunk), and
// last at the start of the final line, then the origin line.
std::string CapText(const std::string& head, const std::string& tail, const std::string& last) {
  std::string text;
  for (int i = 0; i < 1100; ++i) {
    std::string line(60, 'z');
    for (int k = 7; k < 60; k += 11) line[static_cast<size_t>(k)] = ' ';
    if (i % 97 == 5) line.replace(0, 2, "> ");
    if (i == 1023) line.replace(line.size() - head.size(), head.size(), head);
    if (i == 1024) line.replace(0, tail.size(), tail);
    if (i == 1099) line.replace(0, last.size(), last);
    text += line + "\r";
  }
  return text + " * Origin: far away (2:5020/1)\r";
}

struct Searched {
  std::vector<bool> answers;
  std::vector<int32_t> chunks;
  std::string body, origin;
  int32_t lines = 0, quotes = 0, run = 0;
  bool walked = false;
};

TEST_F(BodyCapTest, AWalkedBodyAnswersAsTheKeptOne) {
  using Search = bool (*)(JamReader&);
  struct Case {
    const char* name;
    const char* charset;  // message charsets, or nullptr for the byte search
    std::string head, tail, last;
    std::vector<Search> searches;
    std::vector<bool> expected;
  };
  const std::string cp866_head = "\xE1\xA5\xA9", cp866_tail = "\xE7\xA0\xE1";  // "сей", "час"
  const std::string utf8_head = "\xD1\x81\xD0\xB5\xD0\xB9", utf8_tail = "\xD1\x87\xD0\xB0\xD1\x81";
  auto chars = [](const std::u32string& text, CharacterSearch how) {
    return [text, how](JamReader& r) {
      return r.FindCharacters(TextField::kBody, UnicodeTextPattern(text), how);
    };
  };
  // Captureless forms of the character searches (a Search is a plain function).
  static const auto kAcrossLiteral = chars(U"сейчас", CharacterSearch::kLiteral);
  static const auto kAcrossWildcard = chars(U"се*ас", CharacterSearch::kWildcard);
  static const auto kAcrossClassed = chars(U"сейча$", CharacterSearch::kClassed);
  static const auto kLastLiteral = chars(U"конец", CharacterSearch::kLiteral);
  static const auto kMissing = chars(U"сейчасы", CharacterSearch::kLiteral);
  const std::vector<Search> by_characters = {
      [](JamReader& r) { return kAcrossLiteral(r); },
      [](JamReader& r) { return kAcrossWildcard(r); },
      [](JamReader& r) { return kAcrossClassed(r); },
      [](JamReader& r) { return kLastLiteral(r); },
      [](JamReader& r) { return kMissing(r); },
  };
  const Case cases[] = {
      {"bytes",
       nullptr,
       "nee",
       "dle",
       "tailword",
       {
           [](JamReader& r) { return r.FindInBodyLiteral(Pattern("zneedlez")); },
           [](JamReader& r) { return r.FindInBody(Pattern("nee*dle")); },
           [](JamReader& r) { return r.FindInBody(Pattern("need$e")); },
           [](JamReader& r) { return r.FindInBody(Pattern("tail?ord")); },
           [](JamReader& r) { return r.FindInBodyLiteral(Pattern("tailword")); },
           [](JamReader& r) { return r.FindInBodyLiteral(Pattern("needles")); },
           [](JamReader& r) { return r.FindInBody(Pattern("far away")); },
       },
       {true, true, true, true, true, false, false}},
      {"CP866",
       "CP866",
       cp866_head,
       cp866_tail,
       "\xAA\xAE\xAD\xA5\xE6",
       by_characters,
       {true, true, true, true, false}},
      {"UTF-8",
       "UTF-8",
       utf8_head,
       utf8_tail,
       "\xD0\xBA\xD0\xBE\xD0\xBD\xD0\xB5\xD1\x86",
       by_characters,
       {true, true, true, true, false}},
  };
  for (const Case& c : cases) {
    JamBuilder b;
    b.Add(Msg("long", CapText(c.head, c.tail, c.last)));
    JamReader& r = WriteAndOpen(b);
    const Charset* charset = c.charset != nullptr ? FindCharset(c.charset) : nullptr;
    if (c.charset != nullptr) {
      ASSERT_NE(charset, nullptr) << c.name;
    }
    auto searched = [&](int64_t cap) {
      r.SetBodyCap(cap);
      r.SetMessageCharsets(charset);
      Searched s;
      EXPECT_TRUE(ReadAt(1));
      for (Search search : c.searches) s.answers.push_back(search(r));
      s.walked = r.BodyWalkedAgain();
      s.chunks = r.ChunkSizes();
      s.body = r.StoredBody();
      s.origin = std::string(r.OriginLine());
      s.lines = r.CountedLines();
      s.quotes = r.QuotePercent();
      s.run = r.MaxUnquotedRun();
      // Asked again: a walk leaves nothing behind that changes the next one.
      for (size_t k = 0; k < c.searches.size(); ++k)
        EXPECT_EQ(c.searches[k](r), s.answers[k]) << c.name << " search " << k << " again";
      return s;
    };
    const Searched whole = searched(kNoCap);
    ASSERT_FALSE(whole.walked) << c.name;
    EXPECT_EQ(whole.answers, c.expected) << c.name;
    ASSERT_GE(whole.chunks.size(), 2u) << c.name;
    const auto size = static_cast<int64_t>(whole.body.size());
    struct Cap {
      int64_t bytes;
      bool walked;
    };
    for (const Cap cap : {Cap{size, false}, Cap{size - 1, true}, Cap{whole.chunks[0], true},
                          Cap{1, true}, Cap{0, true}}) {
      const Searched s = searched(cap.bytes);
      const std::string what = std::string(c.name) + " cap " + std::to_string(cap.bytes);
      EXPECT_EQ(s.walked, cap.walked) << what;
      EXPECT_EQ(s.answers, whole.answers) << what;
      EXPECT_EQ(s.chunks, whole.chunks) << what;
      EXPECT_TRUE(s.body == whole.body) << what;
      EXPECT_EQ(s.origin, whole.origin) << what;
      EXPECT_EQ(s.lines, whole.lines) << what;
      EXPECT_EQ(s.quotes, whole.quotes) << what;
      EXPECT_EQ(s.run, whole.run) << what;
    }
    EXPECT_TRUE(r.FileStatus().ok()) << c.name;
  }
}

// A text that cannot be read to its end: the body walked again meets the failure as the scan
// did, and the reader reports it as the scan reports it.
TEST_F(BodyCapTest, AFailedReadOfAWalkedBodyIsTheScansFailure) {
  const std::string text = CapText("nee", "dle", "tailword");
  JamBuilder b;
  b.Add(Msg("long", text));
  Write(b);
  const FailingRead failing({{b.PathOf(JamFile::kJdt), static_cast<uint32_t>(text.size() - 500)}});
  struct Seen {
    bool walked;
    std::string status;
  };
  auto seen = [&](int64_t cap) {
    reader_.reset();
    JamReader& fresh = OpenReader();
    fresh.SetBodyCap(cap);
    EXPECT_TRUE(ReadAt(1));
    fresh.FindInBodyLiteral(Pattern("tailword"));
    const Status files = fresh.FileStatus();
    return Seen{fresh.BodyWalkedAgain(),
                files.ok() ? std::string()
                           : std::to_string(static_cast<int>(files.kind())) + " " +
                                 std::to_string(files.code()) + " " + files.place() + " " +
                                 std::to_string(files.sys_error())};
  };
  const Seen whole = seen(kNoCap);
  const Seen walked = seen(1);
  SetFileOps(nullptr);
  EXPECT_FALSE(whole.walked);
  EXPECT_TRUE(walked.walked);
  EXPECT_FALSE(whole.status.empty());
  EXPECT_EQ(walked.status, whole.status);
}

}  // namespace
