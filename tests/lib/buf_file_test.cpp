// BufFile on real temporary files: the open modes, reads and writes across the window and
// the end of the file, rewrites in the middle, and the failures after the open.
#include "lib/buf_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lib/file_ops.h"
#include "support/temp_dir.h"

namespace {

constexpr uint16_t kReadOnly = 0x4002;
constexpr uint16_t kWriteOnly = 0x4003;
constexpr uint16_t kReadWrite = 0x4004;
constexpr uint16_t kAppendRw = 0x4006;
constexpr uint16_t kCreateRw = 0x4001;

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return s;
}

std::string MakeFile(const std::string& content, const char* name = "data.bin") {
  std::string path = TempDir() + "/" + name;
  EXPECT_TRUE(WriteWholeFile(path, content));
  return path;
}

// Counts the platform reads and records the writes, and can make them fail or fall short.
class RecordingOps : public FileOps {
 public:
  RecordingOps() { previous_ = SetFileOps(this); }
  ~RecordingOps() override { SetFileOps(previous_); }

  ssize_t ReadAt(int fd, void* buf, size_t n, int64_t offset) override {
    ++reads;
    if (read_errno != 0) {
      errno = read_errno;
      return -1;
    }
    if (read_limit > 0 && n > read_limit) n = read_limit;
    return FileOps::ReadAt(fd, buf, n, offset);
  }
  ssize_t WriteAt(int fd, const void* buf, size_t n, int64_t offset) override {
    writes.emplace_back(offset, n);
    if (write_limit >= 0) {
      if (write_limit == 0) {
        errno = ENOSPC;
        return -1;
      }
      if (n > static_cast<size_t>(write_limit)) n = static_cast<size_t>(write_limit);
      write_limit = 0;
    }
    if (write_errno != 0) {
      errno = write_errno;
      return -1;
    }
    return FileOps::WriteAt(fd, buf, n, offset);
  }

  int reads = 0;
  std::vector<std::pair<int64_t, size_t>> writes;  // offset, length asked
  int read_errno = 0;
  size_t read_limit = 0;  // > 0: no read delivers more than this
  int write_errno = 0;
  int64_t write_limit = -1;  // >= 0: the disk takes this many bytes more, then is full

 private:
  FileOps* previous_;
};

// Runs f with standard output going to standard error, where a death test looks.
template <typename F>
void ShowingStdout(F f) {
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  f();
}

TEST(BufFileTest, ReadsAcrossReloadsAndTheEnd) {
  std::string content = Pattern(1000);
  auto f = BufFile::OpenFile(kReadOnly, MakeFile(content), 1, 64);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->SizeInRecs(), 1000);
  EXPECT_FALSE(f->AtEnd());
  std::string got(1200, '#');
  EXPECT_EQ(f->ReadRecs(&got[0], 300), 300);    // longer than the buffer
  EXPECT_EQ(f->ReadRecs(&got[300], 900), 700);  // crosses the end
  EXPECT_EQ(got.substr(0, 1000), content);
  EXPECT_EQ(got.substr(1000), std::string(200, '#'));
  EXPECT_EQ(f->PosInRecs(), 1000);
  EXPECT_EQ(f->ReadRecs(&got[0], 5), 0);
  EXPECT_EQ(got[0], content[0]);
  EXPECT_EQ(f->PosInRecs(), 1000);
  EXPECT_EQ(f->GetByte(), -1);
  EXPECT_TRUE(f->AtEnd());
}

TEST(BufFileTest, GetByteMatchesReadRecsThroughReloads) {
  std::string content = Pattern(300);
  auto f = BufFile::OpenFile(kReadOnly, MakeFile(content), 1, 7);
  ASSERT_NE(f, nullptr);
  f->SeekRec(0, 0);
  std::string got;
  for (int b = f->GetByte(); b >= 0; b = f->GetByte()) {
    got += static_cast<char>(b);
    char c;
    if (got.size() % 5 == 0 && f->ReadRecs(&c, 1) == 1) got += c;
  }
  EXPECT_EQ(got, content);
  EXPECT_EQ(f->PosInRecs(), 300);
}

TEST(BufFileTest, StepBackInsideTheWindowNeedsNoFileAccess) {
  auto f = BufFile::OpenFile(kReadOnly, MakeFile("0123456789"), 1, 16384);
  ASSERT_NE(f, nullptr);
  RecordingOps ops;
  f->SeekRec(0, 0);
  int loads = ops.reads;
  EXPECT_GE(loads, 1);
  char area[4];
  ASSERT_EQ(f->ReadRecs(area, 4), 4);
  f->SeekRec(1, -1);
  EXPECT_EQ(f->PosInRecs(), 3);
  EXPECT_EQ(f->GetByte(), '3');
  f->SeekRec(0, 8);
  EXPECT_EQ(f->GetByte(), '8');
  EXPECT_EQ(ops.reads, loads);
}

