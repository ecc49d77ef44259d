// The POSIX calls under BufFile and the file-name layer, behind one small table of virtual
// operations so that tests can put in a short read, an I/O error, a full disk or a refused
// open.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

class FileOps {
 public:
  virtual ~FileOps() = default;
  // Each returns what the POSIX call returns and leaves errno set on failure.
  virtual int Open(const char* path, int flags, mode_t mode);                  // open
  virtual ssize_t ReadAt(int fd, void* buf, size_t n, int64_t offset);         // pread
  virtual ssize_t WriteAt(int fd, const void* buf, size_t n, int64_t offset);  // pwrite
  virtual ssize_t Write(int fd, const void* buf, size_t n);                    // write
  virtual int Stat(int fd, struct stat* st);                                   // fstat
  virtual int Truncate(int fd, int64_t length);                                // ftruncate
  virtual int Sync(int fd);                                                    // fsync
  // posix_fadvise: returns 0 or the error number (errno is left alone).
  virtual int Advise(int fd, int64_t offset, int64_t length, int advice);
  virtual int Close(int fd);  // close
};

// The table in use: the plain POSIX calls unless a test has put in its own.
FileOps& CurrentFileOps();
// Puts in `ops` (nullptr: the plain calls again) and returns the table it replaces.
FileOps* SetFileOps(FileOps* ops);
