// JamReader: opening and checking a base, positioning through the index, the unreadable
// message rules, the subfield walk and the address parser.
#include "jam/base/jam_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

#include "app/console/halt.h"
#include "jam/reader_fixture.h"
#include "lib/file_ops.h"

namespace {

using JamOpenTest = ReaderFixture;
using JamSeekTest = ReaderFixture;
using JamReadMsgTest = ReaderFixture;

// Number of open descriptors of this process whose file name begins with prefix.
int OpenFilesNamed(const std::string& prefix) {
  int n = 0;
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  while (dirent* e = readdir(fds)) {
    char target[4096];
    std::string link = std::string("/proc/self/fd/") + e->d_name;
    ssize_t len = readlink(link.c_str(), target, sizeof(target) - 1);
    if (len > 0 && std::string(target, len).rfind(prefix, 0) == 0) ++n;
  }
  closedir(fds);
  return n;
}

// Opens base, which must fail with code 4; gives the failure as the console shows it,
// followed by the count of base files still open after the failed open.
std::string OpenFailure(const std::string& base) {
  JamReader r;
  const Status opened = r.Open(base, 16384);
  EXPECT_EQ(opened.code(), 4);
  std::string text = opened.place();
  if (opened.kind() == Failure::kMissing) text += " does not exist";
  if (opened.kind() == Failure::kNotJamBase) text += " isn't a JAM base !";
  return text + "\nopen files: " + std::to_string(OpenFilesNamed(base + ".")) + "\n";
}

TEST_F(JamOpenTest, MissingFilesAreNamedInOrderWithCodeFour) {
  struct Case {
    const char* what;
    std::vector<JamFile> remove;
    const char* line;
  } cases[] = {
      {"text file", {JamFile::kJdt}, ".JDT does not exist"},
      {"text and header files", {JamFile::kJdt, JamFile::kJhr}, ".JDT does not exist"},
      {"all three", {JamFile::kJdt, JamFile::kJhr, JamFile::kJdx}, ".JDT does not exist"},
      {"index file", {JamFile::kJdx}, ".JDX does not exist"},
      {"index and header files", {JamFile::kJdx, JamFile::kJhr}, ".JDX does not exist"},
      {"header file", {JamFile::kJhr}, ".JHR does not exist"},
  };
  for (bool lower : {false, true}) {
    for (const Case& c : cases) {
      const std::string dir = TempDir();
      JamBuilder b;
      b.Add(Msg("x"));
      const std::string base = b.Write(dir + "/Area", lower);
      for (JamFile f : c.remove) b.RemoveFile(f);
      // The line names the upper-case form even when the base uses lower-case extensions.
      EXPECT_EQ(OpenFailure(base), base + c.line + "\nopen files: 0\n")
          << c.what << (lower ? " (lower case)" : "");
    }
  }
}

// Fails every open of a name that ends in suffix with errno refusal.
class RefuseOpensOf : public FileOps {
 public:
  RefuseOpensOf(std::string suffix, int refusal) : suffix_(std::move(suffix)), refusal_(refusal) {
    previous_ = SetFileOps(this);
  }
  ~RefuseOpensOf() override { SetFileOps(previous_); }
  RefuseOpensOf(const RefuseOpensOf&) = delete;
  RefuseOpensOf& operator=(const RefuseOpensOf&) = delete;

  int Open(const char* path, int flags, mode_t mode) override {
    const std::string name = path;
    if (name.size() >= suffix_.size() &&
        name.compare(name.size() - suffix_.size(), suffix_.size(), suffix_) == 0) {
      errno = refusal_;
      return -1;
    }
    return FileOps::Open(path, flags, mode);
  }