TEST(BufFileTest, PeekBytesServesTheWindowAndSkipBytesMoves) {
  std::string content = Pattern(100);
  auto f = BufFile::OpenFile(kReadOnly, MakeFile(content), 1, 16);
  ASSERT_NE(f, nullptr);
  std::string got;
  const uint8_t* p = nullptr;
  for (int32_t n = f->PeekBytes(&p); n > 0; n = f->PeekBytes(&p)) {
    EXPECT_LE(n, 16);
    const int32_t take = n > 3 ? n - 3 : n;  // leave some for the next look
    got.append(reinterpret_cast<const char*>(p), take);
    f->SkipBytes(take);
    EXPECT_EQ(f->PosInRecs(), static_cast<int32_t>(got.size()));
  }
  EXPECT_EQ(got, content);
  EXPECT_EQ(f->GetByte(), -1);
}

// Walking a file backwards record by record loads a window per window, not one per record,
// and every record read is the file's.
TEST(BufFileTest, BackwardWalkReloadsOncePerWindow) {
  std::string content = Pattern(8000);
  auto f = BufFile::OpenFile(kReadOnly, MakeFile(content), 1, 256);
  ASSERT_NE(f, nullptr);
  RecordingOps ops;
  for (int32_t at = 8000 - 8; at >= 0; at -= 8) {
    f->SeekRec(0, at);
    char rec[8];
    ASSERT_EQ(f->ReadRecs(rec, 8), 8);
    ASSERT_EQ(std::string(rec, 8), content.substr(at, 8)) << at;
  }
  EXPECT_LE(ops.reads, 8000 / 192 + 2);
}

TEST(BufFileTest, WholeRecordsOnlyAboveRecordSizeOne) {
  auto f = BufFile::OpenFile(kReadOnly, MakeFile("ABCDEFGHIJ"), 4, 16384);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->SizeInRecs(), 2);
  char area[20] = {};
  EXPECT_EQ(f->ReadRecs(area, 5), 2);
  EXPECT_EQ(std::string(area, 10), "ABCDEFGHIJ");
  EXPECT_EQ(area[10], 0);
  f->SeekRec(0, 1);
  EXPECT_EQ(f->ReadRecs(area, 1), 1);
  EXPECT_EQ(std::string(area, 4), "EFGH");
  EXPECT_EQ(f->PosInRecs(), 2);
}

TEST(BufFileTest, AppendModeCreatesThenAppends) {
  std::string path = TempDir() + "/out.txt";
  for (const char* part : {"first ", "second"}) {
    auto f = BufFile::OpenFile(kAppendRw, path, 1, 16384);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->PosInRecs(), f->SizeInRecs());
    f->WriteStr(part);
  }
  EXPECT_EQ(ReadWholeFile(path), "first second");
}

TEST(BufFileTest, CreateModeEmptiesTheFileAtOnce) {
  std::string path = MakeFile("old contents");
  auto f = BufFile::OpenFile(kCreateRw, path, 1, 16384);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->SizeInRecs(), 0);
  EXPECT_EQ(ReadWholeFile(path), "");
  f->WriteStr("new");
  f->Close();
  f->Close();
  EXPECT_EQ(ReadWholeFile(path), "new");
}

