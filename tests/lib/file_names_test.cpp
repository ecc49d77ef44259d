// The file-name layer: OpenByName with its DOS-style codes for missing files, missing
// directories, directories and refused opens, and errno turned into those codes.
#include "lib/file_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "lib/file_ops.h"
#include "support/temp_dir.h"

namespace {

// Makes the platform open fail with given errno values, one per call, then open for real;
// records the descriptors it handed out and the ones closed.
class RefusingOps : public FileOps {
 public:
  RefusingOps() { previous_ = SetFileOps(this); }
  ~RefusingOps() override { SetFileOps(previous_); }
  RefusingOps(const RefusingOps&) = delete;
  RefusingOps& operator=(const RefusingOps&) = delete;

  int Open(const char* path, int flags, mode_t mode) override {
    ++open_calls;
    last_flags = flags;
    if (!refusals.empty()) {
      errno = refusals.front();
      refusals.erase(refusals.begin());
      return -1;
    }
    int fd = FileOps::Open(path, flags, mode);
    if (fd >= 0) opened.push_back(fd);
    return fd;
  }
  int Close(int fd) override {
    closed.push_back(fd);
    return FileOps::Close(fd);
  }

  std::vector<int> refusals;
  int open_calls = 0;
  int last_flags = 0;
  std::vector<int> opened;
  std::vector<int> closed;

 private:
  FileOps* previous_;
};

TEST(FileNamesTest, MissingFilesAndDirectories) {
  std::string dir = TempDir();
  std::string file = dir + "/file";
  ASSERT_TRUE(WriteWholeFile(file, "x"));
  std::string loop = dir + "/loop";
  ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
  struct Case {
    std::string name;
    int flags;
    int code;
  } cases[] = {
      {dir + "/missing.jdx", O_RDONLY, 2},
      {dir + "/missing.jdx", O_RDWR, 2},
      {dir + "/missing/", O_RDONLY, 2},  // the trailing slash names the same file
      {"", O_RDONLY, 2},
      {dir + "/no/such.jdx", O_RDONLY, 3},
      {dir + "/no/such.jdx", O_RDWR | O_CREAT, 3},
      {dir + "/no/deeper/such.jdx", O_RDWR | O_CREAT | O_TRUNC, 3},
      {file + "/x", O_RDONLY, 3},  // a file where a directory should be
      {file + "/x", O_RDWR | O_CREAT, 3},
      {dir + "/" + std::string(300, 'n'), O_RDWR | O_CREAT, 3},
      {loop, O_RDONLY, 3},
      {dir, O_RDONLY, 5},  // open(2) takes it, but a directory is no file
      {dir, O_RDWR, 5},
      {dir + "/", O_RDWR | O_CREAT, 5},
      {file, O_RDWR | O_CREAT | O_EXCL, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.name << "' flags " << c.flags);
    RefusingOps ops;
    int code = -1;
    EXPECT_EQ(OpenByName(c.name, c.flags, &code), -1);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(ops.closed, ops.opened);  // the directory's descriptor is given back
  }
  EXPECT_EQ(access((dir + "/missing.jdx").c_str(), F_OK), -1);
}

// A refused open is reported with the code of its errno, whatever the file is; so a file
// that the user may not read is access denied also for root.
TEST(FileNamesTest, RefusedOpens) {
  std::string path = TempDir() + "/base.jhr";
  ASSERT_TRUE(WriteWholeFile(path, "x"));
  struct Case {
    int refusal;
    int code;
  } cases[] = {
      {EACCES, 5}, {EPERM, 5},  {EROFS, 5},   {ETXTBSY, 5}, {EISDIR, 5}, {EMFILE, 4},
      {ENFILE, 4}, {ENOMEM, 8}, {ENOSPC, 39}, {EDQUOT, 39}, {EIO, 31},   {EINVAL, 87},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::strerror(c.refusal));
    RefusingOps ops;
    ops.refusals = {c.refusal};
    int code = -1, sys_error = -1;
    EXPECT_EQ(OpenByName(path, O_RDONLY, &code, &sys_error), -1);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(sys_error, c.refusal);  // the reason that the code lumps with others
    EXPECT_EQ(ops.open_calls, 1);
  }
}

