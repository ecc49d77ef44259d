// The Squish reader: the fixture area reads message for message as the JAM reader reads the
// JAM copy; what the fixture checker calls broken is skipped message by message without a
// crash; the area is left as it was.
#include "squish/squish_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "jam/same_reading.h"
#include "support/format_fixture.h"
#include "support/jam_builder.h"
#include "support/jam_writer.h"
#include "support/squish_builder.h"
#include "support/temp_dir.h"

namespace {

using same_reading::ExpectSameMatches;
using same_reading::ExpectSameMessages;
using same_reading::FixtureScripts;

// Gives null when Open fails, after recording a failure that doesn't end the test, so a caller
// must check the pointer before using it. The 4096-byte buffer is the size the JAM readers here
// are opened with too. Without charsets, message_charsets is null.
std::unique_ptr<SquishReader> OpenArea(const std::string& base, const Charset* charsets = nullptr) {
  auto reader = std::make_unique<SquishReader>();
  MessageBaseOptions options;
  options.buffer_size = 4096;
  options.message_charsets = charsets;
  const Status opened = reader->Open(base, options);
  EXPECT_TRUE(opened.ok()) << opened.place();
  return opened.ok() ? std::move(reader) : nullptr;
}

// Runs the whole comparison twice, once with upper-case and once with lower-case file names, each
// in areas of its own.
TEST(SquishReaderTest, ReadsEveryMessageAsTheJamCopyReads) {
  const std::string dir = TempDir();
  for (bool lower : {false, true}) {
    SCOPED_TRACE(lower ? "lower-case names" : "upper-case names");
    const std::string jam_base = WriteSameJam(dir + (lower ? "/jam-lower" : "/jam"));
    const std::string area = WriteSameSquish(dir + (lower ? "/area-lower" : "/area"), lower);
    // Taken before a reader opens the area and compared after the last width, so a byte changed
    // during any of the four passes fails the test.
    const BaseSnapshot before =
        SnapshotFiles({area + (lower ? ".sqd" : ".SQD"), area + (lower ? ".sqi" : ".SQI")});
    // Both readers are opened anew for each width, so nothing kept from a scan at one width can
    // hide a difference at the next.
    for (int width : {80, 30, 2, 255}) {
      JamReader jam;
      ASSERT_TRUE(jam.Open(jam_base, 4096).ok());
      std::unique_ptr<SquishReader> squish = OpenArea(area);
      ASSERT_TRUE(squish != nullptr);
      EXPECT_EQ(squish->LowerCaseNames(), lower);
      EXPECT_EQ(squish->Format(), BaseFormat::kSquish);
      ExpectSameMessages(jam, *squish, width);
    }
    EXPECT_TRUE(SnapshotFiles({area + (lower ? ".sqd" : ".SQD"),
                               area + (lower ? ".sqi" : ".SQI")}) == before);
  }
}

// The comparison opens the Squish side itself through the callback, because the charsets are
// handed over only at that point and have to be in the options before Open.
TEST(SquishReaderTest, ScriptsMatchAsOnTheJamCopy) {
  const std::string dir = TempDir();
  const std::string jam_base = WriteSameJam(dir + "/jam");
  const std::string area = WriteSameSquish(dir + "/area");
  ExpectSameMatches(
      jam_base,
      [&](const Charset* charsets) -> std::unique_ptr<MessageBase> {
        return OpenArea(area, charsets);
      },
      FixtureScripts());
}

// The owner stays alive for as long as its share is read. The cast is unchecked: it relies on
// Share giving an object that is a LoadedMessageBase.
TEST(SquishReaderTest, AShareReadsTheSameAsItsOwner) {
  const std::string dir = TempDir();
  const std::string jam_base = WriteSameJam(dir + "/jam");
  std::unique_ptr<SquishReader> owner = OpenArea(WriteSameSquish(dir + "/area"));
  ASSERT_TRUE(owner != nullptr);
  std::unique_ptr<MessageBase> share = owner->Share(512);
  JamReader jam;
  ASSERT_TRUE(jam.Open(jam_base, 4096).ok());
  ExpectSameMessages(jam, static_cast<LoadedMessageBase&>(*share), 80);
  // Making and reading a share leaves the owner listing two descriptors.
  EXPECT_EQ(owner->Descriptors().size(), 2u);
}

TEST(SquishReaderTest, TheFixtureCheckerPassesTheFixtureArea) {
  const std::string dir = TempDir();
  const ParsedSquish parsed = ReadFixtureSquish(WriteSameSquish(dir + "/area"));
  // The one message made unreadable is the only problem.
  ASSERT_EQ(parsed.problems.size(), 1u);
  // Reading the first problem is sound only because the ASSERT before it has stopped the test on
  // an empty list.
  EXPECT_EQ(parsed.problems[0], "record 2: frame id is wrong");
  EXPECT_EQ(parsed.messages.size(), SameMessages().size());
  EXPECT_EQ(parsed.messages[0].from, SameMessages()[0].from);
}

// Two sound messages around the one that is damaged.
struct Damaged {
  SquishBuilder builder;
  std::string base;
};

// Only subject and text vary, so the bytes ahead of the text have a fixed length, and tests can
// work out where to cut a file.
SquishFixtureMessage Plain(const std::string& subject, const std::string& text) {
  SquishFixtureMessage m;
  m.from = "Sender";
  m.to = "All";
  m.subject = subject;
  m.orig = {2, 5020, 1, 0};
  m.written_date = DosDate(2025, 1, 2);
  m.written_time = DosTime(3, 4, 6);
  // 25 bytes: 1 for the control character, 6 for "MSGID:", 8 for the address, 8 for the number and
  // 2 spaces. The cuts that add 25 to a frame offset depend on this length.
  m.control = "\x01MSGID: 2:5020/1 00000001";
  m.text = text;
  return m;
}

// Each case writes three messages and spoils the middle one, either in its fields before writing
// or in the files afterwards. It then checks whether Seek accepts that message and that the first
// one still reads.
TEST(SquishReaderTest, EachBrokenMessageIsSkippedAlone) {
  // The case that uses this cuts the file 4000 bytes into the text, within the run of 5000 q's.
  // What is left has no line end at all, yet Form still gives all 4000 bytes.
  const std::string long_text = std::string(5000, 'q') + "\rlast line without its end";
  struct Case {
    const char* name;
    std::function<void(SquishFixtureMessage&)> message;  // the middle message as written
    std::function<void(const SquishBuilder&)> damage;    // then the files
    bool middle_readable;
    std::string middle_text;  // what it reads as, when readable
  };
  // The lengths are picked close to the limits. A message header takes 238 bytes, so 237 is one
  // too few. The middle message needs 238 + 25 + 15 = 278 bytes, more than a frame_length of 250.
  const Case cases[] = {
      {"an index record past the end of the .SQD", nullptr,
       [](const SquishBuilder& b) { b.PointIndex(1, 0x7FFFFFF0u); }, false, ""},
      {"an index record at the base header", nullptr,
       [](const SquishBuilder& b) { b.PointIndex(1, 0); }, false, ""},
      {"an index record inside another message", nullptr,
       [](const SquishBuilder& b) { b.PointIndex(1, b.FrameOffset(0) + 40); }, false, ""},
      {"an index record whose frame header the end of the file cuts", nullptr,
       [](const SquishBuilder& b) { b.PointIndex(1, b.FrameOffset(2) + 300); }, false, ""},
      {"a free frame", [](SquishFixtureMessage& m) { m.frame.frame_type = 1; }, nullptr, false, ""},
      {"a frame type never written", [](SquishFixtureMessage& m) { m.frame.frame_type = 2; },
       nullptr, false, ""},
      {"a wrong frame id", [](SquishFixtureMessage& m) { m.frame.id = 0; }, nullptr, false, ""},
      {"msg_length below a message header",
       [](SquishFixtureMessage& m) { m.frame.msg_length = 237; }, nullptr, false, ""},
      {"msg_length above frame_length", [](SquishFixtureMessage& m) { m.frame.frame_length = 250; },
       nullptr, false, ""},
      {"more control information than the frame",
       [](SquishFixtureMessage& m) { m.frame.clen = 0x7FFFFFFFu; }, nullptr, false, ""},
      {"4 GiB claimed, the rest of the file given",
       [](SquishFixtureMessage& m) {
         // Both lengths make the same claim, so neither contradicts the other and only the end of
         // the file bounds the read. The expected text is left empty, which means it is not
         // compared.
         m.frame.msg_length = 0xFFFFFFFFu;
         m.frame.frame_length = 0xFFFFFFFFu;
         m.text = "short\r";
       },
       nullptr, true, ""},
      {"a text that the end of the file cuts", [&](SquishFixtureMessage& m) { m.text = long_text; },
       [](const SquishBuilder& b) { b.TruncateSqd(b.FrameOffset(1) + 28 + 238 + 25 + 4000); }, true,
       std::string(4000, 'q')},
      {"a message header that the end of the file cuts", nullptr,
       [](const SquishBuilder& b) { b.TruncateSqd(b.FrameOffset(1) + 28 + 100); }, false, ""},
      {"a NUL in the text",
       [](SquishFixtureMessage& m) { m.text = std::string("one\r\0two\r", 9); }, nullptr, true,
       "one\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = TempDir();
    SquishBuilder b;
    b.Add(Plain("first", "one\r"));
    SquishFixtureMessage middle = Plain("middle", "the middle one\r");
    // Must come before Add, which takes the message with its altered fields. An empty function,
    // from nullptr in the table, means there is nothing to alter.
    if (c.message) c.message(middle);
    b.Add(middle);
    b.Add(Plain("last", "three\r"));
    const std::string base = b.Write(dir + "/area");
    // Must come after Write: the damage is done to the finished files, at offsets the builder
    // knows from writing them.
    if (c.damage) c.damage(b);
    // The checker sees the damage (a NUL that ends a text early is none).
    EXPECT_EQ(ReadFixtureSquish(base).ok(), std::string(c.name) == "a NUL in the text");
    std::unique_ptr<SquishReader> r = OpenArea(base);
    ASSERT_TRUE(r != nullptr);
    // The last message may have been cut away with the middle one's end.
    const int32_t count = r->MessageCount();
    // Holds even where the .SQD ends before the third frame, since those cases shorten only the
    // .SQD and leave the index its three records.
    ASSERT_EQ(count, 3);
    EXPECT_TRUE(r->Seek(1));
    EXPECT_EQ(std::string(r->SubjectText()), "first");
    ASSERT_EQ(r->Seek(2), c.middle_readable);
    if (c.middle_readable) {
      EXPECT_EQ(std::string(r->SubjectText()), "middle");
      if (!c.middle_text.empty()) {
        EXPECT_EQ(r->Form().text, c.middle_text);
      }
      r->ScanText(80);
      FoundMessage m;
      r->TakeMessage(&m);  // the scan of what is there, whatever was claimed
    }
    // A message that is refused or cut short is not a file error, so the status stays good.
    EXPECT_TRUE(r->FileStatus().ok());
  }
}

// Messages are read in place in the data file's window, which starts small and grows while
// the reads stream on: frames of every size lie across its ends (lines ending at them), and
// one larger than it can grow is copied out. Read forward, backward and jumping, each message
// is the text written.
TEST(SquishReaderTest, FramesOfEverySizeAcrossTheWindowsReadAsWritten) {
  const std::string dir = TempDir();
  std::vector<std::string> texts;
  // A fixed seed gives the same sizes and the same jumping order on each run, so a failure can be
  // repeated.
  std::mt19937 rng(7);
  for (int k = 0; k < 120; ++k) {
    size_t size = 1 + rng() % 9000;
    // True for k = 39, 79 and 119: three texts of 204800 to 205799 bytes among the small ones of 1
    // to 9000.
    if (k % 40 == 39) size = 200 * 1024 + rng() % 1000;  // beyond the largest window
    std::string text;
    while (text.size() < size) text += "message " + std::to_string(k) + " line\r";
    // Cuts to the exact size, mostly in mid-line. With k = 0 a line has 15 bytes, so a size of 20
    // leaves one whole line and "messa".
    text.resize(size);
    texts.push_back(text);
  }
  SquishBuilder b;
  for (size_t k = 0; k < texts.size(); ++k) b.Add(Plain("m" + std::to_string(k), texts[k]));
  const std::string base = b.Write(dir + "/area");
  std::vector<int32_t> order;
  for (int32_t p = 1; p <= static_cast<int32_t>(texts.size()); ++p) order.push_back(p);
  std::vector<int32_t> backward(order.rbegin(), order.rend());
  std::vector<int32_t> jumping = order;
  std::shuffle(jumping.begin(), jumping.end(), rng);
  // A new reader for each walk, so that each begins with the window at its starting size.
  for (const std::vector<int32_t>* walk : {&order, &backward, &jumping}) {
    std::unique_ptr<SquishReader> r = OpenArea(base);
    ASSERT_TRUE(r != nullptr);
    for (const int32_t p : *walk) {
      SCOPED_TRACE(p);
      ASSERT_TRUE(r->Seek(p));
      // Positions count from 1 and subjects from 0, so position 1 has subject "m0".
      EXPECT_EQ(std::string(r->SubjectText()), "m" + std::to_string(p - 1));
      ASSERT_EQ(r->Form().text, texts[p - 1]);
    }
    EXPECT_TRUE(r->FileStatus().ok());
  }
}

TEST(SquishReaderTest, ATextCutByTheEndOfTheFileDropsItsPartialLastLine) {
  const std::string dir = TempDir();
  SquishBuilder b;
  b.Add(Plain("cut", "whole line\rpartial line that goes on"));
  const std::string base = b.Write(dir + "/area");
  // The text starts 28 + 238 + 25 = 291 bytes into the frame: frame header, message header,
  // control information. Of the text, 11 bytes ("whole line" and its end) and 7 more remain.
  b.TruncateSqd(b.FrameOffset(0) + 28 + 238 + 25 + 11 + 7);  // within "partial"
  std::unique_ptr<SquishReader> r = OpenArea(base);
  ASSERT_TRUE(r != nullptr && r->Seek(1));
  r->ScanText(80);
  // Form keeps the cut piece; only the line count and the stored body, both read after the scan,
  // leave it out.
  EXPECT_EQ(r->Form().text, "whole line\rpartial");
  EXPECT_EQ(r->CountedLines(), 1);
  EXPECT_EQ(r->StoredBody(), "WHOLE LINE");
  // SIZE is what the message claims, as TxtLen of a JAM text cut by its file.
  EXPECT_EQ(r->TextSize(), 11 + 25);
}

TEST(SquishReaderTest, OpenFailures) {
  const std::string dir = TempDir();
  SquishBuilder b;
  b.Add(Plain("one", "one\r"));
  struct Case {
    const char* name;
    // Called inside the loop, not while the table is built, so each area is written and damaged
    // just before it is opened.
    std::function<std::string()> make;  // the base path
    Failure kind;
  };
  const Case cases[] = {
      {"no .SQD", [&] { return dir + "/none"; }, Failure::kMissing},
      {"no .SQI",
       [&] {
         const std::string base = b.Write(dir + "/noidx");
         std::remove((base + ".SQI").c_str());
         return base;
       },
       Failure::kMissing},
      {"a base header of the wrong size",
       [&] {
         const std::string base = b.Write(dir + "/badlen");
         // Patching takes no path and works on the area written last, so Write has to come first.
         b.PatchSqd(0, LE16(255));
         return base;
       },
       Failure::kNotJamBase},
      {"a .SQD shorter than its base header",
       [&] {
         const std::string base = b.Write(dir + "/short");
         b.TruncateSqd(100);
         return base;
       },
       Failure::kNotJamBase},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = c.make();
    SquishReader r;
    // Opened directly, because OpenArea would report the expected failure as a test failure.
    const Status opened = r.Open(base, MessageBaseOptions{});
    // A bad Squish header gives kNotJamBase too, despite the name; a missing file of either kind
    // gives kMissing.
    EXPECT_EQ(opened.kind(), c.kind);
    EXPECT_EQ(opened.code(), 4);
  }
}

TEST(SquishReaderTest, AnEmptyAreaAndAPartialIndexRecord) {
  const std::string dir = TempDir();
  SquishBuilder empty;
  std::unique_ptr<SquishReader> r = OpenArea(empty.Write(dir + "/empty"));
  ASSERT_TRUE(r != nullptr);
  EXPECT_EQ(r->MessageCount(), 0);
  EXPECT_FALSE(r->Seek(1));

  SquishBuilder b;
  b.Add(Plain("one", "one\r"));
  const std::string base = b.Write(dir + "/partial");
  // An index record takes 12 bytes, so these three lie just after the only whole one. The file has
  // 15 bytes, and the count rounds down to 1.
  b.PatchSqi(12, "\x01\x02\x03");  // a writer stopped within the next record
  r = OpenArea(base);
  ASSERT_TRUE(r != nullptr);
  EXPECT_EQ(r->MessageCount(), 1);
  EXPECT_TRUE(r->Seek(1));
  EXPECT_FALSE(r->Seek(2));
  EXPECT_FALSE(r->Seek(0));
  EXPECT_FALSE(r->Seek(-5));
}

// The ending is removed whatever its case: ".SQI" goes although the area was written with
// lower-case names. A path with another ending comes back unchanged.
TEST(SquishReaderTest, BasePathOfAFileName) {
  const std::string dir = TempDir();
  SquishBuilder b;
  b.Add(Plain("one", "one\r"));
  const std::string base = b.Write(dir + "/echo", true);
  EXPECT_TRUE(HasSquishData(base));
  EXPECT_EQ(SquishBasePathOf(base), base);
  EXPECT_EQ(SquishBasePathOf(base + ".sqd"), base);
  EXPECT_EQ(SquishBasePathOf(base + ".SQI"), base);
  EXPECT_EQ(SquishBasePathOf(dir + "/other.jhr"), dir + "/other.jhr");
  EXPECT_FALSE(HasSquishData(dir + "/other"));
}

}  // namespace
