// BufFile on real temporary files, pipes and FIFOs: the open modes, reads and writes across
// the window and the end of the file, rewrites in the middle, streams, shared readers, and the
// failures after the open kept as the file's status.
#include "lib/buf_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lib/calendar.h"
#include "lib/file_ops.h"
#include "support/temp_dir.h"

namespace {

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

std::unique_ptr<BufFile> OpenOk(const std::string& name, OpenMode mode, int32_t buf_size) {
  std::unique_ptr<BufFile> f;
  Status s = BufFile::Open(name, mode, buf_size, &f);
  EXPECT_TRUE(s.ok()) << name << ": code " << s.code() << " at " << s.place();
  EXPECT_EQ(f != nullptr, s.ok());
  return f;
}

// Everything a pipe's read end delivers until every writer has closed it.
std::string DrainFd(int fd) {
  std::string got;
  char chunk[4096];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(chunk, static_cast<size_t>(n));
  }
  return got;
}

// Counts the platform calls and records the writes, and can make them fail or fall short.
class RecordingOps : public FileOps {
 public:
  RecordingOps() { previous_ = SetFileOps(this); }
  ~RecordingOps() override { SetFileOps(previous_); }
  RecordingOps(const RecordingOps&) = delete;
  RecordingOps& operator=(const RecordingOps&) = delete;

  // No injected failure any more.
  void Heal() {
    open_errno = read_errno = write_errno = stat_errno = truncate_errno = close_errno = 0;
    read_limit = 0;
    write_limit = -1;
  }

  int Open(const char* path, int flags, mode_t mode) override {
    if (open_errno != 0) {
      errno = open_errno;
      return -1;
    }
    int fd = FileOps::Open(path, flags, mode);
    if (fd >= 0) opened.push_back(fd);
    return fd;
  }
  ssize_t ReadAt(int fd, void* buf, size_t n, int64_t offset) override {
    ++reads;
    read_sizes.push_back(n);
    if (read_errno != 0 ||
        (fail_at >= 0 && offset <= fail_at && fail_at < offset + static_cast<int64_t>(n))) {
      errno = read_errno != 0 ? read_errno : EIO;
      return -1;
    }
    if (read_limit > 0 && n > read_limit) n = read_limit;
    return FileOps::ReadAt(fd, buf, n, offset);
  }
  ssize_t WriteAt(int fd, const void* buf, size_t n, int64_t offset) override {
    writes.emplace_back(offset, n);
    if (!Room(&n)) return -1;
    return FileOps::WriteAt(fd, buf, n, offset);
  }
  ssize_t Write(int fd, const void* buf, size_t n) override {
    stream_writes.push_back(n);
    if (!Room(&n)) return -1;
    return FileOps::Write(fd, buf, n);
  }
  int Stat(int fd, struct stat* st) override {
    if (stat_errno != 0) {
      errno = stat_errno;
      return -1;
    }
    return FileOps::Stat(fd, st);
  }
  int Truncate(int fd, int64_t length) override {
    if (truncate_errno != 0) {
      errno = truncate_errno;
      return -1;
    }
    return FileOps::Truncate(fd, length);
  }
  int Advise(int fd, int64_t offset, int64_t length, int advice) override {
    advice_given.push_back({offset, length, advice});
    return FileOps::Advise(fd, offset, length, advice);
  }
  int Close(int fd) override {
    closed.push_back(fd);
    int rc = FileOps::Close(fd);
    if (close_errno != 0) {
      errno = close_errno;
      return -1;
    }
    return rc;
  }

  struct Advice {
    int64_t offset, length;
    int advice;
  };
  int reads = 0;
  std::vector<size_t> read_sizes;                  // pread: length asked
  std::vector<Advice> advice_given;                // posix_fadvise
  int64_t fail_at = -1;                            // >= 0: a read of this byte fails (EIO)
  std::vector<std::pair<int64_t, size_t>> writes;  // pwrite: offset, length asked
  std::vector<size_t> stream_writes;               // write: length asked
  std::vector<int> opened;
  std::vector<int> closed;
  int open_errno = 0;
  int read_errno = 0;
  size_t read_limit = 0;  // > 0: no read delivers more than this
  int write_errno = 0;
  int64_t write_limit = -1;  // >= 0: the disk takes this many bytes more, then is full
  int full_errno = ENOSPC;   // what a full disk says
  int stat_errno = 0;
  int truncate_errno = 0;
  int close_errno = 0;

 private:
  bool Room(size_t* n) {
    if (write_limit >= 0) {
      if (write_limit == 0) {
        errno = full_errno;
        return false;
      }
      if (*n > static_cast<size_t>(write_limit)) *n = static_cast<size_t>(write_limit);
      write_limit -= static_cast<int64_t>(*n);
    }
    if (write_errno != 0) {
      errno = write_errno;
      return false;
    }
    return true;
  }

  FileOps* previous_;
};

// ---- reading ----

TEST(BufFileTest, ReadsAcrossReloadsAndTheEnd) {
  std::string content = Pattern(1000);
  auto f = OpenOk(MakeFile(content), OpenMode::kRead, 64);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Size(), 1000);
  EXPECT_EQ(f->Pos(), 0);
  std::string got(1200, '#');
  EXPECT_EQ(f->Read(&got[0], 300), 300);    // longer than the buffer
  EXPECT_EQ(f->Read(&got[300], 900), 700);  // crosses the end
  EXPECT_EQ(got.substr(0, 1000), content);
  EXPECT_EQ(got.substr(1000), std::string(200, '#'));
  EXPECT_EQ(f->Pos(), 1000);
  EXPECT_EQ(f->Read(&got[0], 5), 0);
  EXPECT_EQ(got[0], content[0]);
  EXPECT_EQ(f->Pos(), 1000);
  EXPECT_EQ(f->GetByte(), -1);
  const uint8_t* p = nullptr;
  EXPECT_EQ(f->PeekBytes(&p), 0);
  EXPECT_TRUE(f->ok());
}

TEST(BufFileTest, GetByteMatchesReadThroughReloads) {
  std::string content = Pattern(300);
  auto f = OpenOk(MakeFile(content), OpenMode::kRead, 7);
  ASSERT_NE(f, nullptr);
  std::string got;
  for (int b = f->GetByte(); b >= 0; b = f->GetByte()) {
    got += static_cast<char>(b);
    char c;
    if (got.size() % 5 == 0 && f->Read(&c, 1) == 1) got += c;
  }
  EXPECT_EQ(got, content);
  EXPECT_EQ(f->Pos(), 300);
}

