// The text scan: line reading, counters, quote-prefix removal, trimming and folding, tear
// lines, the origin window, and the chunked body store.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "jam/reader_fixture.h"
#include "lib/file_ops.h"

namespace {

using TextScanTest = ReaderFixture;

const std::string kOrigin = " * Origin: My Station (2:123/456.7)";  // 35 bytes
const std::string kOriginFolded = " * ORIGIN: MY STATION (2:123/456.7)";

TEST_F(TextScanTest, LineRulesTable) {
  struct Case {
    const char* what;
    std::string text;
    int counted, quotes, non_quote_size, longest_run, quote_percent;
    std::string body, origin, address;  // the address from OADDRESS is 1:1/1.0
  } cases[] = {
      {"plain lines", "Hello\rWorld\r", 2, 0, 10, 2, 0, "HELLOWORLD", "", "1:1/1.0"},
      {"CR LF, LF and CR line ends", "a\r\nb\nc\rd", 4, 0, 4, 4, 0, "ABCD", "", "1:1/1.0"},
      {"LF then CR is two line ends", "a\n\rb", 2, 0, 2, 2, 0, "AB", "", "1:1/1.0"},
      {"200-byte line is 79, 79 and 42 bytes", std::string(200, 'x') + "\r", 3, 0, 80 + 80 + 42, 3,
       0, std::string(200, 'X'), "", "1:1/1.0"},
      {"249-byte quote line is one line", "> " + std::string(247, 'q') + "\r", 1, 1, 0, 0, 100,
       " " + std::string(247, 'Q'), "", "1:1/1.0"},
      {"250-byte quote line is two lines", "> " + std::string(248, 'q') + "\r", 2, 1, 1, 1, 50,
       " " + std::string(247, 'Q') + "Q", "", "1:1/1.0"},
      {"quote prefixes", "AB>> text\rXY> more\r>\r>>>\rabcde> no\r", 5, 4, 9, 1, 80,
       " TEXT MOREABCDE> NO", "", "1:1/1.0"},
      {"empty lines do not break a run", "a\r\r\rb\r\rc\r> q\rd\r", 5, 1, 4, 3, 20, "ABC QD", "",
       "1:1/1.0"},
      {"only quote lines", "> a\r> b\r", 2, 2, 0, 0, 100, " A B", "", "1:1/1.0"},
      {"blanks and tabs trimmed", "   spaced out \t\r\tTabbed\t\r", 2, 0, 15 + 8, 2, 0,
       " SPACED OUTTABBED", "", "1:1/1.0"},
      {"tear lines", "---\r--- GoldED\r----\r---x\r", 4, 0, 3 + 10 + 4 + 4, 4, 0,
       "\r---\r--- GOLDED-------X", "", "1:1/1.0"},
      {"origin line at the end", "Hello\r" + kOrigin + "\r", 2, 0, 5 + 35, 2, 0, "HELLO",
       kOriginFolded, "2:123/456.7"},
      {"origin line with 16 bytes after it", "Hello\r" + kOrigin + "\r0123456789abcdef", 3, 0,
       5 + 35 + 16, 3, 0, "HELLO" + kOriginFolded + "0123456789ABCDEF", "", "1:1/1.0"},
      {"origin line with 15 bytes after it", "Hello\r" + kOrigin + "\rabcdefghijklmno", 2, 0,
       5 + 35, 2, 0, "HELLO", kOriginFolded + std::string("abcdefghijklmn\0", 15), "2:123/456.7"},
      {"origin line with two parentheses", "* Origin: Club (Moscow) (2:5020/1)", 1, 0, 34, 1, 0, "",
       "* ORIGIN: CLUB (MOSCOW) (2:5020/1)", "2:5020/1.0"},
      {"last parenthesis without an address", "* Origin: X (1:2/3) (home)\r", 1, 0, 26, 1, 0, "",
       "* ORIGIN: X (1:2/3) (HOME)", "0:0/0.0"},
      {"origin line without a parenthesis", "* Origin: nowhere\r", 1, 0, 17, 1, 0, "",
       "* ORIGIN: NOWHERE", "1:1/1.0"},
      {"last line without a line end", "abc\rdef", 2, 0, 6, 2, 0, "ABCDEF", "", "1:1/1.0"},
      {"one empty line", "\r", 0, 0, 0, 0, 0, "", "", "1:1/1.0"},
      {"no text", "", 0, 0, 0, 0, 0, "", "", "1:1/1.0"},
      {"a line beginning with byte 01 is body text", "\x01PID: x\rbody\r", 2, 0, 11, 2, 0,
       "\x01PID: XBODY", "", "1:1/1.0"},
      {"a line of one NUL byte does not end the text", std::string("\0\rabc\r", 6), 2, 0, 4, 2, 0,
       "ABC", "", "1:1/1.0"},
      {"Cyrillic look-alikes fold to Latin", "\xe1\xa5\xe0 \xa0\r", 1, 0, 5, 1, 0, "CEP \x80", "",
       "1:1/1.0"},
  };
  JamBuilder b;
  for (const Case& c : cases) {
    FixtureMessage m = Msg(c.what, c.text);
    m.oaddress = "1:1/1";
    b.Add(m);
  }
  JamReader& r = WriteAndOpen(b);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    ASSERT_TRUE(ReadAt(static_cast<int32_t>(i) + 1)) << c.what;
    EXPECT_EQ(r.CountedLines(), c.counted) << c.what;
    EXPECT_EQ(r.QuoteLines(), c.quotes) << c.what;
    EXPECT_EQ(r.NonQuoteSize(), c.non_quote_size) << c.what;
    EXPECT_EQ(r.MaxUnquotedRun(), c.longest_run) << c.what;
    EXPECT_EQ(r.QuotePercent(), c.quote_percent) << c.what;
    EXPECT_EQ(r.StoredBody(), c.body) << c.what;
    EXPECT_EQ(std::string(r.OriginLine()), c.origin) << c.what;
    EXPECT_EQ(AddressText(r.Address()), c.address) << c.what;
  }
}

