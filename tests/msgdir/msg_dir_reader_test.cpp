// The *.MSG reader: the fixture directory reads message for message as the JAM reader reads
// the JAM copy; names that are no message numbers, files that cannot hold a message and a
// directory of 100,000 files are read without a crash, each bad message skipped.
#include "msgdir/msg_dir_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "jam/same_reading.h"
#include "support/format_fixture.h"
#include "support/msg_builder.h"
#include "support/squish_builder.h"
#include "support/temp_dir.h"

namespace {

using same_reading::ExpectSameMatches;
using same_reading::ExpectSameMessages;
using same_reading::FixtureScripts;

// On a failed open this records a test failure and returns null instead of stopping the test, so
// callers check for null before the first use.
std::unique_ptr<MsgDirReader> OpenArea(const std::string& dir, const Charset* charsets = nullptr) {
  auto reader = std::make_unique<MsgDirReader>();
  MessageBaseOptions options;
  options.message_charsets = charsets;
  const Status opened = reader->Open(dir, options);
  EXPECT_TRUE(opened.ok()) << opened.place();
  return opened.ok() ? std::move(reader) : nullptr;
}

// Net, node and the MSGID line agree on 5020/1. A test that checks the address or the exact text
// has to replace the text, since the MSGID can supply a zone.
MsgFixtureMessage Plain(const std::string& subject) {
  MsgFixtureMessage m;
  m.from = "Sender";
  m.to = "All";
  m.subject = subject;
  m.date = "02 Jan 25  03:04:06";
  m.orig_net = 5020;
  m.orig_node = 1;
  m.text = "\x01MSGID: 2:5020/1 00000001\rHello\r";
  return m;
}

TEST(MsgDirReaderTest, ReadsEveryMessageAsTheJamCopyReads) {
  const std::string dir = TempDir();
  const std::string jam_base = WriteSameJam(dir + "/jam");
  const std::string area = WriteSameMsgDir(dir + "/area");
  // Both readers are opened afresh for each width, so no state left by one width can hide a
  // difference at the next.
  for (int width : {80, 30, 2, 255}) {
    JamReader jam;
    ASSERT_TRUE(jam.Open(jam_base, 4096).ok());
    std::unique_ptr<MsgDirReader> msg = OpenArea(area);
    ASSERT_TRUE(msg != nullptr);
    EXPECT_EQ(msg->Format(), BaseFormat::kMsgDir);
    ExpectSameMessages(jam, *msg, width);
  }
}

TEST(MsgDirReaderTest, ScriptsMatchAsOnTheJamCopy) {
  const std::string dir = TempDir();
  const std::string jam_base = WriteSameJam(dir + "/jam");
  const std::string area = WriteSameMsgDir(dir + "/area");
  ExpectSameMatches(
      jam_base,
      [&](const Charset* charsets) -> std::unique_ptr<MessageBase> {
        // Each call opens a reader of its own with the charsets it is handed. The lambda names its
        // return type because the derived pointer has to convert to the base pointer.
        return OpenArea(area, charsets);
      },
      FixtureScripts());
}

TEST(MsgDirReaderTest, AShareReadsTheSameAsItsOwner) {
  const std::string dir = TempDir();
  const std::string jam_base = WriteSameJam(dir + "/jam");
  // The owner is declared before the share and so is destroyed after it.
  std::unique_ptr<MsgDirReader> owner = OpenArea(WriteSameMsgDir(dir + "/area"));
  ASSERT_TRUE(owner != nullptr);
  std::unique_ptr<MessageBase> share = owner->Share(512);
  JamReader jam;
  ASSERT_TRUE(jam.Open(jam_base, 4096).ok());
  // The cast is unchecked: it holds only as long as Share hands back a LoadedMessageBase.
  ExpectSameMessages(jam, static_cast<LoadedMessageBase&>(*share), 80);
}

TEST(MsgDirReaderTest, TheFixtureCheckerPassesTheFixtureDirectory) {
  const std::string dir = TempDir();
  const ParsedMsgDir parsed = ReadFixtureMsgDir(WriteSameMsgDir(dir + "/area"));
  EXPECT_TRUE(parsed.ok());
  ASSERT_EQ(parsed.messages.size(), SameMessages().size() - 1);  // the gone one has no file
  EXPECT_EQ(parsed.messages[0].name, "1.msg");
  EXPECT_EQ(parsed.messages[1].name, "2.MSG");
  // The list is dense while the numbers are not: index 2 holds number 4, because number 3 has no
  // file.
  EXPECT_EQ(parsed.messages[2].number, 4);
}

TEST(MsgDirReaderTest, OnlyMessageNamesAreMessages) {
  struct Case {
    const char* name;
    int32_t number;  // 0: no message
    // One bit for each letter of the extension, set for a capital: M is 1, S is 2, G is 4. So
    // "12.Msg" gives 1, "1.mSg" gives 2 and "1.MSG" gives 7.
    uint8_t case_bits;
  };
  // Numbers run from 1 to 2147483647, the largest int32_t; one more is refused, not wrapped.
  // Signs, leading zeros and blanks are refused too, so one number cannot be spelled in several
  // ways.
  const Case cases[] = {
      {"1.msg", 1, 0},
      {"1.MSG", 1, 7},
      {"12.Msg", 12, 1},
      {"2147483647.msg", 2147483647, 0},
      {"2147483648.msg", 0, 0},
      {"99999999999.msg", 0, 0},
      {"0.msg", 0, 0},
      {"007.msg", 0, 0},
      {"-1.msg", 0, 0},
      {"+1.msg", 0, 0},
      {"1.msgx", 0, 0},
      {"1.ms", 0, 0},
      {"1.msg.bak", 0, 0},
      {"abc.msg", 0, 0},
      {".msg", 0, 0},
      {"1 .msg", 0, 0},
      {"1.txt", 0, 0},
      {"1", 0, 0},
      {"", 0, 0},
      {"1.mSg", 1, 2},
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, so a call that leaves the bits unwritten for a message
    // name fails the comparison.
    uint8_t bits = 0xFF;
    EXPECT_EQ(MsgListing::NumberOf(c.name, &bits), c.number) << c.name;
    if (c.number != 0) {
      EXPECT_EQ(bits, c.case_bits) << c.name;
    }
  }
}

TEST(MsgDirReaderTest, BadFilesAreSkippedOneByOne) {
  const std::string dir = TempDir() + "/area";
  ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
  WriteStoredMessage(dir, "1.msg", Plain("first"));
  ASSERT_EQ(mkdir((dir + "/2.msg").c_str(), 0777), 0);                 // a directory
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here; a reader
  // that did so would hang the test.
  ASSERT_EQ(mkfifo((dir + "/3.msg").c_str(), 0666), 0);                // never opened blocking
  ASSERT_TRUE(WriteWholeFile(dir + "/4.msg", std::string(189, 'x')));  // shorter than a header
  ASSERT_TRUE(WriteWholeFile(dir + "/5.msg", ""));
  ASSERT_EQ(symlink("6.msg", (dir + "/6.msg").c_str()), 0);  // a link to itself
  MsgFixtureMessage header_only = Plain("header only");
  header_only.text.clear();
  // Without text and without the closing NUL the file is the bare header of 190 bytes, the
  // shortest that reads; 4.msg above is one byte shorter and does not.
  header_only.no_nul = true;
  WriteStoredMessage(dir, "7.msg", header_only);
  WriteStoredMessage(dir, "8.msg", Plain("lower case"));
  // On a case-sensitive file system two files now claim number 8. The table below expects the one
  // with the capital extension to be read.
  WriteStoredMessage(dir, "8.MSG", Plain("upper case"));
  MsgFixtureMessage no_nul = Plain("no NUL at the end");
  no_nul.no_nul = true;
  WriteStoredMessage(dir, "10.msg", no_nul);
  // These files hold the bytes of a valid message, so only their names can keep them out. Were
  // 011.msg taken as 11, MessageCount would no longer be 10.
  for (const char* junk : {"abc.msg", "0.msg", "011.msg", "12.txt", "lastread"}) {
    ASSERT_TRUE(WriteWholeFile(dir + "/" + junk, StoredMessageBytes(Plain(junk))));
  }
  const ParsedMsgDir parsed = ReadFixtureMsgDir(dir);
  EXPECT_FALSE(parsed.ok());

  std::unique_ptr<MsgDirReader> r = OpenArea(dir);
  ASSERT_TRUE(r != nullptr);
  // The count is the highest number, not the number of files: 9 has no file and is still counted.
  EXPECT_EQ(r->MessageCount(), 10);
  EXPECT_EQ(r->ActiveMessages(), 10);
  // Position 9 is a gap in the numbering and 11 lies past the last message; both have to fail just
  // like the bad files.
  const struct {
    int32_t position;
    bool readable;
    const char* subject;
  } expected[] = {{1, true, "first"},       {2, false, ""},
                  {3, false, ""},           {4, false, ""},
                  {5, false, ""},           {6, false, ""},
                  {7, true, "header only"}, {8, true, "upper case"},
                  {9, false, ""},           {10, true, "no NUL at the end"},
                  {11, false, ""}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.position);
    ASSERT_EQ(r->Seek(e.position), e.readable);
    // The position moves even when Seek fails: after Seek(11) the index is 10, although there is
    // no such message.
    EXPECT_EQ(r->CurrentIndex(), e.position - 1);
    if (!e.readable) continue;
    EXPECT_EQ(std::string(r->SubjectText()), e.subject);
    r->ScanText(80);
    FoundMessage m;
    r->TakeMessage(&m);
    EXPECT_EQ(m.index, e.position - 1);
  }
  // Skipped messages leave the status of the run untouched.
  EXPECT_TRUE(r->FileStatus().ok());
  EXPECT_TRUE(r->LowerCaseNames());  // 1.msg, the first message
}