TEST(BufFileTest, StepBackInsideTheWindowNeedsNoFileAccess) {
  auto f = OpenOk(MakeFile("0123456789"), OpenMode::kRead, 16384);
  ASSERT_NE(f, nullptr);
  RecordingOps ops;
  f->Seek(0);
  int loads = ops.reads;
  EXPECT_GE(loads, 1);
  char area[4];
  ASSERT_EQ(f->Read(area, 4), 4);
  f->Seek(f->Pos() - 1);
  EXPECT_EQ(f->Pos(), 3);
  EXPECT_EQ(f->GetByte(), '3');
  f->Seek(8);
  EXPECT_EQ(f->GetByte(), '8');
  EXPECT_EQ(ops.reads, loads);
}

TEST(BufFileTest, PeekBytesServesTheWindowAndSkipBytesMoves) {
  std::string content = Pattern(100);
  auto f = OpenOk(MakeFile(content), OpenMode::kRead, 16);
  ASSERT_NE(f, nullptr);
  std::string got;
  const uint8_t* p = nullptr;
  for (int32_t n = f->PeekBytes(&p); n > 0; n = f->PeekBytes(&p)) {
    EXPECT_LE(n, 16);
    const int32_t take = n > 3 ? n - 3 : n;  // leave some for the next look
    got.append(reinterpret_cast<const char*>(p), static_cast<size_t>(take));
    f->SkipBytes(take);
    EXPECT_EQ(f->Pos(), static_cast<int64_t>(got.size()));
  }
  EXPECT_EQ(got, content);
  EXPECT_EQ(f->GetByte(), -1);
}

// Walking a file backwards record by record loads a window per window, not one per record,
// and every record read is the file's.
TEST(BufFileTest, BackwardWalkReloadsOncePerWindow) {
  std::string content = Pattern(8000);
  auto f = OpenOk(MakeFile(content), OpenMode::kRead, 256);
  ASSERT_NE(f, nullptr);
  RecordingOps ops;
  for (int32_t at = 8000 - 8; at >= 0; at -= 8) {
    f->Seek(at);
    char rec[8];
    ASSERT_EQ(f->Read(rec, 8), 8);
    ASSERT_EQ(std::string(rec, 8), content.substr(static_cast<size_t>(at), 8)) << at;
  }
  EXPECT_LE(ops.reads, 8000 / 192 + 2);
  EXPECT_TRUE(f->ok());
}

TEST(BufFileTest, ShortPlatformReadsStillDeliverEverything) {
  std::string content = Pattern(5000);
  auto f = OpenOk(MakeFile(content), OpenMode::kRead, 1024);
  ASSERT_NE(f, nullptr);
  RecordingOps ops;
  ops.read_limit = 100;
  std::string got(5000, '#');
  EXPECT_EQ(f->Read(&got[0], 5000), 5000);
  EXPECT_EQ(got, content);
}

// Positions in a file opened for reading are unsigned 32-bit: a file of kMaxReadSize bytes
// (4 GiB less one) opens and can be walked to its end, one byte more cannot be reached.
TEST(BufFileTest, ReadPositionsStopAtTheLargestReadSize) {
  std::string path = TempDir() + "/sparse.jdt";
  ASSERT_TRUE(WriteWholeFile(path, "head"));
  ASSERT_EQ(truncate(path.c_str(), BufFile::kMaxReadSize), 0);
  auto f = OpenOk(path, OpenMode::kRead, 64);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Size(), BufFile::kMaxReadSize);
  f->Seek(BufFile::kMaxReadSize - 2);
  char tail[8];
  EXPECT_EQ(f->Read(tail, 8), 2);
  EXPECT_EQ(f->GetByte(), -1);
  f->SeekEnd();
  EXPECT_EQ(f->Pos(), BufFile::kMaxReadSize);
  EXPECT_TRUE(f->ok());
  f->Seek(BufFile::kMaxReadSize + 1);
  EXPECT_EQ(f->status().code(), 87);
  EXPECT_EQ(f->status().place(), "Seek of file " + path);
}

// ReadInPlace hands out the bytes where the window holds them and loads the window only for
// what it lacks; what the file cannot deliver whole is nullptr.
TEST(BufFileTest, ReadInPlaceServesTheWindowAndLoadsWhatItLacks) {
  const std::string content = Pattern(10000);
  auto f = OpenOk(MakeFile(content), OpenMode::kRead, 1024);
  ASSERT_NE(f, nullptr);
  RecordingOps ops;
  struct Case {
    int64_t at;
    int32_t n;
    bool delivered;
    int reads;  // platform reads it takes
  } cases[] = {
      {0, 76, true, 1},
      {100, 900, true, 0},
      {1000, 76, true, 1},  // crosses the end
      {1010, 50, true, 0},
      {500, 8, true, 1},  // back out of the window
      // the end of the file: the size taken at the open tells it, no read has to find it
      {9990, 10, true, 1},
      {9995, 10, false, 1},
      {2000, 1025, false, 0},  // more than the window holds
      {2000, 0, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.at << " n " << c.n);
    const int before = ops.reads;
    const uint8_t* bytes = f->ReadInPlace(c.at, c.n);
    EXPECT_EQ(bytes != nullptr, c.delivered);
    EXPECT_EQ(ops.reads - before, c.reads);
    if (bytes == nullptr) continue;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(c.n)),
              content.substr(static_cast<size_t>(c.at), static_cast<size_t>(c.n)));
    EXPECT_EQ(f->Pos(), c.at + c.n);
    if (c.at + c.n < 10000) {
      EXPECT_EQ(f->GetByte(), static_cast<uint8_t>(content[c.at + c.n]));
    }
  }
  EXPECT_TRUE(f->ok());
}

