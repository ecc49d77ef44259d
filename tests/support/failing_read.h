// A file layer for tests in which every read of certain files that would take the byte at a
// given offset fails with EIO: a base whose text cannot be read in the middle of a scan.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lib/file_ops.h"

class FailingRead : public FileOps {
 public:
  // Each (path, offset): the file, by its inode, and the offset whose reads fail. Put in as
  // the file layer at once; it stays in for the rest of the process.
  explicit FailingRead(const std::vector<std::pair<std::string, uint32_t>>& files);
  ssize_t ReadAt(int fd, void* buf, size_t n, int64_t offset) override;

 private:
  std::vector<std::pair<ino_t, int64_t>> fail_;
};