TEST(MsgDirReaderTest, ADirectoryOfAHundredThousandFiles) {
  const std::string dir = TempDir() + "/big";
  ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
  const std::string message = StoredMessageBytes(Plain("one of many"));
  int written = 0;
  for (int n = 1; n <= 100000; ++n) {
    // Every hundredth a message, the rest names of no message or empty files.
    const bool real = n % 100 == 0;
    // For example, 1 gives "x1.msg", which is no message name, 2 gives an empty "2.msg", and 100
    // gives "100.msg" with a whole message. That makes 50,000 message names, of which 1,000 are
    // readable.
    const std::string name = real         ? std::to_string(n) + ".msg"
                             : n % 2 == 0 ? std::to_string(n) + ".msg"
                                          : "x" + std::to_string(n) + ".msg";
    const int fd = open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    if (real) {
      ASSERT_EQ(write(fd, message.data(), message.size()), static_cast<ssize_t>(message.size()));
      ++written;
    }
    // Closed in each round, since 100,000 open descriptors would exceed the usual limit of a
    // process.
    close(fd);
  }
  std::unique_ptr<MsgDirReader> r = OpenArea(dir);
  ASSERT_TRUE(r != nullptr);
  EXPECT_EQ(r->MessageCount(), 100000);
  // Files are counted by name, so the 49,000 empty ones are included although Seek refuses them
  // later.
  EXPECT_EQ(r->FilesPresent(), 50000);
  int readable = 0;
  for (int32_t n = 1; n <= r->MessageCount(); ++n) readable += r->Seek(n) ? 1 : 0;
  EXPECT_EQ(readable, written);
  EXPECT_TRUE(r->FileStatus().ok());
}