// Read sequentially, a file is read in few large pieces: the window doubles up to its largest
// size while the reads stream on, and the system is told so.
TEST(BufFileTest, ASequentialReadGrowsItsWindow) {
  const std::string content = Pattern(3 << 20);
  const std::string path = MakeFile(content);
  RecordingOps ops;
  auto f = OpenOk(path, OpenMode::kRead, 16384);
  ASSERT_NE(f, nullptr);
  f->ReadSequentially(256 * 1024);
  ASSERT_EQ(ops.advice_given.size(), 1u);
  EXPECT_EQ(ops.advice_given[0].advice, POSIX_FADV_SEQUENTIAL);
  std::string got;
  char piece[300];
  for (int32_t n; (n = f->Read(piece, sizeof piece)) > 0;) got.append(piece, n);
  EXPECT_EQ(got, content);
  EXPECT_TRUE(f->ok());
  EXPECT_EQ(f->WindowSize(), 256 * 1024);
  // 16, 32, 64, 128 KiB, then 256 KiB windows (and the reads that find the end).
  EXPECT_LE(ops.reads, 4 + (3 << 20) / (256 * 1024) + 3);
  EXPECT_EQ(ops.advice_given.size(), 1u);
}

// A file that fits in its window is read once, with no read that finds its end, and nobody is
// told anything.
TEST(BufFileTest, ASmallFileReadSequentiallyStaysAsItIs) {
  const std::string content = Pattern(5000);
  RecordingOps ops;
  auto f = OpenOk(MakeFile(content), OpenMode::kRead, 16384);
  ASSERT_NE(f, nullptr);
  f->ReadSequentially(256 * 1024);
  std::string got(5000, '#');
  EXPECT_EQ(f->Read(&got[0], 5000), 5000);
  EXPECT_EQ(got, content);
  EXPECT_EQ(ops.reads, 1);  // the size taken at the open ends it
  EXPECT_TRUE(ops.advice_given.empty());
  EXPECT_EQ(f->WindowSize(), 16384);
}

// A reader that takes a short stretch here and there (a worker of the scan) keeps a small
// window: it would otherwise copy, for every stretch, a large window that others read.
TEST(BufFileTest, AJumpingReaderKeepsItsWindowSmall) {
  const std::string content = Pattern(4 << 20);
  auto owner = OpenOk(MakeFile(content), OpenMode::kRead, 16384);
  ASSERT_NE(owner, nullptr);
  owner->ReadSequentially(256 * 1024);
  auto share = BufFile::ShareOf(*owner, 16384);
  RecordingOps ops;
  for (int64_t at = 0; at + 20000 <= (4 << 20); at += 300000) {
    std::string got(20000, '#');
    share->Seek(at);
    ASSERT_EQ(share->Read(&got[0], 20000), 20000);
    ASSERT_EQ(got, content.substr(static_cast<size_t>(at), 20000)) << at;
  }
  EXPECT_LE(share->WindowSize(), 64 * 1024);
  size_t copied = 0;
  for (size_t n : ops.read_sizes) copied += n;
  EXPECT_LE(copied, 14 * 3 * 32768u);  // 14 stretches of 20000 bytes
}

// A read failure in the part of a large window that no read needs yet is the file's only
// once a read needs those bytes: the status tells where the bytes failed, not where the
// window began.
TEST(BufFileTest, AFailureAheadOfTheReadsWaitsForItsBytes) {
  const std::string content = Pattern(1 << 20);
  auto f = OpenOk(MakeFile(content), OpenMode::kRead, 16384);
  ASSERT_NE(f, nullptr);
  f->ReadSequentially(256 * 1024);
  RecordingOps ops;
  ops.fail_at = 300000;
  std::string got;
  char piece[1000];
  while (static_cast<int64_t>(got.size()) + 1000 <= ops.fail_at) {
    ASSERT_EQ(f->Read(piece, 1000), 1000) << got.size();
    got.append(piece, 1000);
  }
  const uint8_t* before = f->ReadInPlace(ops.fail_at - 500, 500);
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(std::memcmp(before, content.data() + ops.fail_at - 500, 500), 0);
  EXPECT_TRUE(f->ok());
  EXPECT_EQ(got, content.substr(0, got.size()));
  EXPECT_EQ(f->ReadInPlace(ops.fail_at - 10, 20), nullptr);
  EXPECT_EQ(f->status().code(), 31);
  EXPECT_EQ(f->status().place(), "Read of file " + f->Name());
}

