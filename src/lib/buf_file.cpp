// BufFile: the window over the file, its loads and flushes, and the file operations.
#include "lib/buf_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>
#include <string>

#include "lib/file_ops.h"
#include "lib/halt.h"
#include "lib/string_helpers.h"

namespace {

constexpr int64_t kMaxOffset = std::numeric_limits<int32_t>::max();

// The access of each open mode 1..6 (0 read, 1 write, 2 read and write).
constexpr int kModeAccess[7] = {0, 2, 0, 1, 2, 1, 2};

thread_local BufFile::FailureHandler t_failure_handler = nullptr;

}  // namespace

std::unique_ptr<BufFile> BufFile::OpenFile(uint16_t mode_word, const ShortStr& name,
                                           int32_t rec_size, int32_t buf_size, int* error) {
  auto fail = [error](int code) {
    if (error != nullptr) *error = code;
    return std::unique_ptr<BufFile>();
  };
  if (error != nullptr) *error = kDosOk;
  int mode = mode_word & 0xFF;
  if (mode < 1 || mode > 6) return fail(kDosInvalidAccess);
  if (buf_size < 1 || rec_size < 1) return fail(kDosInvalidParameter);

  std::unique_ptr<BufFile> f(new BufFile);
  f->buffer_.reset(new (std::nothrow) uint8_t[buf_size]);
  if (!f->buffer_) return fail(kDosOutOfMemory);
  f->mode_ = static_cast<uint8_t>(mode);
  f->buf_size_ = buf_size;
  f->rec_size_ = rec_size;
  f->need_refill_ = mode == 2 || mode == 4;
  f->access_ = ((mode_word >> 8) + kModeAccess[mode]) & 0xFF;
  f->name_ = name;
  f->file_ = AllocFileVar(name);

  int code;
  if (mode == 1) {
    CreateTruncate(*f->file_, f->access_, 1);
    code = LastOpenError();
  } else {
    OpenExisting(*f->file_, f->access_, 1);
    code = LastOpenError();
    if ((mode == 5 || mode == 6) && code == kDosFileNotFound) {
      CreateTruncate(*f->file_, f->access_, 1);
      code = LastOpenError();
    }
  }
  if (code != kDosOk) {
    FreeFileVar(f->file_);
    return fail(code);
  }
  if (mode != 1) {
    struct stat st;
    int size_code = kDosOk;
    if (CurrentFileOps().Stat(f->file_->handle, &st) != 0) {
      size_code = DosErrorCode(errno);
    } else if (st.st_size > kMaxOffset) {
      size_code = kDosGeneralFailure;  // positions are signed 32-bit
    }
    if (size_code != kDosOk) {
      CurrentFileOps().Close(f->file_->handle);
      FreeFileVar(f->file_);
      return fail(size_code);
    }
    f->file_size_ = static_cast<int32_t>(st.st_size);
    if (mode == 5 || mode == 6) f->pos_ = f->buf_start_ = f->file_size_;
  }
  return f;
}

BufFile::~BufFile() {
  Close();
}

void BufFile::Close() {
  if (!file_) return;
  Flush();
  buffer_.reset();
  valid_ = buf_pos_ = 0;
  CloseFileVar(file_);
}

void BufFile::CheckOpen(const char* operation) const {
  if (!file_) Fail(kDosInvalidHandle, operation);
}

void BufFile::SetThreadFailureHandler(FailureHandler handler) {
  t_failure_handler = handler;
}

void BufFile::Fail(int code, const char* operation) const {
  const std::string place = std::string(operation) + " of file " + name_.str();
  if (t_failure_handler != nullptr) t_failure_handler(code, place);
  RunError(code, place);
}

void BufFile::FailErrno(const char* operation) const {
  Fail(DosErrorCode(errno), operation);
}

void BufFile::Flush() {
  if (dirty_hi_ <= dirty_lo_) return;
  const uint8_t* from = buffer_.get() + dirty_lo_;
  int64_t offset = static_cast<int64_t>(buf_start_) + dirty_lo_;
  size_t left = static_cast<size_t>(dirty_hi_ - dirty_lo_);
  dirty_lo_ = dirty_hi_ = 0;
  while (left > 0) {
    ssize_t n = CurrentFileOps().WriteAt(file_->handle, from, left, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full disk is the DOS short write: fewer bytes written than asked.
      if (errno != ENOSPC && errno != EDQUOT && errno != EFBIG) FailErrno("Write");
      n = 0;
    }
    if (n == 0) Fail(kDiskWriteError, "Write");
    from += n;
    offset += n;
    left -= static_cast<size_t>(n);
  }
}

void BufFile::Refill() {
  LoadWindow(pos_);
}

// Loads the window starting at file offset start (start <= pos_).
void BufFile::LoadWindow(int64_t start) {
  Flush();
  if (!Readable()) Fail(kDosAccessDenied, "Read");
  buf_start_ = static_cast<int32_t>(start);
  buf_pos_ = pos_ - buf_start_;
  valid_ = 0;
  need_refill_ = false;
  load_behind_ = false;
  int64_t want = std::min<int64_t>(buf_size_, kMaxOffset - start);
  while (valid_ < want) {
    ssize_t n = CurrentFileOps().ReadAt(file_->handle, buffer_.get() + valid_,
                                        static_cast<size_t>(want - valid_), start + valid_);
    if (n < 0) {
      if (errno == EINTR) continue;
      valid_ = 0;
      FailErrno("Read");
    }
    if (n == 0) break;  // end of the file
    valid_ += static_cast<int32_t>(n);
  }
}