// A message is read with one read into room kept from message to message: files of sizes
// around that room, and far larger, read whole whatever came before them; a short file after
// a long one reads only its own bytes.
TEST(MsgDirReaderTest, FilesOfEverySizeReadWhole) {
  const std::string dir = TempDir() + "/sizes";
  ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
  constexpr size_t kHeader = 190;
  const size_t room = 64 * 1024;
  // These are whole file sizes, header included. The largest, 3 * 65536 + 17 = 196625 bytes,
  // stands right before the second smallest, 195 bytes.
  const size_t sizes[] = {kHeader + 1, room - 1, room, room + 1, 3 * room + 17, kHeader + 5};
  std::vector<std::string> texts;
  for (size_t k = 0; k < sizeof sizes / sizeof *sizes; ++k) {
    MsgFixtureMessage m = Plain("size " + std::to_string(sizes[k]));
    m.text.clear();
    while (m.text.size() < sizes[k] - kHeader) m.text += "line " + std::to_string(k) + "\r";
    // The loop above overshoots by part of a line, and this cuts the text to the exact length. The
    // index in each line makes the long texts differ, so bytes left from another file would show.
    m.text.resize(sizes[k] - kHeader);
    m.no_nul = true;
    // Guards the arithmetic: with no_nul set, the builder must add nothing beyond the header and
    // the text.
    ASSERT_EQ(StoredMessageBytes(m).size(), sizes[k]);
    WriteStoredMessage(dir, std::to_string(k + 1) + ".msg", m);
    texts.push_back(m.text);
  }
  std::unique_ptr<MsgDirReader> r = OpenArea(dir);
  ASSERT_TRUE(r != nullptr);
  // Goes up through the sizes, then from 195 bytes back to the largest, down to a single byte of
  // text, and up again.
  for (int32_t p : {1, 2, 3, 4, 5, 6, 5, 1, 4}) {
    SCOPED_TRACE(p);
    ASSERT_TRUE(r->Seek(p));
    EXPECT_EQ(r->Form().text, texts[p - 1]);
  }
  EXPECT_TRUE(r->FileStatus().ok());
}

