// The text scan of a message held in memory against JamReader's scan of the same text in a
// .JDT: random texts made of the pieces the scan's rules turn on (line ends of three kinds,
// quote marks near the line start, blanks, tabs and NULs at the ends, tear and origin lines,
// lines longer than the limit, texts the end of the file cuts), at several line limits, in
// byte mode and under message charsets.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "jam/base/jam_reader.h"
#include "jam/base/loaded_message_base.h"
#include "script/charset_tables.h"
#include "script/pattern_search.h"
#include "script/search_fold.h"
#include "support/jam_builder.h"
#include "support/temp_dir.h"

namespace {

// One message loaded as given.
class OneMessage : public LoadedMessageBase {
 public:
  explicit OneMessage(const Charset* charsets) { SetMessageCharsets(charsets); }
  void Put(JamForm form) {
    ForgetMessage(0);
    Load(&form);
  }
  BaseFormat Format() const override { return BaseFormat::kJam; }
  Status Open(const std::string&, const MessageBaseOptions&) override { return Status::Ok(); }
  std::unique_ptr<MessageBase> Share(int32_t, std::unique_ptr<MessageBase>) const override {
    return nullptr;
  }
  Status FileStatus() const override { return Status::Ok(); }
  std::vector<int> Descriptors() const override { return {}; }
  bool LowerCaseNames() const override { return false; }
  int32_t MessageCount() const override { return 1; }
  int32_t ActiveMessages() override { return 1; }
  bool Seek(int32_t) override { return true; }
};

std::string RandomText(std::mt19937& rng) {
  static const char* const kPieces[] = {"a",
                                        "word ",
                                        " ",
                                        "\t",
                                        ">",
                                        "> ",
                                        "AB>",
                                        "\r",
                                        "\n",
                                        "\r\n",
                                        "" /* a NUL, put in below */,
                                        "---",
                                        "--- tear",
                                        " * Origin: x (2:5020/1.4)",
                                        "* ORIGIN",
                                        "(",
                                        "1:2/3",
                                        "\xe0\xa0",
                                        "SEEN-BY: 1/1"};
  static const size_t kCount = sizeof(kPieces) / sizeof(kPieces[0]);
  std::string text;
  const int pieces = std::uniform_int_distribution<int>(0, 60)(rng);
  for (int i = 0; i < pieces; ++i) {
    const size_t k = std::uniform_int_distribution<size_t>(0, kCount)(rng);
    if (k == kCount) {
      text += std::string(std::uniform_int_distribution<int>(1, 300)(rng), 'z');  // a long run
    } else if (k == 9) {
      text.push_back('\0');
    } else {
      text += kPieces[k];
    }
  }
  return text;
}

TEST(LoadedTextScanTest, ScansAsTheJamReaderScansTheSameText) {
  std::mt19937 rng(20270102);
  const std::string dir = TempDir();
  const Charset* const charset_modes[] = {nullptr, FindCharset("CP866"), FindCharset("UTF-8")};
  for (int round = 0; round < 600; ++round) {
    const std::string text = RandomText(rng);
    // Now and then the .JDT ends inside the text.
    const bool cut = !text.empty() && round % 5 == 0;
    const size_t held =
        cut ? std::uniform_int_distribution<size_t>(0, text.size() - 1)(rng) : text.size();
    JamBuilder b;
    FixtureMessage m;
    m.from = "From";
    m.to = "To";
    m.subject = "Subject";
    m.oaddress = "2:5020/9";
    m.kludges = {"CHRS: CP866 2"};
    m.text = text;
    b.Add(m);
    const std::string base = b.Write(dir + "/r" + std::to_string(round));
    if (cut) b.TruncateFile(JamFile::kJdt, b.TextOffset(0) + static_cast<uint32_t>(held));
    const int kind = std::uniform_int_distribution<int>(0, 3)(rng);
    const int width = kind == 0   ? std::uniform_int_distribution<int>(2, 12)(rng)
                      : kind == 1 ? 255
                                  : 80;
    const Charset* charsets = charset_modes[round % 3];
    SCOPED_TRACE("round " + std::to_string(round) + ", width " + std::to_string(width));

    JamReader jam;
    ASSERT_TRUE(jam.Open(base, 64).ok());
    jam.SetMessageCharsets(charsets);
    jam.SeekMsg(0, 1);
    ASSERT_FALSE(jam.IsDeleted());
    jam.ReadMsg();
    jam.ScanText(width);

    JamForm form;
    form.header = jam.Header();
    form.text = text.substr(0, held);
    form.missing_text = static_cast<int64_t>(text.size() - held);
    std::string area;
    AppendSubfield(area, 0, m.oaddress);
    AppendSubfield(area, 2000, m.kludges[0]);
    form.subfields.assign(area.begin(), area.end());
    OneMessage loaded(charsets);
    loaded.Put(form);
    loaded.ScanText(width);

    EXPECT_EQ(loaded.CountedLines(), jam.CountedLines());
    EXPECT_EQ(loaded.QuoteLines(), jam.QuoteLines());
    EXPECT_EQ(loaded.QuotePercent(), jam.QuotePercent());
    EXPECT_EQ(loaded.MaxUnquotedRun(), jam.MaxUnquotedRun());
    EXPECT_EQ(loaded.NonQuoteSize(), jam.NonQuoteSize());
    EXPECT_EQ(loaded.StoredBody(), jam.StoredBody());
    EXPECT_EQ(std::string(loaded.OriginLine()), std::string(jam.OriginLine()));
    EXPECT_EQ(AddressText(loaded.Address()), AddressText(jam.Address()));
    EXPECT_EQ(loaded.MessageCharsetNow(), jam.MessageCharsetNow());
    FoundMessage a, c;
    jam.TakeMessage(&a);
    loaded.TakeMessage(&c);
    EXPECT_EQ(c.text, a.text);
    EXPECT_EQ(c.origin_line, a.origin_line);
    if (testing::Test::HasFailure()) break;  // one text is enough to look at
  }
}

// A literal body search asked before the scan has run (the first stage may rule the text out
// then) finds in random texts what the search over the scanned body finds, and what the JAM
// reader finds in the same text.
TEST(LoadedTextScanTest, ALiteralSearchBeforeTheScanFindsWhatTheScanFinds) {
  static const char* const kLiterals[] = {
      "word",   "word word", "a word",  "aword", ">",    "ab>", "zz",       "zzzz a",
      "origin", "1:2/3",     "seen-by", "---",   "tear", "a a", "\xe0\xa0", "x (2"};
  std::mt19937 rng(22022);
  const std::string dir = TempDir();
  for (int round = 0; round < 400; ++round) {
    const std::string text = RandomText(rng);
    const int width = round % 4 == 0 ? std::uniform_int_distribution<int>(2, 12)(rng) : 80;
    SCOPED_TRACE("round " + std::to_string(round) + ", width " + std::to_string(width));
    JamBuilder b;
    FixtureMessage m;
    m.text = text;
    b.Add(m);
    const std::string base = b.Write(dir + "/r" + std::to_string(round));
    for (const char* literal : kLiterals) {
      SCOPED_TRACE(literal);
      const SearchPattern p = CompilePattern(FoldForSearch(ShortStr(literal)));
      JamReader jam;
      ASSERT_TRUE(jam.Open(base, 64).ok());
      jam.SeekMsg(0, 1);
      jam.ReadMsg();
      jam.ScanText(width);
      JamForm form;
      form.header = jam.Header();
      form.text = text;
      OneMessage before(nullptr), after(nullptr);
      before.Put(form);
      before.ScanText(width);
      after.Put(form);
      after.ScanText(width);
      after.StoredBody();  // the scan runs first
      const bool found = after.FindInBodyLiteral(p);
      EXPECT_EQ(before.FindInBodyLiteral(p), found);
      EXPECT_EQ(jam.FindInBodyLiteral(p), found);
    }
    if (testing::Test::HasFailure()) break;
  }
}

}  // namespace