 private:
  std::string suffix_;
  int refusal_;
  FileOps* previous_;
};

// A base file that is there but cannot be opened is no missing file: the failure names the
// file that was tried and keeps the errno, so that the line can say why (and a full
// descriptor table can be told apart); the code stays 4 and nothing stays open.
TEST_F(JamOpenTest, FilesThatCannotBeOpenedKeepTheirReason) {
  struct Case {
    const char* what;
    bool lower;
    JamFile file;
    const char* ext;  // of the file named
    int refusal;      // 0: a directory in place of the file
  } cases[] = {
      {"a directory as the index", false, JamFile::kJdx, ".JDX", 0},
      {"a directory as the lower-case index", true, JamFile::kJdx, ".jdx", 0},
      {"headers refused", false, JamFile::kJhr, ".JHR", EACCES},
      {"lower-case texts refused", true, JamFile::kJdt, ".jdt", EPERM},
      {"no descriptor left", false, JamFile::kJdt, ".JDT", EMFILE},
      {"none left in the system", true, JamFile::kJhr, ".jhr", ENFILE},
      {"a read-only file system", false, JamFile::kJdx, ".JDX", EROFS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JamBuilder b;
    b.Add(Msg("x"));
    const std::string base = b.Write(TempDir() + "/Area", c.lower);
    if (c.refusal == 0) {
      b.RemoveFile(c.file);
      ASSERT_EQ(mkdir((base + c.ext).c_str(), 0755), 0);
    }
    std::unique_ptr<RefuseOpensOf> refuse;
    if (c.refusal != 0) refuse = std::make_unique<RefuseOpensOf>(c.ext, c.refusal);
    JamReader r;
    const Status opened = r.Open(base, 16384);
    refuse.reset();
    EXPECT_EQ(opened.kind(), Failure::kCantRead);
    EXPECT_EQ(opened.code(), 4);
    EXPECT_EQ(opened.place(), base + c.ext);
    EXPECT_EQ(opened.sys_error(), c.refusal == 0 ? EISDIR : c.refusal);
    EXPECT_EQ(opened.OutOfDescriptors(), c.refusal == EMFILE || c.refusal == ENFILE);
    EXPECT_EQ(OpenFilesNamed(base + "."), 0);
  }
}

TEST_F(JamOpenTest, ForeignBasesAreRefused) {
  struct Case {
    const char* what;
    std::function<void(JamBuilder&)> before;
    std::function<void(const JamBuilder&)> after;
  } cases[] = {
      {"signature", nullptr, [](const JamBuilder& b) { b.PatchByte(JamFile::kJhr, 0, 'j'); }},
      {"signature zero byte", nullptr,
       [](const JamBuilder& b) { b.PatchByte(JamFile::kJhr, 3, ' '); }},
      {"empty index", nullptr, [](const JamBuilder& b) { b.TruncateFile(JamFile::kJdx, 0); }},
      {"index of 7 bytes", nullptr, [](const JamBuilder& b) { b.TruncateFile(JamFile::kJdx, 7); }},
      {"index not a multiple of 8", [](JamBuilder& b) { b.jdx_tail = "abcd"; }, nullptr},
      {"header file cut inside the signature", nullptr,
       [](const JamBuilder& b) { b.TruncateFile(JamFile::kJhr, 3); }},
      {"header file shorter than 24 bytes", nullptr,
       [](const JamBuilder& b) { b.TruncateFile(JamFile::kJhr, 23); }},
      {"empty header file", nullptr, [](const JamBuilder& b) { b.TruncateFile(JamFile::kJhr, 0); }},
  };
  for (const Case& c : cases) {
    const std::string dir = TempDir();
    JamBuilder b;
    b.Add(Msg("x"));
    if (c.before) c.before(b);
    const std::string base = b.Write(dir + "/Area");
    if (c.after) c.after(b);
    EXPECT_EQ(OpenFailure(base), base + " isn't a JAM base !\nopen files: 0\n") << c.what;
  }
}

TEST_F(JamOpenTest, LowerCaseExtensionsOpenFilePerFile) {
  JamBuilder b;
  b.base.active_msgs = 7;
  b.Add(Msg("first"));
  b.Add(Msg("second"));
  Write(b, /*lower_case_ext=*/true);
  // One file in upper case: each file is looked up on its own.
  ASSERT_EQ(std::rename(b.PathOf(JamFile::kJdx).c_str(), (base_ + ".JDX").c_str()), 0);
  paths_[2] = base_ + ".JDX";
  JamReader& r = OpenReader();
  EXPECT_EQ(r.MsgCount(), 2);
  EXPECT_EQ(r.ActiveMsgs(), 7);
  ASSERT_TRUE(ReadAt(2));
  EXPECT_EQ(std::string(r.SubjectText()), "second");
}

TEST_F(JamOpenTest, FilesAreOpenedReadOnly) {
  JamBuilder b;
  b.Add(Msg("x"));
  Write(b);
  snapshot_ = SnapshotFiles(paths_);
  JamReader r;
  ASSERT_TRUE(r.Open(base_, 16384).ok());
  ASSERT_EQ(r.Descriptors().size(), 3u);
  for (int fd : r.Descriptors()) EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
}

TEST_F(JamSeekTest, WhenceModesAndInvalidPlaces) {
  JamBuilder b;
  for (int i = 0; i < 4; ++i) b.Add(Msg("S" + std::to_string(i)));
  JamReader& r = WriteAndOpen(b);
  ASSERT_EQ(r.MsgCount(), 4);
  struct Case {
    int32_t start;  // 1-based place made current first
    int whence;
    int32_t n;
    int expect;  // index of the message read, or -1 for unreadable
    int32_t cur;
  } cases[] = {
      {1, 0, 1, 0, 0},
      {1, 0, 4, 3, 3},
      {1, 0, 0, -1, 0},
      {1, 0, 5, -1, 5},
      {1, 0, -3, -1, -3},
      {2, 1, 1, 2, 2},
      {2, 1, -1, 0, 0},
      {2, 1, 0, 1, 1},
      {1, 1, -1, -1, -1},
      {4, 1, 1, -1, 1},
      {4, 1, 2147483647, -1, 2147483647},
      {1, 2, 0, 3, 3},
      {1, 2, -3, 0, 0},
      {1, 2, -4, -1, -4},
      {1, 2, 1, -1, 1},
      {1, 2, -2147483647 - 1, -1, -2147483647 - 1},
      {1, 7, 1, -1, 1},
  };
  for (const Case& c : cases) {
    r.SeekMsg(0, c.start);
    r.SeekMsg(c.whence, c.n);
    const std::string what = "whence " + std::to_string(c.whence) + " n " + std::to_string(c.n);
    EXPECT_EQ(r.CurIndex(), c.cur) << what;
    if (c.expect < 0) {
      EXPECT_TRUE(r.IsDeleted()) << what;
      continue;
    }
    ASSERT_FALSE(r.IsDeleted()) << what;
    r.ReadMsg();
    EXPECT_EQ(std::string(r.SubjectText()), "S" + std::to_string(c.expect)) << what;
  }
}

TEST_F(JamSeekTest, UnreadableMessageRules) {
  // The message under test is the last of three, so that "past the end" is easy to reach;
  // BaseMsgNum is 100, so BaseMsgNum + MsgCount() is 103.
  struct Case {
    const char* what;
    std::function<void(FixtureMessage&)> edit;
    std::function<void(const JamBuilder&)> damage;
    bool after_seek;     // readable after SeekMsg
    bool after_readmsg;  // and still after ReadMsg
  } cases[] = {
      {"an ordinary message", nullptr, nullptr, true, true},
      {"empty index slot", nullptr, [](const JamBuilder& b) { b.PatchIndex(2, 0, 0xFFFFFFFFu); },
       false, false},
      {"deleted bit", [](FixtureMessage& m) { m.attribute = 0x80000000u; }, nullptr, false, false},
      {"other attribute bits", [](FixtureMessage& m) { m.attribute = 0x7FFFFFFFu; }, nullptr, true,
       true},
      {"SubfieldLen 65520",
       [](FixtureMessage& m) {
         m.extra_subfields.push_back({9999, std::string(65520 - 8 - 38, 'x')});
       },
       nullptr, true, true},
      {"SubfieldLen 65521",
       [](FixtureMessage& m) {
         m.extra_subfields.push_back({9999, std::string(65521 - 8 - 38, 'x')});
       },
       nullptr, false, false},
      {"SubfieldLen negative",
       [](FixtureMessage& m) { m.Set(HeaderField::kSubfieldLen, 0xFFFFFFF0u); }, nullptr, false,
       false},
      {"MessageNumber 103", [](FixtureMessage& m) { m.Set(HeaderField::kMessageNumber, 103); },
       nullptr, true, true},
      {"MessageNumber 104", [](FixtureMessage& m) { m.Set(HeaderField::kMessageNumber, 104); },
       nullptr, false, false},
      {"MessageNumber negative",
       [](FixtureMessage& m) { m.Set(HeaderField::kMessageNumber, 0xFFFFFFFFu); }, nullptr, true,
       true},
      {"subfield one byte too long",
       [](FixtureMessage& m) {
         m.raw_subfields.push_back({9, 0, "abc", 4u});
       },
       nullptr, true, false},
      {"subfield exactly filling the area",
       [](FixtureMessage& m) {
         m.raw_subfields.push_back({9, 0, "abc", std::nullopt});
       },
       nullptr, true, true},
      {"subfield DatLen negative",
       [](FixtureMessage& m) {
         m.raw_subfields.push_back({9, 0, "abc", 0xFFFFFFFFu});
       },
       nullptr, true, false},
      {"subfield head cut short",
       [](FixtureMessage& m) { m.subfield_tail = "\x06\x00\x00\x00\x00"; }, nullptr, true, false},
      {"header offset at the end of the file", nullptr,
       [](const JamBuilder& b) {
         b.PatchIndex(2, 0, static_cast<uint32_t>(ReadWholeFile(b.PathOf(JamFile::kJhr)).size()));
       },
       false, false},
      {"header offset far past the end", nullptr,
       [](const JamBuilder& b) { b.PatchIndex(2, 0, 0xFFFFFFF0u); }, false, false},
      {"header cut by the end of the file", nullptr,
       [](const JamBuilder& b) { b.TruncateFile(JamFile::kJhr, b.HeaderOffset(2) + 75); }, false,
       false},
      {"subfields cut by the end of the file", nullptr,
       [](const JamBuilder& b) { b.TruncateFile(JamFile::kJhr, b.SubfieldOffset(2) + 37); }, false,
       false},
      {"header with the whole file behind it", nullptr,
       [](const JamBuilder& b) { b.TruncateFile(JamFile::kJhr, b.SubfieldOffset(2) + 38); }, true,
       true},
  };
  for (const Case& c : cases) {
    dir_ = TempDir();
    JamBuilder b;
    b.base.base_msg_num = 100;
    b.Add(Msg("one", "text one\r"));
    b.Add(Msg("two", "text two\r"));
    FixtureMessage m = Msg("three", "text three\r");  // from, to and subject: 38 subfield bytes
    if (c.edit) c.edit(m);
    b.Add(m);
    Write(b);
    if (c.damage) c.damage(b);
    JamReader& r = OpenReader();
    r.SeekMsg(0, 3);
    EXPECT_EQ(!r.IsDeleted(), c.after_seek) << c.what;
    EXPECT_EQ(r.CurIndex(), 2) << c.what;
    if (!r.IsDeleted()) {
      r.ReadMsg();
      EXPECT_EQ(!r.IsDeleted(), c.after_readmsg) << c.what;
      EXPECT_EQ(std::string(r.FromName()), "Sender") << c.what;  // what came before the fault stays
      if (!r.IsDeleted()) {
        r.ScanText(80);
        EXPECT_EQ(r.StoredBody(), "TEXT THREE") << c.what;
      }
    }
    // A broken message leaves nothing behind for the next one.
    ASSERT_TRUE(ReadAt(1)) << c.what;
    EXPECT_EQ(std::string(r.SubjectText()), "one") << c.what;
    EXPECT_EQ(r.StoredBody(), "TEXT ONE") << c.what;
    TearDown();
    paths_.clear();
  }
}

TEST_F(JamSeekTest, TextOutsideTheTextFileReadsAsEmpty) {
  struct Case {
    const char* what;
    uint32_t offset, txt_len;
  } cases[] = {
      {"offset past the end", 1000, 5},
      {"offset past 2 GB", 0xFFFFFFF0u, 100},
      {"negative length", 0, 0xFFFFFFFFu},
      {"length past the end", 0, 0x7FFFFFFFu},
  };
  for (const Case& c : cases) {
    JamBuilder b;
    b.Add(Msg("a", "abc\r"));
    FixtureMessage m = Msg("b");
    m.Set(HeaderField::kOffset, c.offset).Set(HeaderField::kTxtLen, c.txt_len);
    b.Add(m);
    dir_ = TempDir();
    JamReader& r = WriteAndOpen(b);
    ASSERT_TRUE(ReadAt(2)) << c.what;
    EXPECT_EQ(r.TextSize(), static_cast<int32_t>(c.txt_len)) << c.what;
    if (c.offset == 0) {
      EXPECT_EQ(r.StoredBody(), c.txt_len == 0xFFFFFFFFu ? "" : "ABC") << c.what;
    } else {
      EXPECT_EQ(r.StoredBody(), "") << c.what;
      EXPECT_EQ(r.CountedLines(), 0) << c.what;
    }
  }
}

TEST_F(JamReadMsgTest, SubfieldsGiveNamesSubjectAddressAndKludges) {
  JamBuilder b;
  FixtureMessage m = Msg("Hello");
  m.from = "Ann Smith";
  m.to = "Bob";
  m.oaddress = "2:5020/1042.7@fidonet";
  m.msgid = "2:5020/1042.7 12345678";
  m.reply = "2:5020/1 87654321";
  m.pid = "GED 1.1";
  m.kludges = {"CHRS: CP866 2", "TZUTC: 0300"};
  m.extra_subfields = {{1, "1:1/1"}, {2004, "0300"}, {9, "unknown kind"}};
  b.Add(m);
  FixtureMessage bare;  // no subfields at all
  bare.standard_subfields = false;
  b.Add(bare);
  JamReader& r = WriteAndOpen(b);
  ASSERT_TRUE(ReadAt(1));
  EXPECT_EQ(std::string(r.FromName()), "Ann Smith");
  EXPECT_EQ(std::string(r.ToName()), "Bob");
  EXPECT_EQ(std::string(r.SubjectText()), "Hello");
  OriginAddress a = r.Address();
  EXPECT_EQ(std::vector<int>({a.zone, a.net, a.node, a.point}),
            std::vector<int>({2, 5020, 1042, 7}));
  EXPECT_EQ(r.KludgeLines(),
            (std::vector<std::string>{"MSGID: 2:5020/1042.7 12345678", "REPLY: 2:5020/1 87654321",
                                      "PID: GED 1.1", "CHRS: CP866 2", "TZUTC: 0300"}));
  // The next message resets every text and the address, whatever the one before had.
  ASSERT_TRUE(ReadAt(2));
  EXPECT_EQ(std::string(r.FromName()), "");
  EXPECT_EQ(std::string(r.SubjectText()), "");
  EXPECT_EQ(r.Address().zone, 0);
  EXPECT_TRUE(r.KludgeLines().empty());
}

TEST_F(JamReadMsgTest, ReadMsgAfterAnUnreadablePlaceTakesNothingFromTheMessageBefore) {
  JamBuilder b;
  FixtureMessage m = Msg("subject");
  m.msgid = "1:2/3 4";
  b.Add(m);
  b.AddEmptySlot();
  JamReader& r = WriteAndOpen(b);
  for (int32_t bad : {0, 2}) {
    ASSERT_TRUE(ReadAt(1));
    r.SeekMsg(0, bad);
    ASSERT_TRUE(r.IsDeleted());
    r.ReadMsg();  // the scan loop never does this; it must still see no subfields
    EXPECT_EQ(std::string(r.SubjectText()), "") << bad;
    EXPECT_TRUE(r.KludgeLines().empty()) << bad;
  }
}

// The OADDRESS text is parsed only when the address is asked for; the last one counts, and an
// origin line with an address replaces it, however the calls follow one another.
TEST_F(JamReadMsgTest, TheLastOriginAddressCounts) {
  JamBuilder b;
  FixtureMessage m = Msg("two addresses", "text\r");
  m.oaddress = "1:2/3";
  m.extra_subfields = {{0, "4:5/6.7"}};
  b.Add(m);
  FixtureMessage origin = m;
  origin.text = "text\r * Origin: here (8:9/10.11)\r";
  b.Add(origin);
  JamReader& r = WriteAndOpen(b);
  ASSERT_TRUE(ReadAt(1));
  EXPECT_EQ(AddressText(r.Address()), "4:5/6.7");
  ASSERT_TRUE(ReadAt(2));
  EXPECT_EQ(AddressText(r.Address()), "8:9/10.11");
  ASSERT_TRUE(ReadAt(1));
  r.ParseAddress(ShortStr("(12:13/14)"), 1);
  EXPECT_EQ(AddressText(r.Address()), "12:13/14.0");
  r.SeekMsg(0, 2);  // the address stays until ReadMsg
  EXPECT_EQ(AddressText(r.Address()), "12:13/14.0");
}

TEST_F(JamReadMsgTest, LongTextsAreCutAt255AndHiIdIsIgnored) {
  JamBuilder b;
  FixtureMessage m;
  m.standard_subfields = false;
  m.raw_subfields = {{6, 0, std::string(300, 's'), std::nullopt},
                     {2, 0x1234, std::string(256, 'f'), std::nullopt},
                     {4, 0, std::string(255, 'm'), std::nullopt},
                     {2000, 0, std::string(400, 'k'), std::nullopt},
                     {3, 0, "first", std::nullopt},
                     {3, 7, "second", std::nullopt}};
  b.Add(m);
  JamReader& r = WriteAndOpen(b);
  ASSERT_TRUE(ReadAt(1));
  EXPECT_EQ(std::string(r.SubjectText()), std::string(255, 's'));
  EXPECT_EQ(std::string(r.FromName()), std::string(255, 'f'));
  EXPECT_EQ(std::string(r.ToName()), "second");  // a later subfield of the same kind wins
  EXPECT_EQ(r.KludgeLines(),
            (std::vector<std::string>{"MSGID: " + std::string(248, 'm'), std::string(255, 'k')}));
}

// The headers are decoded where they lie in the windows of the .JHR: subfield areas of every
// size up to the largest, across window ends, in the order of a forward scan, a backward one
// and a jumping one, give each message's own names, subject, address and kludges.
TEST_F(JamReadMsgTest, HeadersAcrossTheWindowsInEveryOrder) {
  JamBuilder b;
  const int32_t pads[] = {0, 100, 16300, 40, 65000, 7, 30000, 65400, 1, 20000, 5, 16384};
  constexpr int kMessages = 60;
  for (int i = 0; i < kMessages; ++i) {
    FixtureMessage m = Msg("Subject " + std::to_string(i), "text " + std::to_string(i) + "\r");
    m.from = "From " + std::to_string(i);
    m.to = "To " + std::to_string(i);
    m.oaddress = "2:5020/" + std::to_string(i);
    m.kludges = {std::string(static_cast<size_t>(pads[i % 12]), static_cast<char>('a' + i % 26))};
    b.Add(m);
  }
  JamReader& r = WriteAndOpen(b);
  std::vector<int> forward, backward, jumping;
  for (int i = 0; i < kMessages; ++i) {
    forward.push_back(i);
    backward.push_back(kMessages - 1 - i);
    jumping.push_back(i * 37 % kMessages);
  }
  for (const std::vector<int>* order : {&forward, &backward, &jumping, &forward}) {
    for (int i : *order) {
      SCOPED_TRACE(testing::Message() << "message " << i);
      ASSERT_TRUE(ReadAt(i + 1));
      EXPECT_EQ(std::string(r.FromName()), "From " + std::to_string(i));
      EXPECT_EQ(std::string(r.ToName()), "To " + std::to_string(i));
      EXPECT_EQ(std::string(r.SubjectText()), "Subject " + std::to_string(i));
      EXPECT_EQ(AddressText(r.Address()), "2:5020/" + std::to_string(i) + ".0");
      const std::vector<std::string>& kludges = r.KludgeLines();
      ASSERT_FALSE(kludges.empty());
      EXPECT_EQ(kludges.back(), std::string(static_cast<size_t>(std::min(pads[i % 12], 255)),
                                            static_cast<char>('a' + i % 26)));
      EXPECT_EQ(r.StoredBody(), "TEXT " + std::to_string(i));
    }
  }
  EXPECT_TRUE(r.FileStatus().ok());
}

TEST_F(JamReadMsgTest, AccessorsOfTheHeader) {
  JamBuilder b;
  b.base.active_msgs = 42;
  struct Case {
    uint32_t written;
    int32_t day, time;
  } cases[] = {
      {0, 0, 0},
      {86399, 0, 86399},
      {86400 * 3 + 5, 86400 * 3, 5},
      {1380056286u, 1380056286 / 86400 * 86400, 1380056286 % 86400},
      {0xFFFFFFFFu, 0, -1},                // signed: one second before 1970
      {0x80000000u, -2147472000, -11648},  // truncating toward zero
  };
  for (const Case& c : cases) {
    FixtureMessage m = Msg("x", "abcdef");
    m.date_written = c.written;
    b.Add(m);
  }
  JamReader& r = WriteAndOpen(b);
  EXPECT_EQ(r.ActiveMsgs(), 42);
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_TRUE(ReadAt(static_cast<int32_t>(i) + 1));
    EXPECT_EQ(r.WrittenDay(), cases[i].day) << cases[i].written;
    EXPECT_EQ(r.WrittenTime(), cases[i].time) << cases[i].written;
    EXPECT_EQ(r.TextSize(), 6);
  }
}

TEST(JamAddressTest, ParseAddressForms) {
  struct Case {
    const char* text;
    int pos;
    int zone, net, node, point;
  } cases[] = {
      {"2:123/456.7", 1, 2, 123, 456, 7},
      {"2:123/456.7@fidonet", 1, 2, 123, 456, 7},
      {"2:123/456", 1, 2, 123, 456, 0},
      {"2:123/456 7", 1, 2, 123, 456, 0},  // the point needs the dot right after the node
      {"x (2:123/456.7)", 3, 2, 123, 456, 7},
      {"(2:123/456)", 1, 2, 123, 456, 0},
      {"1:2", 1, 1, 2, 0, 0},
      {"no digits", 1, 0, 0, 0, 0},
      {"", 1, 0, 0, 0, 0},
      {"2:123/456", 0, 0, 0, 0, 0},   // no place
      {"2:123/456", 50, 0, 0, 0, 0},  // past the end
      {"2:123/456", 3, 123, 456, 0, 0},
      {"70000:1/2", 1, 4464, 1, 2, 0},       // low 16 bits
      {"99999999999:1/2.3", 1, 0, 1, 2, 3},  // too large for 32 bits: 0
      {"2147483647:1/1", 1, 65535, 1, 1, 0},
  };
  for (const Case& c : cases) {
    JamReader r;
    r.ParseAddress(ShortStr(c.text), c.pos);
    OriginAddress a = r.Address();
    EXPECT_EQ(std::vector<int>({a.zone, a.net, a.node, a.point}),
              std::vector<int>({c.zone, c.net, c.node, c.point}))
        << c.text << " from " << c.pos;
  }
}

TEST(JamAddressTest, SkipToDigitAndReadNumber) {
  const ShortStr text("ab12 x345");
  EXPECT_EQ(JamReader::SkipToDigit(text, 1), 3);
  EXPECT_EQ(JamReader::SkipToDigit(text, 4), 4);
  EXPECT_EQ(JamReader::SkipToDigit(text, 5), 7);
  EXPECT_EQ(JamReader::SkipToDigit(text, 10), 0);
  EXPECT_EQ(JamReader::SkipToDigit(text, 0), 0);
  int pos = 1;
  EXPECT_EQ(JamReader::ReadNumber(text, pos), 12);
  EXPECT_EQ(pos, 5);
  EXPECT_EQ(JamReader::ReadNumber(text, pos), 345);
  EXPECT_EQ(pos, 10);  // just after the last byte
  EXPECT_EQ(JamReader::ReadNumber(text, pos), 0);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(JamReader::ReadNumber(text, pos), 0);
  EXPECT_EQ(pos, 0);
  const ShortStr full(std::string(254, 'x') + "7");  // a number in the last of 255 bytes
  pos = 1;
  EXPECT_EQ(JamReader::ReadNumber(full, pos), 7);
  EXPECT_EQ(JamReader::SkipToDigit(full, pos), 0);
}

TEST_F(JamSeekTest, DamagedBasesNeverCrash) {
  // Bytes of a small base changed at random (fixed seed), the base header signature and the
  // index size kept so that the base opens; every message is then read as the scan does.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int round = 0; round < 150; ++round) {
    dir_ = TempDir();
    JamBuilder b;
    for (int i = 0; i < 4; ++i) {
      FixtureMessage m =
          Msg("S" + std::to_string(i), "line one\r> quoted\r--- tear\r * Origin: X (1:2/3)\r");
      m.oaddress = "2:3/4";
      m.msgid = "2:3/4 abc";
      m.kludges = {"CHRS: CP866 2"};
      b.Add(m);
    }
    b.AddEmptySlot();
    Write(b);
    const JamFile files[] = {JamFile::kJhr, JamFile::kJdx, JamFile::kJdt};
    for (int k = 0, n = 1 + next() % 8; k < n; ++k) {
      JamFile f = files[next() % 3];
      const uint32_t size = static_cast<uint32_t>(ReadWholeFile(b.PathOf(f)).size());
      if (size == 0) continue;
      uint32_t at = next() % size;
      if (f == JamFile::kJhr && at < 4) at = 4;
      b.PatchByte(f, at, static_cast<uint8_t>(next()));
      if (f == JamFile::kJhr && next() % 4 == 0) b.TruncateFile(f, 1024 + next() % (size - 1023));
    }
    JamReader& r = OpenReader();
    const SearchPattern p = Pattern("*e*");
    for (int32_t n = 0; n <= r.MsgCount() + 1; ++n) {
      if (!ReadAt(n)) continue;
      r.FindInBody(p);
      r.FindInKludgesLiteral(p);
      EXPECT_LE(r.StoredBody().size(), ReadWholeFile(b.PathOf(JamFile::kJdt)).size());
    }
    TearDown();
    paths_.clear();
  }
}

}  // namespace