// The kind of a file is taken from the listing: a name that a directory, a FIFO or a link to
// a device takes after the area was opened is no message, and no failure of the run.
TEST(MsgDirReaderTest, ANameTakenByAnotherKindOfFileAfterTheListing) {
  const std::string dir = TempDir() + "/swapped";
  ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
  for (int n = 1; n <= 4; ++n) WriteStoredMessage(dir, std::to_string(n) + ".msg", Plain("m"));
  std::unique_ptr<MsgDirReader> r = OpenArea(dir);
  ASSERT_TRUE(r != nullptr);
  // The names have to be freed first, as mkdir, mkfifo and symlink fail on an existing name. The
  // reader listed them while they were regular files; number 4 stays as the control.
  for (int n = 1; n <= 3; ++n)
    ASSERT_EQ(unlink((dir + "/" + std::to_string(n) + ".msg").c_str()), 0);
  ASSERT_EQ(mkdir((dir + "/1.msg").c_str(), 0777), 0);
  ASSERT_EQ(mkfifo((dir + "/2.msg").c_str(), 0666), 0);
  // Reading /dev/zero never reaches an end of file, so a reader that followed the link and read
  // until the end would not return.
  ASSERT_EQ(symlink("/dev/zero", (dir + "/3.msg").c_str()), 0);
  for (int32_t p : {1, 2, 3}) EXPECT_FALSE(r->Seek(p)) << p;
  EXPECT_TRUE(r->Seek(4));
  EXPECT_TRUE(r->FileStatus().ok());
}

TEST(MsgDirReaderTest, AFarNumberCostsNoMemory) {
  const std::string dir = TempDir() + "/far";
  ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
  // A table with even one byte per number would take 2 GiB for this single file.
  WriteStoredMessage(dir, "2147483647.msg", Plain("far away"));
  std::unique_ptr<MsgDirReader> r = OpenArea(dir);
  ASSERT_TRUE(r != nullptr);
  EXPECT_EQ(r->MessageCount(), 2147483647);
  // Only both ends are tried. A loop over all numbers with an int32_t counter, as in the test
  // above, would overflow past this count.
  EXPECT_FALSE(r->Seek(1));
  EXPECT_TRUE(r->Seek(2147483647));
  EXPECT_EQ(r->CurrentIndex(), 2147483646);
}