TEST(BufFileTest, CreatedFilesFollowTheUmask) {
  std::string path = TempDir() + "/masked";
  mode_t old = umask(027);
  auto f = BufFile::OpenFile(kCreateRw, path, 1, 16);
  umask(old);
  ASSERT_NE(f, nullptr);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(BufFileTest, SeekToEndThenWriteOnlyAppends) {
  std::string content = Pattern(500);
  std::string path = MakeFile(content);
  {
    auto f = BufFile::OpenFile(kAppendRw, path, 1, 16384);
    ASSERT_NE(f, nullptr);
    f->SeekRec(0, 0);
    char area[100];
    ASSERT_EQ(f->ReadRecs(area, 100), 100);  // the whole file is in the window now
    RecordingOps ops;
    f->SeekRec(2, 0);
    f->WriteRecs("tail", 4);
    EXPECT_EQ(f->SizeInRecs(), 504);
    EXPECT_EQ(f->PosInRecs(), 504);
    f->Close();
    ASSERT_EQ(ops.writes.size(), 1u);
    EXPECT_EQ(ops.writes[0], std::make_pair(int64_t{500}, size_t{4}));
  }
  EXPECT_EQ(ReadWholeFile(path), content + "tail");
}

// Rewriting a few bytes of an existing file must leave every other byte as it was, whether the
// window was loaded first or not, and whatever the file size is against the buffer.
TEST(BufFileTest, RewritingBytesLeavesTheRestUnchanged) {
  struct Case {
    uint16_t mode;
    size_t size;
    int32_t offset;
    bool seek_first;  // SeekRec loads the window in the readable modes
  } cases[] = {
      {kAppendRw, 100, 0, true},       {kAppendRw, 50000, 0, true},
      {kAppendRw, 50000, 20000, true}, {kReadWrite, 100, 0, false},
      {kReadWrite, 50000, 0, false},   {kReadWrite, 50000, 16380, true},
      {kWriteOnly, 50000, 0, false},   {kWriteOnly, 50000, 30000, true},
  };
  const std::string patch(24, '*');
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "mode " << (c.mode & 0xFF) << " size " << c.size << " offset " << c.offset);
    std::string content = Pattern(c.size);
    std::string path = MakeFile(content);
    {
      auto f = BufFile::OpenFile(c.mode, path, 1, 16384);
      ASSERT_NE(f, nullptr);
      if (c.seek_first) f->SeekRec(0, c.offset);
      f->WriteRecs(patch.data(), 24);
      EXPECT_EQ(f->SizeInRecs(), static_cast<int32_t>(c.size));
    }
    std::string expected = content;
    expected.replace(static_cast<size_t>(c.offset), 24, patch);
    EXPECT_EQ(ReadWholeFile(path), expected);
  }
}

TEST(BufFileTest, ReadAfterWriteSeesTheFileNotStaleBuffer) {
  std::string path = MakeFile(std::string(1000, 'x'));
  auto f = BufFile::OpenFile(kReadWrite, path, 1, 16384);
  ASSERT_NE(f, nullptr);
  f->WriteRecs("abc", 3);  // a window holding only these three bytes
  f->SeekRec(0, 0);
  std::string got(20, '#');
  EXPECT_EQ(f->ReadRecs(&got[0], 20), 20);
  EXPECT_EQ(got, "abc" + std::string(17, 'x'));
  f->SeekRec(0, 998);
  EXPECT_EQ(f->ReadRecs(&got[0], 20), 2);
  EXPECT_EQ(got, "xxc" + std::string(17, 'x'));
  f->Close();
  EXPECT_EQ(ReadWholeFile(path), "abc" + std::string(997, 'x'));
}

TEST(BufFileTest, SeekPastTheEndInsideTheWindow) {
  std::string content = Pattern(100);
  std::string path = MakeFile(content);
  auto f = BufFile::OpenFile(kReadWrite, path, 1, 64);
  ASSERT_NE(f, nullptr);
  f->SeekRec(0, 0);    // the buffer holds bytes 0..63
  f->SeekRec(0, 90);   // reloaded with the last 10 bytes; the rest of the buffer is old
  f->SeekRec(0, 110);  // inside the window, past the end of the file
  EXPECT_EQ(f->PosInRecs(), 110);
  EXPECT_TRUE(f->AtEnd());
  EXPECT_EQ(f->SizeInRecs(), 100);
  f->WriteRecs("AB", 2);
  EXPECT_EQ(f->SizeInRecs(), 112);
  f->SeekRec(0, 98);  // back over the gap that was never loaded nor written
  char back[14];
  EXPECT_EQ(f->ReadRecs(back, 14), 14);
  std::string tail = content.substr(98) + std::string(10, '\0') + "AB";
  EXPECT_EQ(std::string(back, 14), tail);
  f->SeekRec(0, 95);
  f->WriteRecs("0", 1);
  f->Close();
  std::string expected = content + std::string(10, '\0') + "AB";
  expected[95] = '0';
  EXPECT_EQ(ReadWholeFile(path), expected);
}

TEST(BufFileTest, ShortPlatformReadsStillDeliverEverything) {
  std::string content = Pattern(5000);
  auto f = BufFile::OpenFile(kReadOnly, MakeFile(content), 1, 1024);
  ASSERT_NE(f, nullptr);
  RecordingOps ops;
  ops.read_limit = 100;
  std::string got(5000, '#');
  EXPECT_EQ(f->ReadRecs(&got[0], 5000), 5000);
  EXPECT_EQ(got, content);
}

