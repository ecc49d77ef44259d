// BufFile: the window over the file, its loads and flushes, and the file operations.
#include "lib/buf_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "lib/file_names.h"
#include "lib/file_ops.h"

// Result files grow past 2 GiB: every position handed to the platform is 64-bit.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

namespace {
constexpr int64_t kMaxWritePos = std::numeric_limits<int64_t>::max() / 2;

bool IsStreamMode(mode_t mode) {
  return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISSOCK(mode);
}
}  // namespace

Status BufFile::Open(const std::string& name, OpenMode mode, int32_t buf_size,
                     std::unique_ptr<BufFile>* out) {
  out->reset();
  if (buf_size < 1) return Status::RunError(kDosInvalidParameter, name);
  std::unique_ptr<BufFile> f(new BufFile);
  // No memory for the buffer is std::bad_alloc, as every failed allocation of the program.
  f->buffer_.reset(new uint8_t[buf_size]);
  f->buf_size_ = f->capacity_ = buf_size;
  f->name_ = name;
  f->readable_ = true;
  f->writable_ = mode != OpenMode::kRead;
  f->max_pos_ = mode == OpenMode::kRead ? kMaxReadSize : kMaxWritePos;
  f->need_refill_ = mode == OpenMode::kRead;

  // A FIFO or a device must not hang the open: it is found out by fstat below and read, if
  // at all, as a stream. (Regular files ignore O_NONBLOCK.)
  int flags = O_RDONLY | O_NONBLOCK;
  if (mode == OpenMode::kCreate) flags = O_RDWR | O_CREAT | O_TRUNC;
  if (mode == OpenMode::kAppend) flags = O_RDWR | O_CREAT;
  // A stream is written only. Opened for writing alone, a FIFO waits for its reader, and a
  // reader that goes away ends the writing (EPIPE) instead of leaving it to fill the pipe.
  if (mode != OpenMode::kRead && NamesStream(name)) {
    flags = O_WRONLY;
    f->readable_ = false;
  }
  int code = kDosOk, sys_error = 0;
  struct stat st;
  f->fd_ = OpenByName(name, flags, &code, &sys_error, &st);
  if (f->fd_ < 0) {
    if (sys_error == 0) return Status::RunError(code, name);  // the open's fstat failed
    return Status(Failure::kRunError, code, name, sys_error);
  }
  if (mode == OpenMode::kRead && S_ISREG(st.st_mode) && st.st_size > kMaxReadSize) {
    // Offsets into the base files are unsigned 32-bit.
    CurrentFileOps().Close(f->fd_);
    f->fd_ = -1;
    return Status(Failure::kTooLarge, kDosGeneralFailure, name);
  }
  f->stream_ = IsStreamMode(st.st_mode);
  f->identity_ = {st.st_dev, st.st_ino};
  if (!f->stream_) {
    f->size_ = st.st_size;
    if (mode == OpenMode::kAppend) f->pos_ = f->buf_start_ = f->size_;
  }
  *out = std::move(f);
  return Status::Ok();
}

std::unique_ptr<BufFile> BufFile::ShareOf(const BufFile& other, int32_t buf_size,
                                          std::unique_ptr<BufFile> reuse) {
  std::unique_ptr<BufFile> f(new BufFile);
  f->buf_size_ = f->capacity_ = std::max(buf_size, 1);
  if (reuse && !reuse->owns_fd_ && reuse->buffer_ && reuse->capacity_ >= f->buf_size_) {
    f->buffer_ = std::move(reuse->buffer_);
    f->capacity_ = reuse->capacity_;
  } else {
    f->buffer_.reset(new uint8_t[f->buf_size_]);
  }
  f->name_ = other.name_;
  f->readable_ = true;
  f->max_pos_ = other.max_pos_;
  f->need_refill_ = true;
  if (other.max_window_ > 0) {
    f->min_window_ = f->buf_size_;
    f->max_window_ = std::max(other.max_window_, f->buf_size_);
  }
  f->fd_ = other.fd_;
  f->identity_ = other.identity_;
  f->owns_fd_ = false;
  f->size_ = other.size_;
  f->stream_ = other.stream_;
  return f;
}