// Readers on several threads (the workers of a scan) take stretches of one file read
// sequentially, each through a share with windows of its own: every byte is the file's,
// however the threads interleave, and no window grows past the largest size.
TEST(BufFileSharesTest, ThreadsReadStretchesOfASequentialFile) {
  constexpr int kThreads = 6, kStretch = 70000;
  const std::string content = Pattern(6 << 20);
  auto owner = OpenOk(MakeFile(content), OpenMode::kRead, 16384);
  ASSERT_NE(owner, nullptr);
  owner->ReadSequentially(256 * 1024);
  std::atomic<int64_t> next{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      auto share = BufFile::ShareOf(*owner, 16384);
      std::string got(kStretch, '#');
      for (int64_t at; (at = next.fetch_add(kStretch)) < static_cast<int64_t>(content.size());) {
        // Half of the threads take their stretch in place, the others by copy.
        const int32_t n = static_cast<int32_t>(
            std::min<int64_t>(kStretch, static_cast<int64_t>(content.size()) - at));
        const char* bytes = got.data();
        if (t % 2 == 0) {
          bytes = reinterpret_cast<const char*>(share->ReadInPlace(at, n));
        } else {
          share->Seek(at);
          if (share->Read(&got[0], n) != n) bytes = nullptr;
        }
        if (bytes == nullptr || content.compare(static_cast<size_t>(at), static_cast<size_t>(n),
                                                bytes, static_cast<size_t>(n)) != 0) {
          ++wrong;
        }
        if (share->WindowSize() > 256 * 1024 || !share->ok()) ++wrong;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// ---- writing ----

TEST(BufFileTest, AppendModeCreatesThenAppends) {
  std::string path = TempDir() + "/out.txt";
  for (const char* part : {"first ", "second"}) {
    auto f = OpenOk(path, OpenMode::kAppend, 16384);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Pos(), f->Size());
    f->Write(part);
    EXPECT_TRUE(f->Close().ok());
  }
  EXPECT_EQ(ReadWholeFile(path), "first second");
}

TEST(BufFileTest, CreateModeEmptiesTheFileAtOnce) {
  std::string path = MakeFile("old contents");
  auto f = OpenOk(path, OpenMode::kCreate, 16384);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Size(), 0);
  EXPECT_EQ(ReadWholeFile(path), "");
  f->Write("new");
  EXPECT_TRUE(f->Close().ok());
  EXPECT_TRUE(f->Close().ok());
  EXPECT_EQ(ReadWholeFile(path), "new");
}

TEST(BufFileTest, CreatedFilesFollowTheUmask) {
  for (OpenMode mode : {OpenMode::kCreate, OpenMode::kAppend}) {
    std::string path = TempDir() + "/masked";
    mode_t old = umask(027);
    auto f = OpenOk(path, mode, 16);
    umask(old);
    ASSERT_NE(f, nullptr);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << static_cast<int>(mode);
  }
}

TEST(BufFileTest, SeekToEndThenWriteOnlyAppends) {
  std::string content = Pattern(500);
  std::string path = MakeFile(content);
  auto f = OpenOk(path, OpenMode::kAppend, 16384);
  ASSERT_NE(f, nullptr);
  f->Seek(0);
  char area[100];
  ASSERT_EQ(f->Read(area, 100), 100);  // the whole file is in the window now
  RecordingOps ops;
  f->SeekEnd();
  f->Write("tail", 4);
  EXPECT_EQ(f->Size(), 504);
  EXPECT_EQ(f->Pos(), 504);
  EXPECT_TRUE(f->Close().ok());
  ASSERT_EQ(ops.writes.size(), 1u);
  EXPECT_EQ(ops.writes[0], std::make_pair(int64_t{500}, size_t{4}));
  EXPECT_EQ(ReadWholeFile(path), content + "tail");
}

// Rewriting bytes of an existing file must leave every other byte as it was, wherever the
// bytes fall against the window and the end of the file, and whatever their count is against
// the buffer.
TEST(BufFileTest, RewritingBytesLeavesTheRestUnchanged) {
  struct Case {
    size_t size;
    int64_t offset;
    size_t length;
    int32_t buf_size;
  } cases[] = {
      {100, 0, 24, 16384},          // the whole file in the window
      {50000, 0, 24, 16384},        // the start of a file larger than the window
      {50000, 16380, 24, 16384},    // across the end of the first window
      {50000, 20000, 24, 16384},    // a window in the middle
      {50000, 1000, 40000, 16384},  // longer than the buffer
      {50000, 49990, 24, 16384},    // across the end of the file: it grows
      {100, 97, 5, 4},              // a tiny buffer across the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " offset " << c.offset << " length "
                                    << c.length << " buffer " << c.buf_size);
    std::string content = Pattern(c.size);
    std::string path = MakeFile(content);
    const std::string patch(c.length, '*');
    {
      auto f = OpenOk(path, OpenMode::kAppend, c.buf_size);
      ASSERT_NE(f, nullptr);
      f->Seek(c.offset);
      f->Write(patch);
      EXPECT_EQ(f->Size(), static_cast<int64_t>(std::max(c.size, c.offset + c.length)));
      EXPECT_TRUE(f->Close().ok());
    }
    std::string expected = content;
    expected.replace(static_cast<size_t>(c.offset), c.length, patch);
    EXPECT_EQ(ReadWholeFile(path), expected);
  }
}

// The window holds only the bytes written at the end: reads from it stop where they stop,
// and bytes written later at the end follow them in the file.
TEST(BufFileTest, ReadAfterWriteSeesTheFileNotStaleBuffer) {
  std::string path = MakeFile(std::string(1000, 'x'));
  auto f = OpenOk(path, OpenMode::kAppend, 16384);
  ASSERT_NE(f, nullptr);
  f->Write("abc");  // a window holding only these three bytes
  f->Seek(1000);
  std::string got(20, '#');
  EXPECT_EQ(f->Read(&got[0], 20), 3);
  EXPECT_EQ(got, "abc" + std::string(17, '#'));
  f->SeekEnd();
  f->Write("def");
  f->Seek(998);
  EXPECT_EQ(f->Read(&got[0], 20), 8);
  EXPECT_EQ(got.substr(0, 8), "xxabcdef");
  f->Seek(0);
  f->Write("AB");
  f->Seek(0);
  EXPECT_EQ(f->Read(&got[0], 4), 4);
  EXPECT_EQ(got.substr(0, 4), "ABxx");
  EXPECT_TRUE(f->Close().ok());
  EXPECT_EQ(ReadWholeFile(path), "AB" + std::string(998, 'x') + "abcdef");
}

TEST(BufFileTest, SeekPastTheEndInsideTheWindow) {
  std::string content = Pattern(100);
  std::string path = MakeFile(content);
  auto f = OpenOk(path, OpenMode::kAppend, 64);
  ASSERT_NE(f, nullptr);
  f->Seek(0);    // the buffer holds bytes 0..63
  f->Seek(90);   // reloaded with the last 10 bytes; the rest of the buffer is old
  f->Seek(110);  // inside the window, past the end of the file
  EXPECT_EQ(f->Pos(), 110);
  EXPECT_EQ(f->GetByte(), -1);
  EXPECT_EQ(f->Size(), 100);
  f->Write("AB", 2);
  EXPECT_EQ(f->Size(), 112);
  f->Seek(98);  // back over the gap that was never loaded nor written
  char back[14];
  EXPECT_EQ(f->Read(back, 14), 14);
  std::string tail = content.substr(98) + std::string(10, '\0') + "AB";
  EXPECT_EQ(std::string(back, 14), tail);
  f->Seek(95);
  f->Write("0", 1);
  EXPECT_TRUE(f->Close().ok());
  std::string expected = content + std::string(10, '\0') + "AB";
  expected[95] = '0';
  EXPECT_EQ(ReadWholeFile(path), expected);
}

TEST(BufFileTest, WritesLongerThanTheBuffer) {
  std::string path = TempDir() + "/big";
  std::string content = Pattern(70000);
  auto f = OpenOk(path, OpenMode::kCreate, 16384);
  ASSERT_NE(f, nullptr);
  f->Write(content.data(), 30000);
  f->Write(content.data() + 30000, 40000);
  EXPECT_EQ(f->Size(), 70000);
  f->Seek(100);
  std::string got(10, '#');
  EXPECT_EQ(f->Read(&got[0], 10), 10);
  EXPECT_EQ(got, content.substr(100, 10));
  EXPECT_TRUE(f->Close().ok());
  EXPECT_EQ(ReadWholeFile(path), content);
}