TEST(BufFileTest, WritesLongerThanTheBuffer) {
  std::string path = TempDir() + "/big";
  std::string content = Pattern(70000);
  auto f = BufFile::OpenFile(kCreateRw, path, 1, 16384);
  ASSERT_NE(f, nullptr);
  f->WriteRecs(content.data(), 30000);
  f->WriteRecs(content.data() + 30000, 40000);
  EXPECT_EQ(f->SizeInRecs(), 70000);
  f->SeekRec(0, 100);
  std::string got(10, '#');
  EXPECT_EQ(f->ReadRecs(&got[0], 10), 10);
  EXPECT_EQ(got, content.substr(100, 10));
  f->Close();
  EXPECT_EQ(ReadWholeFile(path), content);
}

TEST(BufFileTest, TruncateCutsAtThePosition) {
  std::string path = MakeFile(Pattern(100));
  auto f = BufFile::OpenFile(kReadWrite, path, 1, 16384);
  ASSERT_NE(f, nullptr);
  f->SeekRec(0, 40);
  f->WriteRecs("XY", 2);
  f->Truncate();
  EXPECT_EQ(f->SizeInRecs(), 42);
  f->SeekRec(0, 38);
  std::string got(10, '#');
  EXPECT_EQ(f->ReadRecs(&got[0], 10), 4);
  EXPECT_EQ(got.substr(0, 4), Pattern(40).substr(38) + "XY");
  f->Close();
  EXPECT_EQ(ReadWholeFile(path), Pattern(40) + "XY");
}

TEST(BufFileTest, FileTimeIsTheLocalModificationTime) {
  std::string path = MakeFile("x");
  std::tm when{};
  when.tm_year = 1997 - 1900;
  when.tm_mon = 6 - 1;
  when.tm_mday = 15;
  when.tm_hour = 13;
  when.tm_min = 45;
  when.tm_sec = 59;
  when.tm_isdst = -1;
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = std::mktime(&when);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  auto f = BufFile::OpenFile(kReadOnly, path, 1, 16);
  ASSERT_NE(f, nullptr);
  DateTimeRec t = f->GetFileTime();
  EXPECT_EQ(t.year, 1997);
  EXPECT_EQ(t.month, 6);
  EXPECT_EQ(t.day, 15);
  EXPECT_EQ(t.hour, 13);
  EXPECT_EQ(t.minute, 45);
  EXPECT_EQ(t.second, 59);
}

TEST(BufFileTest, EraseDeletesTheFile) {
  std::string path = MakeFile("doomed");
  auto f = BufFile::OpenFile(kAppendRw, path, 1, 16);
  ASSERT_NE(f, nullptr);
  f->WriteStr("never written");
  f->Erase();
  EXPECT_EQ(access(path.c_str(), F_OK), -1);
  EXPECT_EQ(f->Descriptor(), -1);
  f->Close();
}

TEST(BufFileTest, NameAndDescriptor) {
  std::string path = MakeFile("abc");
  auto f = BufFile::OpenFile(kReadOnly, path, 1, 16);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Name().str(), path);
  struct stat st;
  EXPECT_EQ(fstat(f->Descriptor(), &st), 0);
  EXPECT_EQ(st.st_size, 3);
}

TEST(BufFileTest, OpenFailuresYieldNoObjectAndACode) {
  std::string dir = TempDir();
  std::string existing = MakeFile("abc");
  struct Case {
    uint16_t mode;
    std::string name;
    int32_t rec_size, buf_size;
    int code;
  } cases[] = {
      {kReadOnly, dir + "/missing.jhr", 1, 16384, 2},
      {kReadWrite, dir + "/missing.jhr", 1, 16384, 2},
      {kReadOnly, dir + "/no/such/dir/base.jhr", 1, 16384, 3},
      {kAppendRw, dir + "/no/such/dir/base.jhr", 1, 16384, 3},
      {kCreateRw, dir + "/no/base.jhr", 1, 16384, 3},
      {kReadOnly, existing + "/x", 1, 16384, 3},
      {kReadOnly, dir, 1, 16384, 5},
      {kCreateRw, dir, 1, 16384, 5},
      {0x4000, existing, 1, 16384, 12},
      {0x4007, existing, 1, 16384, 12},
      {0x4104, existing, 1, 16384, 12},  // sharing bits that spill into the access bits
      {kReadOnly, existing, 0, 16384, 87},
      {kReadOnly, existing, 1, 0, 87},
      {kReadOnly, "", 1, 16384, 2},
  };
  for (const Case& c : cases) {
    int error = -1;
    EXPECT_EQ(BufFile::OpenFile(c.mode, c.name, c.rec_size, c.buf_size, &error), nullptr) << c.name;
    EXPECT_EQ(error, c.code) << c.name << " mode " << c.mode;
  }
  EXPECT_EQ(access((dir + "/missing.jhr").c_str(), F_OK), -1);
  int error = -1;
  EXPECT_NE(BufFile::OpenFile(0x0002, existing, 1, 16384, &error), nullptr);
  EXPECT_EQ(error, 0);
}