TEST_F(TextScanTest, TextCutShortByTheEndOfTheFile) {
  JamBuilder b;
  FixtureMessage m = Msg("cut", "abc\rdef");
  m.Set(HeaderField::kTxtLen, 20);  // the file ends 13 bytes before the text does
  b.Add(m);
  JamReader& r = WriteAndOpen(b);
  ASSERT_TRUE(ReadAt(1));
  EXPECT_EQ(r.CountedLines(), 1);  // the partial last line is dropped
  EXPECT_EQ(r.StoredBody(), "ABC");
}

TEST_F(TextScanTest, ReadTextLineStopsAtTheTextEnd) {
  // The CR that ends the text is not followed into the next text, whose LF would be taken.
  JamBuilder b;
  b.Add(Msg("one", "first\r"));
  b.Add(Msg("two", "\nsecond\r"));
  JamReader& r = WriteAndOpen(b);
  ASSERT_TRUE(ReadAt(1));
  EXPECT_EQ(r.StoredBody(), "FIRST");
  ASSERT_TRUE(ReadAt(2));
  EXPECT_EQ(r.StoredBody(), "SECOND");
  EXPECT_EQ(r.CountedLines(), 1);
}

TEST_F(TextScanTest, BodyIsStoredInChunksWithoutSplittingALine) {
  // The second chunk is sized by what is left of the text (67100 - 61440 bytes).
  const std::string text = TwoChunkNeedleText();
  JamBuilder b;
  b.Add(Msg("big", text));
  JamReader& r = WriteAndOpen(b);
  ASSERT_TRUE(ReadAt(1));
  EXPECT_EQ(r.ChunkSizes(), (std::vector<int32_t>{61440, 4560}));
  EXPECT_EQ(r.StoredBody().substr(61440 - 3, 6), "NEEDLE");
  EXPECT_EQ(r.CountedLines(), 1100);
}

TEST_F(TextScanTest, AChunkTooSmallForItsLineIsMadeLargeEnough) {
  // Width 255 stores 254 bytes for every 254 text bytes, so the gap left in the first chunk
  // uses up the budget and the second chunk's rule gives 28 bytes for a 254-byte line.
  const std::string text(242 * 254, 'k');
  JamBuilder b;
  b.Add(Msg("long lines", text));
  JamReader& r = WriteAndOpen(b);
  ASSERT_TRUE(ReadAt(1, 255));
  EXPECT_EQ(r.ChunkSizes(), (std::vector<int32_t>{241 * 254, 254}));  // the line is not split
  EXPECT_EQ(r.StoredBody(), std::string(text.size(), 'K'));
  EXPECT_EQ(r.CountedLines(), 242);
}

TEST_F(TextScanTest, SeekMsgClearsTheLastScan) {
  JamBuilder b;
  b.Add(Msg("one", "> quoted\rbody\r * Origin: A (1:2/3)\r"));
  b.AddEmptySlot();
  JamReader& r = WriteAndOpen(b);
  ASSERT_TRUE(ReadAt(1));
  ASSERT_EQ(r.CountedLines(), 3);
  r.SeekMsg(0, 2);
  EXPECT_TRUE(r.IsDeleted());
  EXPECT_EQ(r.CountedLines(), 0);
  EXPECT_EQ(r.NonQuoteSize(), 0);
  EXPECT_EQ(r.MaxUnquotedRun(), 0);
  EXPECT_EQ(r.QuotePercent(), 0);
  EXPECT_EQ(r.StoredBody(), "");
  EXPECT_EQ(std::string(r.OriginLine()), "");
  EXPECT_EQ(r.ChunkCount(), 0);
}

