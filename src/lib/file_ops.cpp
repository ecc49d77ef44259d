// The plain POSIX file calls and the switch that lets tests replace them.
#include "lib/file_ops.h"

#include <fcntl.h>
#include <unistd.h>

// Passes each file operation straight to its POSIX call through a virtual method that a subclass
// can override. CurrentFileOps returns the object g_ops points at, and SetFileOps switches that
// pointer without taking ownership, so a replacement must outlive its use.
int FileOps::Open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

ssize_t FileOps::ReadAt(int fd, void* buf, size_t n, int64_t offset) {
  return ::pread(fd, buf, n, static_cast<off_t>(offset));
}

ssize_t FileOps::WriteAt(int fd, const void* buf, size_t n, int64_t offset) {
  return ::pwrite(fd, buf, n, static_cast<off_t>(offset));
}

ssize_t FileOps::Write(int fd, const void* buf, size_t n) {
  return ::write(fd, buf, n);
}

int FileOps::Stat(int fd, struct stat* st) {
  return ::fstat(fd, st);
}

int FileOps::Truncate(int fd, int64_t length) {
  return ::ftruncate(fd, static_cast<off_t>(length));
}

int FileOps::Sync(int fd) {
  return ::fsync(fd);
}

int FileOps::Advise(int fd, int64_t offset, int64_t length, int advice) {
  return ::posix_fadvise(fd, static_cast<off_t>(offset), static_cast<off_t>(length), advice);
}

int FileOps::Close(int fd) {
  return ::close(fd);
}

namespace {
FileOps g_plain_ops;
FileOps* g_ops = &g_plain_ops;
}  // namespace

FileOps& CurrentFileOps() {
  return *g_ops;
}

FileOps* SetFileOps(FileOps* ops) {
  // nullptr stands for the plain calls, so handing the result back to SetFileOps restores the
  // earlier state.
  FileOps* previous = g_ops == &g_plain_ops ? nullptr : g_ops;
  g_ops = ops != nullptr ? ops : &g_plain_ops;
  return previous;
}