// Truncate cuts the file, drops what the window holds past the cut (written or loaded), and
// moves a position that was past the new end to it.
TEST(BufFileTest, TruncateCutsTheFileAndTheWindow) {
  const std::string content = Pattern(100);
  struct Case {
    const char* what;
    int64_t write_at;
    const char* text;
    int64_t cut;
    int64_t pos_after;
    std::string file_after;
  } cases[] = {
      {"at the position", 40, "XY", 42, 42, content.substr(0, 40) + "XY"},
      {"behind the position", 40, "XY", 30, 30, content.substr(0, 30)},
      {"unflushed bytes past the cut", 90, "ZZZZ", 50, 50, content.substr(0, 50)},
      {"to nothing", 10, "Q", 0, 0, ""},
      {"grown", 0, "", 150, 0, content + std::string(50, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = MakeFile(content);
    auto f = OpenOk(path, OpenMode::kAppend, 16384);
    ASSERT_NE(f, nullptr);
    f->Seek(c.write_at);  // loads the whole file into the window
    f->Write(c.text);
    EXPECT_TRUE(f->Truncate(c.cut).ok());
    EXPECT_EQ(f->Size(), c.cut);
    EXPECT_EQ(f->Pos(), c.pos_after);
    // Every byte read now is the cut file's.
    f->Seek(0);
    std::string got(200, '#');
    EXPECT_EQ(f->Read(&got[0], 200), static_cast<int32_t>(c.file_after.size()));
    EXPECT_EQ(got.substr(0, c.file_after.size()), c.file_after);
    EXPECT_TRUE(f->Close().ok());
    EXPECT_EQ(ReadWholeFile(path), c.file_after);
  }
}

// ---- file facts ----

TEST(BufFileTest, ModTimeIsTheLastWriteTime) {
  std::string path = MakeFile("x");
  std::tm when{};
  when.tm_year = 1997 - 1900;
  when.tm_mon = 6 - 1;
  when.tm_mday = 15;
  when.tm_hour = 13;
  when.tm_min = 45;
  when.tm_sec = 59;
  when.tm_isdst = -1;
  const time_t stamp = std::mktime(&when);
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = stamp;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  auto f = OpenOk(path, OpenMode::kRead, 16);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->ModTime(), stamp);
  DateTimeRec t = LocalDateTime(f->ModTime());
  EXPECT_EQ(t.year, 1997);
  EXPECT_EQ(t.month, 6);
  EXPECT_EQ(t.day, 15);
  EXPECT_EQ(t.hour, 13);
  EXPECT_EQ(t.minute, 45);
  EXPECT_EQ(t.second, 59);
}

TEST(BufFileTest, NameAndDescriptor) {
  std::string path = MakeFile("abc");
  auto f = OpenOk(path, OpenMode::kRead, 16);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Name(), path);
  EXPECT_FALSE(f->IsStream());
  struct stat st;
  EXPECT_EQ(fstat(f->Descriptor(), &st), 0);
  EXPECT_EQ(st.st_size, 3);
  EXPECT_NE(fcntl(f->Descriptor(), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(fcntl(f->Descriptor(), F_GETFL) & O_ACCMODE, O_RDONLY);
}

// ---- open failures ----

TEST(BufFileTest, OpenFailuresYieldNoObjectAndACode) {
  std::string dir = TempDir();
  std::string existing = MakeFile("abc");
  std::string big = dir + "/big.jdt";
  ASSERT_TRUE(WriteWholeFile(big, ""));
  ASSERT_EQ(truncate(big.c_str(), BufFile::kMaxReadSize + 1), 0);
  struct Case {
    OpenMode mode;
    std::string name;
    int32_t buf_size;
    int injected_errno;  // the platform open refuses with this (0: the real open)
    int code;
  } cases[] = {
      {OpenMode::kRead, dir + "/missing.jhr", 16384, 0, 2},
      {OpenMode::kRead, "", 16384, 0, 2},
      {OpenMode::kRead, dir + "/no/such/dir/base.jhr", 16384, 0, 3},
      {OpenMode::kAppend, dir + "/no/such/dir/base.jhr", 16384, 0, 3},
      {OpenMode::kCreate, dir + "/no/base.jhr", 16384, 0, 3},
      {OpenMode::kRead, existing + "/x", 16384, 0, 3},
      {OpenMode::kCreate, dir + "/" + std::string(300, 'n'), 16384, 0, 3},
      {OpenMode::kRead, dir, 16384, 0, 5},
      {OpenMode::kCreate, dir, 16384, 0, 5},
      {OpenMode::kAppend, dir, 16384, 0, 5},
      {OpenMode::kRead, existing, 16384, EACCES, 5},
      {OpenMode::kCreate, existing, 16384, EACCES, 5},
      {OpenMode::kAppend, existing, 16384, EROFS, 5},
      {OpenMode::kRead, existing, 16384, EMFILE, 4},
      {OpenMode::kAppend, existing, 16384, ENFILE, 4},
      {OpenMode::kRead, existing, 16384, EIO, 31},
      {OpenMode::kRead, big, 16384, 0, 31},
      {OpenMode::kRead, existing, 0, 0, 87},
      {OpenMode::kCreate, existing, -1, 0, 87},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " mode " << static_cast<int>(c.mode) << " buffer "
                                    << c.buf_size << " errno " << c.injected_errno);
    RecordingOps ops;
    ops.open_errno = c.injected_errno;
    // A failed open leaves no object, even where the caller's pointer held one.
    auto out = BufFile::OverDescriptor(STDERR_FILENO, "placeholder", 16);
    Status s = BufFile::Open(c.name, c.mode, c.buf_size, &out);
    EXPECT_EQ(out, nullptr);
    // A file too large to read is a kind of its own (the reader reports it as such).
    EXPECT_EQ(s.kind(), c.name == big ? Failure::kTooLarge : Failure::kRunError);
    EXPECT_EQ(s.code(), c.code);
    EXPECT_EQ(s.place(), c.name);
    EXPECT_EQ(ops.closed, ops.opened);  // every descriptor the open got is given back
  }
  EXPECT_EQ(access((dir + "/missing.jhr").c_str(), F_OK), -1);
  EXPECT_EQ(ReadWholeFile(existing), "abc");    // a refused create empties nothing
  auto f = OpenOk(big, OpenMode::kAppend, 16);  // writing has no 32-bit limit
  EXPECT_NE(f, nullptr);
}

TEST(BufFileTest, AFailedStatAfterTheOpenClosesTheDescriptor) {
  std::string path = MakeFile("abc");
  RecordingOps ops;
  ops.stat_errno = EIO;
  std::unique_ptr<BufFile> f;
  Status s = BufFile::Open(path, OpenMode::kRead, 16, &f);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(s.code(), 31);
  EXPECT_EQ(s.place(), path);
  EXPECT_EQ(ops.opened.size(), 1u);
  EXPECT_EQ(ops.closed, ops.opened);
}

// ---- failures after the open ----

// Each failure of a platform call after the open becomes the file's status, with the code
// and the place the run-time error report shows; nothing ends the program.
TEST(BufFileTest, PlatformFailuresAfterTheOpenAreTheStatus) {
  const std::string content = Pattern(100);
  struct Case {
    const char* what;
    OpenMode mode;
    void (*arrange)(RecordingOps&);
    void (*act)(BufFile&);
    int code;
    const char* operation;
  } cases[] = {
      {"read error", OpenMode::kRead, [](RecordingOps& o) { o.read_errno = EIO; },
       [](BufFile& f) { f.GetByte(); }, 31, "Read"},
      {"read error on a seek", OpenMode::kRead, [](RecordingOps& o) { o.read_errno = EIO; },
       [](BufFile& f) { f.Seek(50); }, 31, "Read"},
      {"write error", OpenMode::kAppend, [](RecordingOps& o) { o.write_errno = EIO; },
       [](BufFile& f) { f.Write("abc"); }, 31, "Write"},
      {"disk full at once", OpenMode::kCreate, [](RecordingOps& o) { o.write_limit = 0; },
       [](BufFile& f) { f.Write(std::string(100, 'x')); }, 101, "Write"},
      {"disk full after 40 bytes", OpenMode::kCreate, [](RecordingOps& o) { o.write_limit = 40; },
       [](BufFile& f) { f.Write(std::string(100, 'x')); }, 101, "Write"},
      {"quota", OpenMode::kAppend,
       [](RecordingOps& o) {
         o.write_limit = 0;
         o.full_errno = EDQUOT;
       },
       [](BufFile& f) { f.Write("abc"); }, 101, "Write"},
      {"file too large", OpenMode::kAppend,
       [](RecordingOps& o) {
         o.write_limit = 0;
         o.full_errno = EFBIG;
       },
       [](BufFile& f) { f.Write("abc"); }, 101, "Write"},
      {"truncate error", OpenMode::kAppend, [](RecordingOps& o) { o.truncate_errno = EIO; },
       [](BufFile& f) { (void)f.Truncate(10); }, 31, "Truncate"},
      {"close error", OpenMode::kRead, [](RecordingOps& o) { o.close_errno = EIO; },
       [](BufFile& f) { (void)f.Close(); }, 31, "Close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = MakeFile(content, "full.bin");
    auto f = OpenOk(path, c.mode, 64);
    ASSERT_NE(f, nullptr);
    RecordingOps ops;
    c.arrange(ops);
    c.act(*f);
    const Status& s = f->Close();
    EXPECT_FALSE(f->ok());
    EXPECT_EQ(s.kind(), Failure::kRunError);
    EXPECT_EQ(s.code(), c.code);
    EXPECT_EQ(s.place(), std::string(c.operation) + " of file " + path);
  }
}

// A disk that fills in the middle of a block keeps the bytes it took and nothing after them.
TEST(BufFileTest, AFullDiskKeepsOnlyTheBytesItTook) {
  std::string path = TempDir() + "/full.bin";
  std::string content = Pattern(300);
  auto f = OpenOk(path, OpenMode::kCreate, 64);
  ASSERT_NE(f, nullptr);
  RecordingOps ops;
  ops.write_limit = 40;
  f->Write(content);
  EXPECT_EQ(f->status().code(), 101);
  const size_t writes = ops.writes.size();
  ops.write_limit = -1;  // room again: nothing more may come out
  f->Write("later");
  EXPECT_EQ(f->Close().code(), 101);
  EXPECT_EQ(ops.writes.size(), writes);
  EXPECT_EQ(ReadWholeFile(path), content.substr(0, 40));
}

// The first failure is the status for good: later failures do not replace it, reads deliver
// nothing (whatever the window still holds), writes are dropped, and Close reports it.
TEST(BufFileTest, TheFirstFailureSticks) {
  const std::string content = Pattern(100);
  struct Case {
    const char* what;
    OpenMode mode;
    void (*fail)(BufFile&, RecordingOps&);
    int code;
    const char* operation;
  } cases[] = {
      {"read error before any load", OpenMode::kRead,
       [](BufFile& f, RecordingOps& o) {
         o.read_errno = EIO;
         f.GetByte();
       },
       31, "Read"},
      {"seek before the start with a loaded window", OpenMode::kRead,
       [](BufFile& f, RecordingOps&) {
         f.GetByte();
         f.Seek(-1);
       },
       87, "Seek"},
      {"write to a file opened for reading", OpenMode::kRead,
       [](BufFile& f, RecordingOps&) {
         f.GetByte();
         f.Write("x");
       },
       5, "Write"},
      {"refused truncate with a loaded window", OpenMode::kAppend,
       [](BufFile& f, RecordingOps& o) {
         f.Seek(0);
         o.truncate_errno = EIO;
         (void)f.Truncate(50);
       },
       31, "Truncate"},
      {"refused flush with a loaded window", OpenMode::kAppend,
       [](BufFile& f, RecordingOps& o) {
         f.Seek(0);
         f.Write("XYZ");
         o.write_errno = EIO;
         (void)f.Flush();
       },
       31, "Write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = MakeFile(content);
    auto f = OpenOk(path, c.mode, 64);
    ASSERT_NE(f, nullptr);
    RecordingOps ops;
    c.fail(*f, ops);
    ASSERT_FALSE(f->ok());
    const std::string place = std::string(c.operation) + " of file " + path;
    EXPECT_EQ(f->status().code(), c.code);
    EXPECT_EQ(f->status().place(), place);
    ops.Heal();
    const int reads = ops.reads;
    const size_t writes = ops.writes.size();

    f->Seek(1000000000000);  // would be a failure of its own
    f->Seek(-5);
    EXPECT_EQ(f->GetByte(), -1);
    char area[10] = {'#'};
    EXPECT_EQ(f->Read(area, 10), 0);
    EXPECT_EQ(area[0], '#');
    const uint8_t* p = nullptr;
    EXPECT_EQ(f->PeekBytes(&p), 0);
    f->Write("dropped");
    EXPECT_EQ(f->Flush().place(), place);
    const Status& s = f->Close();
    EXPECT_EQ(s.code(), c.code);
    EXPECT_EQ(s.place(), place);
    EXPECT_EQ(ops.reads, reads);
    EXPECT_EQ(ops.writes.size(), writes);
    EXPECT_EQ(ReadWholeFile(path), content);
  }
}

// Operations a file of its kind cannot do fail with the code and place of the operation.
TEST(BufFileTest, MisuseIsAStatus) {
  std::string path = MakeFile(Pattern(100));
  std::string fifo = TempDir() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  enum Source { kReadFile, kShared, kPipe, kFifo };
  struct Case {
    const char* what;
    Source source;
    void (*use)(BufFile&);
    int code;
    const char* operation;
  } cases[] = {
      {"seek before the start", kReadFile, [](BufFile& f) { f.Seek(-1); }, 87, "Seek"},
      {"seek past the largest read position", kReadFile,
       [](BufFile& f) { f.Seek(BufFile::kMaxReadSize + 1); }, 87, "Seek"},
      {"write to a file opened for reading", kReadFile, [](BufFile& f) { f.Write("x"); }, 5,
       "Write"},
      {"write to a shared reader", kShared, [](BufFile& f) { f.Write("x"); }, 5, "Write"},
      {"read from a written descriptor", kPipe, [](BufFile& f) { f.GetByte(); }, 5, "Read"},
      {"seek in a pipe", kPipe, [](BufFile& f) { f.Seek(5); }, 87, "Seek"},
      {"seek back in a FIFO", kFifo,
       [](BufFile& f) {
         f.Write("abc");
         f.Seek(0);
       },
       87, "Seek"},
      {"truncate a FIFO", kFifo, [](BufFile& f) { (void)f.Truncate(0); }, 87, "Truncate"},
      {"read from a FIFO", kFifo, [](BufFile& f) { f.GetByte(); }, 5, "Read"},
  };
  int fifo_reader = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<BufFile> owner, f;
    std::string name;
    switch (c.source) {
      case kReadFile:
        f = OpenOk(path, OpenMode::kRead, 16);
        name = path;
        break;
      case kShared:
        owner = OpenOk(path, OpenMode::kAppend, 16);
        ASSERT_NE(owner, nullptr);
        f = BufFile::ShareOf(*owner, 16);
        name = path;
        break;
      case kPipe:
        f = BufFile::OverDescriptor(fds[1], "<pipe>", 16);
        name = "<pipe>";
        break;
      case kFifo:
        // Opened for writing alone, a FIFO waits for a reader: there is one.
        if (fifo_reader < 0) fifo_reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        f = OpenOk(fifo, OpenMode::kAppend, 16);
        name = fifo;
        break;
    }
    ASSERT_NE(f, nullptr);
    c.use(*f);
    EXPECT_EQ(f->status().code(), c.code);
    EXPECT_EQ(f->status().place(), std::string(c.operation) + " of file " + name);
    if (owner) {
      EXPECT_TRUE(owner->ok());
    }
  }
  close(fds[0]);
  close(fds[1]);
  close(fifo_reader);
}

// ---- shared readers, streams, descriptors not owned ----

// A shared reader reads the owner's file at positions of its own, and the owner's reads and
// position are untouched by it; it leaves the descriptor open.
TEST(BufFileTest, ShareOfReadsAtItsOwnPositions) {
  std::string content = Pattern(50000);
  std::string path = MakeFile(content);
  auto owner = OpenOk(path, OpenMode::kRead, 1024);
  ASSERT_NE(owner, nullptr);
  owner->Seek(40000);
  std::string got(100, '#');
  ASSERT_EQ(owner->Read(&got[0], 100), 100);
  RecordingOps ops;
  {
    auto share = BufFile::ShareOf(*owner, 512);
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->Descriptor(), owner->Descriptor());
    EXPECT_EQ(share->Name(), path);
    EXPECT_EQ(share->Size(), 50000);
    EXPECT_EQ(share->Pos(), 0);
    std::string a(1000, '#'), b(300, '#');
    ASSERT_EQ(share->Read(&a[0], 1000), 1000);
    EXPECT_EQ(a, content.substr(0, 1000));
    ASSERT_EQ(owner->Read(&b[0], 300), 300);
    EXPECT_EQ(b, content.substr(40100, 300));
    share->Seek(40050);  // where the owner's window is
    ASSERT_EQ(share->Read(&b[0], 300), 300);
    EXPECT_EQ(b, content.substr(40050, 300));
    EXPECT_EQ(owner->Pos(), 40400);
    EXPECT_EQ(owner->GetByte(), static_cast<uint8_t>(content[40400]));
    EXPECT_TRUE(share->Close().ok());
  }
  EXPECT_TRUE(ops.closed.empty());
  EXPECT_NE(fcntl(owner->Descriptor(), F_GETFD), -1);
  owner->Seek(10);
  EXPECT_EQ(owner->GetByte(), static_cast<uint8_t>(content[10]));
  EXPECT_TRUE(owner->Close().ok());
  EXPECT_EQ(ops.closed.size(), 1u);
}

// The use a shared reader is made for: another thread reads the whole file while the owner
// walks it backwards.
TEST(BufFileTest, ShareOfInAnotherThread) {
  std::string content = Pattern(200000);
  auto owner = OpenOk(MakeFile(content), OpenMode::kRead, 4096);
  ASSERT_NE(owner, nullptr);
  auto share = BufFile::ShareOf(*owner, 1000);
  std::string forward;
  std::thread reader([&] {
    for (int b = share->GetByte(); b >= 0; b = share->GetByte()) forward += static_cast<char>(b);
  });
  bool backward_ok = true;
  for (int64_t at = 200000 - 16; at >= 0 && backward_ok; at -= 16) {
    owner->Seek(at);
    char rec[16];
    backward_ok = owner->Read(rec, 16) == 16 && std::memcmp(rec, content.data() + at, 16) == 0;
  }
  reader.join();
  EXPECT_TRUE(backward_ok);
  EXPECT_EQ(forward, content);
  EXPECT_TRUE(share->ok());
  EXPECT_TRUE(owner->ok());
}

// A FIFO is written as a stream, in order and with write(2) alone, also when a write is longer
// than the buffer; a reader thread takes the bytes.
TEST(BufFileTest, AFifoIsWrittenAsAStream) {
  std::string fifo = TempDir() + "/out.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] {
    int fd = open(fifo.c_str(), O_RDONLY);  // waits for the writer
    if (fd < 0) return;
    got = DrainFd(fd);
    close(fd);
  });
  std::string content = Pattern(150000);  // more than a pipe holds
  RecordingOps ops;
  {
    auto f = OpenOk(fifo, OpenMode::kCreate, 4096);
    if (f == nullptr) {
      int fd = open(fifo.c_str(), O_WRONLY);  // lets the reader end
      close(fd);
      reader.join();
      FAIL();
    }
    EXPECT_TRUE(f->IsStream());
    f->Write(content.data(), 10);
    f->Seek(10);  // where it is: no move
    f->Write(content.data() + 10, 100000 - 10);
    f->SeekEnd();
    f->Write(content.substr(100000));
    EXPECT_EQ(f->Pos(), 150000);
    EXPECT_TRUE(f->Close().ok());
  }
  reader.join();
  EXPECT_EQ(got.size(), content.size());
  EXPECT_TRUE(got == content);
  EXPECT_TRUE(ops.writes.empty()) << "pwrite on a FIFO";
  EXPECT_FALSE(ops.stream_writes.empty());
}