// Random texts of the kinds of lines the scan tells apart: line ends of every kind, quote
// markers in and past the quote zone, blanks, tabs and NULs at both ends, tear lines, lines
// longer than the limit, origin lines near the end.
std::string RandomText(std::mt19937& rng) {
  static const std::vector<std::string> kPieces = {"a",
                                                   "Bc",
                                                   " ",
                                                   "\t",
                                                   ">",
                                                   "\r",
                                                   "\n",
                                                   "\r\n",
                                                   "---",
                                                   "-- ",
                                                   std::string(1, '\0'),
                                                   "\xe1",
                                                   "XY>",
                                                   "*",
                                                   "(",
                                                   "1:2/3",
                                                   " * Origin: S (2:5/7)"};
  std::string text;
  const int pieces = std::uniform_int_distribution<int>(0, 120)(rng);
  for (int i = 0; i < pieces; ++i) {
    const int pick = std::uniform_int_distribution<int>(0, static_cast<int>(kPieces.size()))(rng);
    if (pick == static_cast<int>(kPieces.size())) {
      text += std::string(std::uniform_int_distribution<int>(60, 300)(rng), 'w');  // a cut line
    } else {
      text += kPieces[pick];
    }
  }
  return text;
}

struct ScanResult {
  int32_t counted, quotes, non_quote_size, longest_run;
  std::string body, origin, address;
  std::vector<int32_t> chunks;
  bool operator==(const ScanResult& o) const {
    return counted == o.counted && quotes == o.quotes && non_quote_size == o.non_quote_size &&
           longest_run == o.longest_run && body == o.body && origin == o.origin &&
           address == o.address && chunks == o.chunks;
  }
};

// A line may lie across a reload of the file window anywhere, also between a CR and its LF:
// whatever the window size, every message scans the same.
TEST_F(TextScanTest, TheWindowSizeChangesNothing) {
  std::mt19937 rng(7);
  JamBuilder b;
  const int kMessages = 300;
  for (int i = 0; i < kMessages; ++i) {
    FixtureMessage m = Msg("random", RandomText(rng));
    m.oaddress = "1:1/1";
    b.Add(m);
  }
  b.Add(Msg("two chunks", TwoChunkNeedleText()));
  Write(b);
  snapshot_ = SnapshotFiles(paths_);
  auto scan_all = [&](int32_t buffer_size, int width) {
    JamReader r;
    EXPECT_TRUE(r.Open(base_, buffer_size).ok());
    std::vector<ScanResult> all;
    for (int32_t n = 1; n <= r.MsgCount(); ++n) {
      r.SeekMsg(0, n);
      r.ReadMsg();
      r.ScanText(width);
      all.push_back({r.CountedLines(), r.QuoteLines(), r.NonQuoteSize(), r.MaxUnquotedRun(),
                     r.StoredBody(), std::string(r.OriginLine()), AddressText(r.Address()),
                     r.ChunkSizes()});
    }
    return all;
  };
  for (int width : {80, 2, 255}) {
    const std::vector<ScanResult> whole = scan_all(16384 * 8, width);
    for (int32_t size : {1, 2, 3, 7, 64, 16384}) {
      const std::vector<ScanResult> got = scan_all(size, width);
      ASSERT_EQ(got.size(), whole.size());
      for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(got[i] == whole[i])
            << "message " << i + 1 << " window " << size << " width " << width << " body "
            << got[i].body << " / " << whole[i].body;
    }
  }
}

// Counts the reads of one file.
class ReadCounter : public FileOps {
 public:
  explicit ReadCounter(int fd) : fd_(fd) { previous_ = SetFileOps(this); }
  ~ReadCounter() override { SetFileOps(previous_); }
  ssize_t ReadAt(int fd, void* buf, size_t n, int64_t offset) override {
    if (fd == fd_) ++reads;
    return FileOps::ReadAt(fd, buf, n, offset);
  }
  int reads = 0;

 private:
  int fd_;
  FileOps* previous_;
};

class ReaderWithText : public JamReader {
 public:
  int TextDescriptor() const { return Descriptors()[2]; }
  // What a writer's copy of the text does before the scan has run: read the .JDT elsewhere.
  void ReadTextElsewhere() {
    std::string text;
    ReadStoredText(&text);
  }
};

// The text is read only when something needs what the scan yields; what it then yields is
// what a scan at the ScanText call finds, also after the file has been read elsewhere.
TEST_F(TextScanTest, TheTextIsReadOnlyWhenNeeded) {
  JamBuilder b;
  FixtureMessage m = Msg("one", "> quoted\rbody\r * Origin: A (1:2/3)\r");
  m.oaddress = "1:1/1";
  b.Add(m);
  b.Add(Msg("two", "second\r"));
  Write(b);
  snapshot_ = SnapshotFiles(paths_);
  ReaderWithText r;
  ASSERT_TRUE(r.Open(base_, 16384).ok());
  ReadCounter counter(r.TextDescriptor());
  for (int32_t n : {1, 2, 1}) {
    r.SeekMsg(0, n);
    r.ReadMsg();
    r.ScanText(80);
    EXPECT_FALSE(r.SubjectText().empty());
    EXPECT_FALSE(r.FindInKludgesLiteral(Pattern("x")));
  }
  EXPECT_EQ(counter.reads, 0);
  r.ReadTextElsewhere();
  EXPECT_EQ(AddressText(r.Address()), "1:2/3.0");
  EXPECT_GT(counter.reads, 0);
  EXPECT_EQ(r.QuotePercent(), 33);
  EXPECT_EQ(r.StoredBody(), " QUOTEDBODY");
  EXPECT_EQ(std::string(r.OriginLine()), " * ORIGIN: A (1:2/3)");
}

}  // namespace