int64_t BufFile::ReadBytes(uint8_t* area, int64_t n) {
  CheckOpen("Read");
  int64_t delivered = 0;
  while (n > 0) {
    if (buf_pos_ >= valid_) {
      Refill();
      if (valid_ == 0) break;
    }
    int32_t k = static_cast<int32_t>(std::min<int64_t>(n, valid_ - buf_pos_));
    MoveBytes(buffer_.get() + buf_pos_, area + delivered, k);
    buf_pos_ += k;
    pos_ += k;
    delivered += k;
    n -= k;
  }
  return delivered;
}

int BufFile::GetByteSlow() {
  uint8_t b;
  return ReadBytes(&b, 1) == 1 ? b : -1;
}

int32_t BufFile::PeekBytesSlow(const uint8_t** data) {
  CheckOpen("Read");
  Refill();
  *data = buffer_.get() + buf_pos_;
  return valid_ - buf_pos_;
}

void BufFile::WriteBytes(const uint8_t* area, int64_t n) {
  CheckOpen("Write");
  if (n <= 0) return;
  if (!Writable()) Fail(kDosAccessDenied, "Write");
  if (pos_ + n > kMaxOffset) Fail(kDiskWriteError, "Write");
  while (n > 0) {
    // Bytes go into the window only where they continue its current bytes; past a gap of
    // bytes never loaded, or in a full window, a new window starts at the position.
    if (buf_pos_ > valid_ || buf_pos_ == buf_size_) {
      Flush();
      buf_start_ = pos_;
      buf_pos_ = 0;
      valid_ = 0;
    }
    int32_t k = static_cast<int32_t>(std::min<int64_t>(n, buf_size_ - buf_pos_));
    MoveBytes(area, buffer_.get() + buf_pos_, k);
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
  file_size_ = std::max(file_size_, pos_);
  need_refill_ = false;
}

void BufFile::SeekBytes(int whence, int64_t offset) {
  CheckOpen("Seek");
  int64_t target;
  switch (whence) {
    case 0:
      target = offset;
      break;
    case 1:
      target = pos_ + offset;
      break;
    case 2:
      target = file_size_ + offset;
      break;
    default:
      Fail(kDosInvalidFunction, "Seek");
  }
  if (target < 0 || target > kMaxOffset) Fail(kDosInvalidParameter, "Seek");
  if (buf_start_ <= target && target <= static_cast<int64_t>(buf_start_) + buf_size_) {
    buf_pos_ = static_cast<int32_t>(target - buf_start_);
  } else {
    Flush();
    load_behind_ = target < buf_start_ && !Writable();
    buf_start_ = static_cast<int32_t>(target);
    buf_pos_ = 0;
    valid_ = 0;
    need_refill_ = true;
  }
  pos_ = static_cast<int32_t>(target);
}

int32_t BufFile::ReadRecs(void* area, int32_t n) {
  if (n <= 0) return 0;
  int64_t bytes = ReadBytes(static_cast<uint8_t*>(area), static_cast<int64_t>(n) * rec_size_);
  return static_cast<int32_t>(bytes / rec_size_);
}

void BufFile::WriteRecs(const void* area, int32_t n) {
  if (n <= 0) return;
  WriteBytes(static_cast<const uint8_t*>(area), static_cast<int64_t>(n) * rec_size_);
}

void BufFile::WriteStr(const ShortStr& s) {
  WriteBytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

void BufFile::SeekRec(int whence, int32_t r) {
  SeekBytes(whence, static_cast<int64_t>(r) * rec_size_);
  if (!need_refill_ || !Readable()) return;
  if (load_behind_) {
    // A quarter of the window stays ahead of the target for what is read after the move.
    LoadWindow(std::max<int64_t>(0, static_cast<int64_t>(pos_) + buf_size_ / 4 - buf_size_));
  } else {
    Refill();
  }
}

bool BufFile::AtEnd() {
  CheckOpen("Size");
  if (pos_ > file_size_) {
    struct stat st;
    if (CurrentFileOps().Stat(file_->handle, &st) != 0) FailErrno("Size");
    // Bytes still in the window may reach further than the file on disk.
    int64_t size = std::min<int64_t>(st.st_size, kMaxOffset);
    file_size_ = std::max(file_size_, static_cast<int32_t>(size));
  }
  return pos_ >= file_size_;
}

void BufFile::Truncate() {
  CheckOpen("Truncate");
  Flush();
  int rc;
  do {
    rc = CurrentFileOps().Truncate(file_->handle, pos_);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) FailErrno("Truncate");
  file_size_ = pos_;
  valid_ = std::min(valid_, buf_pos_);
}

DateTimeRec BufFile::GetFileTime() {
  CheckOpen("FileTime");
  struct stat st;
  if (CurrentFileOps().Stat(file_->handle, &st) != 0) FailErrno("FileTime");
  return LocalDateTime(st.st_mtime);
}

void BufFile::Erase() {
  CheckOpen("Erase");
  dirty_lo_ = dirty_hi_ = 0;  // the file goes; its unwritten bytes with it
  buffer_.reset();
  valid_ = buf_pos_ = 0;
  CurrentFileOps().Close(file_->handle);  // a late write error no longer matters
  file_->handle = -1;
  file_->open = false;
  if (CurrentFileOps().Unlink(file_->name.c_str()) != 0) {
    int err = errno;
    FreeFileVar(file_);
    errno = err;
    FailErrno("Erase");
  }
  FreeFileVar(file_);
}