// A FIFO is opened for writing alone: the program is never a reader of its own result, so a
// reader that goes away ends the writing with a failure (EPIPE; SIGPIPE is ignored here)
// instead of the writer filling the pipe and waiting for ever.
TEST(BufFileTest, AFifoIsOpenedForWritingOnly) {
  std::string fifo = TempDir() + "/only.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  for (OpenMode mode : {OpenMode::kCreate, OpenMode::kAppend}) {
    auto f = OpenOk(fifo, mode, 16);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->IsStream());
    EXPECT_EQ(fcntl(f->Descriptor(), F_GETFL) & O_ACCMODE, O_WRONLY);
  }
  auto f = OpenOk(fifo, OpenMode::kAppend, 16);
  ASSERT_NE(f, nullptr);
  f->Write("first");
  EXPECT_TRUE(f->Flush().ok());
  EXPECT_EQ(DrainFd(reader), "first");
  close(reader);
  void (*previous)(int) = signal(SIGPIPE, SIG_IGN);
  f->Write("second");
  Status flushed = f->Flush();
  signal(SIGPIPE, previous);
  EXPECT_EQ(flushed.code(), 31);
  EXPECT_EQ(flushed.place(), "Write of file " + fifo);
}

// Files written grow past 2 GiB and past 4 GiB: every position is 64-bit (a sparse file).
TEST(BufFileTest, WritesPastTwoAndFourGigabytes) {
  const int64_t kThreeGiB = int64_t{3} << 30, kFiveGiB = int64_t{5} << 30;
  std::string path = MakeFile("", "big.out");
  ASSERT_EQ(truncate(path.c_str(), kThreeGiB), 0);
  {
    auto f = OpenOk(path, OpenMode::kAppend, 16);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Size(), kThreeGiB);
    EXPECT_EQ(f->Pos(), kThreeGiB);
    f->Write(Pattern(40));  // more than the window: a flush in the middle
    f->Seek(kFiveGiB);
    f->Write("end");
    EXPECT_EQ(f->Pos(), kFiveGiB + 3);
    EXPECT_TRUE(f->Close().ok());
  }
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, kFiveGiB + 3);
  int fd = open(path.c_str(), O_RDONLY);
  char got[40];
  ASSERT_EQ(pread(fd, got, 40, kThreeGiB), 40);
  EXPECT_EQ(std::string(got, 40), Pattern(40));
  ASSERT_EQ(pread(fd, got, 3, kFiveGiB), 3);
  EXPECT_EQ(std::string(got, 3), "end");
  close(fd);
}