// Beside its code, an open gives the errno that says why it failed: a directory, which
// open(2) itself takes for reading, is EISDIR like one opened for writing; success is 0.
TEST(FileNamesTest, TheErrnoOfAnOpen) {
  const std::string dir = TempDir();
  const std::string file = dir + "/file";
  ASSERT_TRUE(WriteWholeFile(file, "x"));
  struct Case {
    std::string name;
    int flags;
    int sys_error;
  } cases[] = {
      {file, O_RDONLY, 0},
      {dir + "/missing", O_RDONLY, ENOENT},
      {dir + "/no/such", O_RDONLY, ENOENT},
      {file + "/x", O_RDWR | O_CREAT, ENOTDIR},
      {dir, O_RDONLY, EISDIR},
      {dir, O_RDWR | O_CREAT, EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int code = -1, sys_error = -1;
    const int fd = OpenByName(c.name, c.flags, &code, &sys_error);
    EXPECT_EQ(sys_error, c.sys_error);
    EXPECT_EQ(fd >= 0, c.sys_error == 0);
    if (fd >= 0) close(fd);
  }
}

// The reason in words: the DOS texts where they say the same thing, the system's words (in
// lower case, the same in every locale) where a DOS code lumps reasons together, and the
// text of the code when no call gave an errno.
TEST(FileNamesTest, ReasonsInWords) {
  struct Case {
    int sys_error;
    int code;
    const char* text;
  } cases[] = {
      {ENOENT, 2, "file not found"},
      {ENOENT, 3, "path not found"},
      {ENOTDIR, 3, "not a directory"},
      {ENAMETOOLONG, 3, "file name too long"},
      {ELOOP, 3, "too many levels of symbolic links"},
      {EMFILE, 4, "too many open files"},
      {ENFILE, 4, "too many open files in system"},
      {EACCES, 5, "access denied"},
      {EPERM, 5, "operation not permitted"},
      {EROFS, 5, "read-only file system"},
      {EISDIR, 5, "is a directory"},
      {ETXTBSY, 5, "text file busy"},
      {ENOMEM, 8, "not enough memory"},
      {ENOSPC, 39, "no space left on device"},
      {EDQUOT, 39, "disk quota exceeded"},
      {EIO, 31, "input/output error"},
      {0, 5, "access denied"},
      {0, 39, "disk full"},
      {0, 31, "general failure"},
      {100000, 31, "system error 100000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SystemErrorText(c.sys_error, c.code), c.text) << c.sys_error << " " << c.code;
  }
}

// An open interrupted by a signal is tried again.
TEST(FileNamesTest, AnInterruptedOpenIsRetried) {
  std::string path = TempDir() + "/f";
  ASSERT_TRUE(WriteWholeFile(path, "x"));
  RefusingOps ops;
  ops.refusals = {EINTR, EINTR};
  int code = -1;
  int fd = OpenByName(path, O_RDONLY, &code);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ops.open_calls, 3);
  if (fd >= 0) close(fd);
}

// The flags decide the access; every descriptor is closed on exec, and created files get
// 0666 less the umask.
TEST(FileNamesTest, FlagsCloseOnExecAndTheUmask) {
  std::string dir = TempDir();
  struct Case {
    int flags;
    int access;
  } cases[] = {
      {O_RDONLY, O_RDONLY},
      {O_WRONLY, O_WRONLY},
      {O_RDWR, O_RDWR},
      {O_RDWR | O_CREAT | O_TRUNC, O_RDWR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    std::string path = dir + "/f" + std::to_string(c.flags);
    if (!(c.flags & O_CREAT)) {
      ASSERT_TRUE(WriteWholeFile(path, "x"));
    }
    mode_t old = umask(027);
    int code = -1;
    int fd = OpenByName(path, c.flags, &code);
    umask(old);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, c.access);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    if (c.flags & O_CREAT) {
      struct stat st;
      ASSERT_EQ(fstat(fd, &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
    close(fd);
  }
}

TEST(FileNamesTest, LongestNameOpensWhole) {
  std::string dir = TempDir();
  std::string name = dir + "/" + std::string(255 - dir.size() - 1, 'n');
  ASSERT_EQ(name.size(), 255u);
  int code = -1;
  int fd = OpenByName(name, O_RDWR | O_CREAT | O_TRUNC, &code);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(write(fd, "whole", 5), 5);
  close(fd);
  EXPECT_EQ(ReadWholeFile(name), "whole");
}

}  // namespace