TEST(BufFileTest, AccessDeniedIsFive) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
  std::string path = MakeFile("secret");
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  int error = -1;
  EXPECT_EQ(BufFile::OpenFile(kReadOnly, path, 1, 16384, &error), nullptr);
  EXPECT_EQ(error, 5);
}

using BufFileDeathTest = ::testing::Test;

TEST(BufFileDeathTest, PlatformFailuresAfterTheOpenAreRunErrors) {
  std::string path = MakeFile(Pattern(100));
  EXPECT_EXIT(ShowingStdout([&] {
                auto f = BufFile::OpenFile(kReadOnly, path, 1, 16);
                RecordingOps ops;
                ops.read_errno = EIO;
                f->GetByte();
              }),
              ::testing::ExitedWithCode(31),
              "^Runtime error 31 at Read of file .*/data\\.bin\\.\n$");
  EXPECT_EXIT(ShowingStdout([&] {
                auto f = BufFile::OpenFile(kReadWrite, path, 1, 16);
                RecordingOps ops;
                ops.write_errno = EIO;
                f->WriteRecs("abc", 3);
                f->Close();
              }),
              ::testing::ExitedWithCode(31), "Runtime error 31 at Write of file .*/data\\.bin\\.");
}

// A thread with a failure handler gets the error instead of the program ending there; other
// threads keep the usual end.
TEST(BufFileDeathTest, AThreadsFailureHandlerTakesTheError) {
  std::string path = MakeFile(Pattern(100));
  EXPECT_EXIT(ShowingStdout([&] {
                BufFile::SetThreadFailureHandler([](int code, const std::string& place) {
                  std::printf("handled %d at %s\n", code, place.c_str());
                  std::fflush(stdout);
                  _exit(7);
                });
                auto f = BufFile::OpenFile(kReadOnly, path, 1, 16);
                RecordingOps ops;
                ops.read_errno = EIO;
                f->GetByte();
              }),
              ::testing::ExitedWithCode(7), "^handled 31 at Read of file .*/data\\.bin\n$");
  EXPECT_EXIT(ShowingStdout([&] {
                BufFile::SetThreadFailureHandler([](int, const std::string&) { _exit(7); });
                std::thread([&] {
                  auto f = BufFile::OpenFile(kReadOnly, path, 1, 16);
                  RecordingOps ops;
                  ops.read_errno = EIO;
                  f->GetByte();
                }).join();
              }),
              ::testing::ExitedWithCode(31), "Runtime error 31 at Read of file");
}

TEST(BufFileDeathTest, FullDiskIsRunError101) {
  std::string path = TempDir() + "/full.bin";
  std::string content = Pattern(100);
  for (int64_t room : {int64_t{0}, int64_t{40}}) {
    EXPECT_EXIT(ShowingStdout([&] {
                  auto f = BufFile::OpenFile(kCreateRw, path, 1, 64);
                  RecordingOps ops;
                  ops.write_limit = room;
                  f->WriteRecs(content.data(), 100);
                  f->Close();
                }),
                ::testing::ExitedWithCode(101),
                "Runtime error 101 at Write of file .*/full\\.bin\\.")
        << room;
  }
}

TEST(BufFileDeathTest, MisuseFailsCleanly) {
  std::string path = MakeFile(Pattern(100));
  struct Case {
    uint16_t mode;
    void (*use)(BufFile&);
    int code;
    const char* text;
  } cases[] = {
      {kReadOnly, [](BufFile& f) { f.SeekRec(3, 0); }, 1, "Seek of file"},
      {kReadOnly, [](BufFile& f) { f.SeekRec(1, -1); }, 87, "Seek of file"},
      {kReadOnly, [](BufFile& f) { f.WriteStr("x"); }, 5, "Write of file"},
      {kWriteOnly, [](BufFile& f) { f.GetByte(); }, 5, "Read of file"},
      {kReadOnly,
       [](BufFile& f) {
         f.Close();
         f.GetByte();
       },
       6, "Read of file"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(ShowingStdout([&] {
                  auto f = BufFile::OpenFile(c.mode, path, 1, 16);
                  c.use(*f);
                }),
                ::testing::ExitedWithCode(c.code),
                "Runtime error " + std::to_string(c.code) + " at " + c.text)
        << c.text;
  }
}

}  // namespace