// Over a pipe's write end: the bytes arrive in order through write(2), and the descriptor
// stays open for its owner.
TEST(BufFileTest, OverDescriptorWritesAPipeItDoesNotOwn) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string content = Pattern(5000);
  std::string got;
  std::thread reader([&] { got = DrainFd(fds[0]); });
  RecordingOps ops;
  {
    auto f = BufFile::OverDescriptor(fds[1], "<stdout>", 64);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->IsStream());
    EXPECT_EQ(f->Name(), "<stdout>");
    f->Write(content.substr(0, 10));
    f->Write(content.substr(10, 4000));  // longer than the buffer
    EXPECT_TRUE(f->Flush().ok());
    f->Write(content.substr(4010));
    EXPECT_TRUE(f->Close().ok());
  }
  EXPECT_TRUE(ops.closed.empty());
  EXPECT_NE(fcntl(fds[1], F_GETFD), -1);
  close(fds[1]);
  reader.join();
  close(fds[0]);
  EXPECT_TRUE(got == content);
  EXPECT_TRUE(ops.writes.empty()) << "pwrite on a pipe";
}

// Over a regular file that standard output was redirected to (">"): the bytes follow what
// is in the file, and whoever writes to the descriptor next (the shell's next command, a
// console line) writes after them, not over them.
TEST(BufFileTest, OverDescriptorOnARedirectedFileLeavesTheOffsetPastItsBytes) {
  std::string path = TempDir() + "/redirected.txt";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "head ", 5), 5);
  {
    auto f = BufFile::OverDescriptor(fd, "<stdout>", 16);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->IsStream());  // written with write(2), which moves the shared offset
    f->Write("from the file layer");
    EXPECT_TRUE(f->Close().ok());
  }
  EXPECT_NE(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 24);
  ASSERT_EQ(write(fd, " tail", 5), 5);
  close(fd);
  EXPECT_EQ(ReadWholeFile(path), "head from the file layer tail");
}

}  // namespace