// A reader that moves to another base with the scan of its last message still due never runs
// that scan over the new base's .JDT at the old message's offsets: the new base reads as a
// fresh reader reads it, its files unharmed by reads past their end.
TEST_F(JamReadMsgTest, AScanDueOnTheBaseBeforeIsNotRunOverTheNextBase) {
  JamBuilder far;
  far.Add(Msg("filler", std::string(70000, 'x') + "\r"));
  far.Add(Msg("far", "text\r * Origin: far away (1:2/3)\r"));
  const std::string far_base = far.Write(dir_ + "/far");
  // The same layout: the old message's offsets fall on an origin line of the new base.
  JamBuilder near;
  near.Add(Msg("filler", std::string(70000, 'x') + "\r"));
  near.Add(Msg("near", "text\r * Origin: near (9:9/9)\r"));
  FixtureMessage bare = Msg("bare", "short text\r");
  bare.oaddress = "";
  near.Add(bare);
  const std::string near_base = near.Write(dir_ + "/near");

  JamReader far_reader, near_reader, fresh;
  ASSERT_TRUE(far_reader.Open(far_base, 16384).ok());
  ASSERT_TRUE(near_reader.Open(near_base, 16384).ok());
  ASSERT_TRUE(fresh.Open(near_base, 16384).ok());
  JamReader moving;
  moving.ShareBase(far_reader, 16384);
  moving.SeekMsg(0, 2);
  moving.ReadMsg();
  moving.ScanText(80);  // due, never asked for
  moving.ShareBase(near_reader, 16384);
  EXPECT_TRUE(moving.FilesOk());
  for (JamReader* r : {&moving, &fresh}) {
    r->SeekMsg(0, 3);
    ASSERT_FALSE(r->IsDeleted());
    r->ReadMsg();
    r->ScanText(80);
  }
  EXPECT_EQ(AddressText(moving.Address()), AddressText(fresh.Address()));
  EXPECT_EQ(std::string(moving.OriginLine()), std::string(fresh.OriginLine()));
  EXPECT_EQ(moving.NonQuoteSize(), fresh.NonQuoteSize());
  EXPECT_TRUE(moving.FilesOk());
}