TEST(MsgDirReaderTest, DatesAndAddressesOfTheHeader) {
  struct Case {
    const char* name;
    // The first two words are tried as a DOS date and time. If they make no date, the second can
    // be the origin zone and the fourth the origin point: {2, 3, 0, 5} gives 3:5020/1.5.
    std::array<uint16_t, 4> words;
    const char* ascii;
    // The literal with FMPT is split after \x01 because F is a hex digit and would otherwise be
    // read as part of the escape.
    const char* kludges;
    // Zero stands for no usable date. The older ASCII form has no seconds, hence 1735787040
    // instead of 1735787046.
    uint32_t seconds;
    // Zone 0 means that nothing supplied one. An MSGID counts only when its net and node match the
    // header: 2:5020/1.4 is taken, 2:5020/2 is not.
    const char* address;
  };
  // 2025-01-02 03:04:06 is 1735787046.
  const Case cases[] = {
      {"the binary pair",
       {DosDate(2025, 1, 2), DosTime(3, 4, 6), 0, 0},
       "garbage",
       "",
       1735787046,
       "0:5020/1.0"},
      {"the ASCII date when the pair is zero",
       {0, 0, 0, 0},
       "02 Jan 25  03:04:06",
       "",
       1735787046,
       "0:5020/1.0"},
      {"the older form of the ASCII date",
       {0, 0, 0, 0},
       "Thu 02 Jan 25 03:04",
       "",
       1735787040,
       "0:5020/1.0"},
      {"a pair that is no date: zones and points",
       {2, 3, 0, 5},
       "02 Jan 25  03:04:06",
       "",
       1735787046,
       "3:5020/1.5"},
      {"an invalid month in the pair",
       {static_cast<uint16_t>(DosDate(2025, 1, 2) | 0x01E0), 0, 0, 0},
       "02 Jan 25  03:04:06",
       "",
       1735787046,
       "0:5020/1.0"},
      {"neither", {0, 0, 0, 0}, "yesterday", "", 0, "0:5020/1.0"},
      {"INTL and FMPT",
       {0, 0, 0, 0},
       "",
       "\x01INTL 1:2/3 4:5020/1\r\x01"
       "FMPT 9\r",
       0,
       "4:5020/1.9"},
      {"the MSGID of the same node",
       {0, 0, 0, 0},
       "",
       "\x01MSGID: 2:5020/1.4 12345678\r",
       0,
       "2:5020/1.4"},
      {"the MSGID of another node",
       {0, 0, 0, 0},
       "",
       "\x01MSGID: 2:5020/2 12345678\r",
       0,
       "0:5020/1.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = TempDir() + "/area";
    // Succeeds in every round only if TempDir gives a new directory each time.
    ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
    MsgFixtureMessage m = Plain("dated");
    m.words = c.words;
    m.date = c.ascii;
    // Replaces the text from Plain, whose own MSGID would otherwise give zone 2 to cases that
    // expect 0.
    m.text = std::string(c.kludges) + "text\r";
    WriteStoredMessage(dir, "1.msg", m);
    std::unique_ptr<MsgDirReader> r = OpenArea(dir);
    ASSERT_TRUE(r != nullptr && r->Seek(1));
    // The kludges that decide the address stand in the text, so the scan comes before the address
    // is checked.
    r->ScanText(80);
    EXPECT_EQ(r->Header().DateWritten, c.seconds);
    EXPECT_EQ(AddressText(r->Address()), c.address);
  }
}

TEST(MsgDirReaderTest, OpenFailures) {
  const std::string dir = TempDir();
  // One reader serves all the attempts, which also shows that a failed Open does not prevent a
  // later one from succeeding.
  MsgDirReader r;
  Status opened = r.Open(dir + "/none", MessageBaseOptions{});
  EXPECT_EQ(opened.kind(), Failure::kMissing);
  EXPECT_EQ(opened.code(), 4);
  ASSERT_TRUE(WriteWholeFile(dir + "/file", "x"));
  opened = r.Open(dir + "/file", MessageBaseOptions{});
  // A regular file in place of the directory is a different failure from a missing path, and has
  // the same kind as a base that is not JAM.
  EXPECT_EQ(opened.kind(), Failure::kNotJamBase);
  ASSERT_EQ(mkdir((dir + "/empty").c_str(), 0777), 0);
  ASSERT_TRUE(r.Open(dir + "/empty", MessageBaseOptions{}).ok());
  EXPECT_EQ(r.MessageCount(), 0);
  EXPECT_FALSE(r.Seek(1));
  // With no message to take the case from, lower case is the default.
  EXPECT_TRUE(r.LowerCaseNames());
}

}  // namespace