std::unique_ptr<BufFile> BufFile::OverDescriptor(int fd, const std::string& name,
                                                 int32_t buf_size) {
  std::unique_ptr<BufFile> f(new BufFile);
  f->buffer_.reset(new uint8_t[std::max(buf_size, 1)]);
  f->buf_size_ = f->capacity_ = std::max(buf_size, 1);
  f->name_ = name;
  f->writable_ = true;
  f->max_pos_ = kMaxWritePos;
  f->fd_ = fd;
  f->owns_fd_ = false;
  // Written in order with write(2) whatever it is: the descriptor's offset is shared with
  // whoever writes to it next (the shell, the console), so it must move with the bytes.
  f->stream_ = true;
  return f;
}

BufFile::~BufFile() {
  Close();
}

const Status& BufFile::Close() {
  if (fd_ < 0) return status_;
  Flush();
  buffer_.reset();
  valid_ = buf_pos_ = 0;
  const int fd = fd_;
  fd_ = -1;
  // The descriptor is gone after close(2) even when it reports an error: never retry.
  if (owns_fd_ && CurrentFileOps().Close(fd) != 0 && errno != EINTR) FailErrno("Close");
  return status_;
}

Status BufFile::TakeFailure() {
  Status failure = status_;
  status_ = Status::Ok();
  dirty_lo_ = dirty_hi_ = 0;
  valid_ = buf_pos_ = 0;
  buf_start_ = pos_;
  need_refill_ = readable_ && !stream_;
  return failure;
}

void BufFile::Fail(int code, const char* operation) {
  if (!status_.ok()) return;  // the first failure is the one to report
  status_ = Status::RunError(code, std::string(operation) + " of file " + name_);
  // Nothing of the window is served any more: the inline paths fall through to the checks.
  valid_ = buf_pos_ = 0;
  buf_start_ = pos_;
  dirty_lo_ = dirty_hi_ = 0;
}

void BufFile::FailErrno(const char* operation) {
  Fail(DosErrorCode(errno), operation);
}

