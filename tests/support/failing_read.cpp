// Reads that fail at an offset of chosen files.
#include "support/failing_read.h"

#include <sys/stat.h>

#include <cerrno>

// Remembers the inode of each listed file, then installs itself as the file layer; reads are
// matched by the descriptor's inode, so the files must exist beforehand.
FailingRead::FailingRead(const std::vector<std::pair<std::string, uint32_t>>& files) {
  for (const auto& [path, offset] : files) {
    struct stat st {};
    stat(path.c_str(), &st);
    fail_.emplace_back(st.st_ino, offset);
  }
  SetFileOps(this);
}

ssize_t FailingRead::ReadAt(int fd, void* buf, size_t n, int64_t offset) {
  struct stat st {};
  if (fstat(fd, &st) == 0) {
    for (const auto& [inode, at] : fail_) {
      // With at = 100, a 10-byte read from 91 fails; one from 90 stops just short.
      if (st.st_ino == inode && offset <= at && at < offset + static_cast<int64_t>(n)) {
        errno = EIO;
        return -1;
      }
    }
  }
  return FileOps::ReadAt(fd, buf, n, offset);
}