bool BufFile::WriteOut(const uint8_t* from, size_t left, int64_t offset) {
  while (left > 0) {
    ssize_t n = stream_ ? CurrentFileOps().Write(fd_, from, left)
                        : CurrentFileOps().WriteAt(fd_, from, left, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full disk is the DOS short write: fewer bytes written than asked.
      if (errno != ENOSPC && errno != EDQUOT && errno != EFBIG) {
        FailErrno("Write");
        return false;
      }
      n = 0;
    }
    if (n == 0) {
      Fail(kDiskWriteError, "Write");
      return false;
    }
    from += n;
    offset += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

const Status& BufFile::Flush() {
  if (dirty_hi_ <= dirty_lo_) return status_;
  const int32_t lo = dirty_lo_, hi = dirty_hi_;
  dirty_lo_ = dirty_hi_ = 0;
  if (Usable()) WriteOut(buffer_.get() + lo, static_cast<size_t>(hi - lo), buf_start_ + lo);
  return status_;
}

void BufFile::Refill() {
  used_to_ = std::max(used_to_, pos_);
  LoadWindow(pos_);
}

void BufFile::ReadSequentially(int32_t max_window) {
  if (fd_ < 0 || !readable_ || writable_ || stream_) return;
  min_window_ = buf_size_;
  if (size_ <= buf_size_) return;  // read in one window anyway
  max_window_ = std::max(max_window, buf_size_);
  // Only advice (the system's read-ahead grows): a system that ignores it reads all the same.
  // A file that the largest window holds gains nothing by it.
  if (size_ > max_window_) CurrentFileOps().Advise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

// A window that was read to its end and is followed on streams on: it doubles, so that a
// long run costs few reads. One left early for a place elsewhere (the workers of a scan each
// take a stretch of messages) halves, so that no reader copies much that others read.
void BufFile::SizeWindow(int64_t start, int32_t at_least) {
  if (start >= size_) return;  // at the end: nothing to read
  int32_t size = buf_size_;
  const int64_t old_end = buf_start_ + valid_;
  if (valid_ == buf_size_ && buf_start_ < start && start <= old_end) {
    size = static_cast<int32_t>(std::min<int64_t>(max_window_, int64_t{size} * 2));
  } else if (used_to_ - buf_start_ < buf_size_ / 2) {
    size = std::max(min_window_, size / 2);
  }
  // The bytes the load is for (from start on to the position and past it) fit in any case.
  size = std::max<int32_t>(size, std::max<int64_t>(at_least, pos_ - start + 1));
  if (size == buf_size_) return;
  if (size > capacity_) {
    // Room for the largest window at once: a reader that grows and shrinks again and again
    // (a worker going from area to area) must not allocate each time.
    const int32_t room = std::max(size, max_window_);
    uint8_t* bigger = new (std::nothrow) uint8_t[room];
    if (bigger == nullptr) return;  // the window it has still serves
    buffer_.reset(bigger);
    capacity_ = room;
  }
  buf_size_ = size;
  valid_ = 0;
}

const uint8_t* BufFile::ReadInPlaceSlow(int64_t at, int32_t n) {
  if (!Usable() || at < 0 || n < 0 || n > std::max(buf_size_, max_window_) || at + n > max_pos_) {
    return nullptr;
  }
  used_to_ = std::max(used_to_, pos_);
  int64_t start = at;
  // A move back loads the window so that it ends a little past the bytes, as Seek does.
  if (at < buf_start_ && !writable_ && n <= buf_size_ / 2) {
    start = std::max<int64_t>(0, std::min(at, at + n + buf_size_ / 4 - buf_size_));
  }
  pos_ = at;
  LoadWindow(start, static_cast<int32_t>(at + n - start));
  if (buf_pos_ + n > valid_) return nullptr;
  const uint8_t* bytes = buffer_.get() + buf_pos_;
  buf_pos_ += n;
  pos_ += n;
  return bytes;
}

// Loads the window starting at file offset start (start <= pos_), at_least bytes large.
void BufFile::LoadWindow(int64_t start, int32_t at_least) {
  Flush();
  if (max_window_ > 0 && dirty_hi_ <= dirty_lo_) SizeWindow(start, at_least);
  buf_start_ = start;
  buf_pos_ = static_cast<int32_t>(pos_ - buf_start_);
  valid_ = 0;
  need_refill_ = false;
  load_behind_ = false;
  if (!Usable()) return;
  if (!readable_ || stream_) {
    Fail(kDosAccessDenied, "Read");
    return;
  }
  int64_t want = std::min<int64_t>(buf_size_, max_pos_ - start);
  // A window of a file read sequentially is larger than what the read needs: a failure in
  // the rest of it is the file's only once a read needs those bytes.
  const int64_t need = max_window_ > 0
                           ? std::min<int64_t>(want, std::max<int64_t>(at_least, pos_ - start + 1))
                           : want;
  while (valid_ < want) {
    // A file only read ends where its size was taken at the open: a read past it would
    // deliver nothing (and cost a tiny base file one more read per window).
    if (!writable_ && start + valid_ >= size_) break;
    ssize_t n = CurrentFileOps().ReadAt(fd_, buffer_.get() + valid_,
                                        static_cast<size_t>(want - valid_), start + valid_);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (valid_ >= need) break;
      if (want > need) {  // a read of only what is needed may not reach the failing bytes
        want = need;
        continue;
      }
      valid_ = 0;
      FailErrno("Read");
      return;
    }
    if (n == 0) break;  // end of the file
    valid_ += static_cast<int32_t>(n);
  }
  used_to_ = pos_;
}

int32_t BufFile::Read(void* area, int32_t n) {
  uint8_t* to = static_cast<uint8_t*>(area);
  int32_t delivered = 0;
  while (n > 0 && Usable()) {
    if (buf_pos_ >= valid_) {
      Refill();
      if (valid_ <= buf_pos_) break;
    }
    const int32_t k = std::min(n, valid_ - buf_pos_);
    std::memmove(to + delivered, buffer_.get() + buf_pos_, static_cast<size_t>(k));
    buf_pos_ += k;
    pos_ += k;
    delivered += k;
    n -= k;
  }
  return delivered;
}

int BufFile::GetByteSlow() {
  uint8_t b;
  return Read(&b, 1) == 1 ? b : -1;
}

int32_t BufFile::PeekBytesSlow(const uint8_t** data) {
  if (!Usable()) return 0;
  Refill();
  *data = buffer_.get() + buf_pos_;
  return std::max(0, valid_ - buf_pos_);
}

void BufFile::Write(const void* data, int64_t n) {
  if (n <= 0 || !Usable()) return;
  if (!writable_) {
    Fail(kDosAccessDenied, "Write");
    return;
  }
  if (pos_ + n > max_pos_) {
    Fail(kDiskWriteError, "Write");
    return;
  }
  const uint8_t* area = static_cast<const uint8_t*>(data);
  while (n > 0) {
    // Bytes go into the window only where they continue its current bytes; past a gap of
    // bytes never loaded, or in a full window, a new window starts at the position.
    if (buf_pos_ > valid_ || buf_pos_ == buf_size_) {
      Flush();
      buf_start_ = pos_;
      buf_pos_ = 0;
      valid_ = 0;
    }
    const int32_t k = static_cast<int32_t>(std::min<int64_t>(n, buf_size_ - buf_pos_));
    std::memmove(buffer_.get() + buf_pos_, area, static_cast<size_t>(k));
    if (dirty_hi_ <= dirty_lo_) {
      dirty_lo_ = buf_pos_;
      dirty_hi_ = buf_pos_ + k;
    } else {
      dirty_lo_ = std::min(dirty_lo_, buf_pos_);
      dirty_hi_ = std::max(dirty_hi_, buf_pos_ + k);
    }
    buf_pos_ += k;
    pos_ += k;
    valid_ = std::max(valid_, buf_pos_);
    area += k;
    n -= k;
  }
  size_ = std::max(size_, pos_);
  need_refill_ = false;
}

void BufFile::Seek(int64_t target) {
  if (!Usable()) return;
  if (target < 0 || target > max_pos_ || (stream_ && target != pos_)) {
    Fail(kDosInvalidParameter, "Seek");
    return;
  }
  if (buf_start_ <= target && target <= buf_start_ + buf_size_) {
    buf_pos_ = static_cast<int32_t>(target - buf_start_);
    pos_ = target;
  } else {
    Flush();
    used_to_ = std::max(used_to_, pos_);
    load_behind_ = target < buf_start_ && !writable_;
    buf_start_ = target;
    buf_pos_ = 0;
    valid_ = 0;
    need_refill_ = true;
    pos_ = target;
  }
  if (!need_refill_ || !readable_ || stream_) return;
  if (load_behind_) {
    // A quarter of the window stays ahead of the target for what is read after the move.
    LoadWindow(std::max<int64_t>(0, pos_ + buf_size_ / 4 - buf_size_));
  } else {
    Refill();
  }
}

const Status& BufFile::Truncate(int64_t size) {
  Flush();
  if (!Usable()) return status_;
  if (stream_) {
    Fail(kDosInvalidParameter, "Truncate");
    return status_;
  }
  int rc;
  do {
    rc = CurrentFileOps().Truncate(fd_, size);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    FailErrno("Truncate");
    return status_;
  }
  size_ = size;
  // Nothing of the window past the new end is the file's any more.
  if (buf_start_ + valid_ > size)
    valid_ = static_cast<int32_t>(std::max<int64_t>(0, size - buf_start_));
  if (pos_ > size) Seek(size);
  return status_;
}

const Status& BufFile::Reload() {
  Flush();
  if (!Usable() || stream_) return status_;
  struct stat st;
  if (CurrentFileOps().Stat(fd_, &st) != 0) {
    FailErrno("Read");
    return status_;
  }
  size_ = st.st_size;
  pos_ = std::min(pos_, size_);
  buf_start_ = pos_;
  buf_pos_ = valid_ = 0;
  need_refill_ = readable_;
  return status_;
}

time_t BufFile::ModTime() {
  struct stat st;
  if (fd_ < 0 || CurrentFileOps().Stat(fd_, &st) != 0) return 0;
  return st.st_mtime;
}
