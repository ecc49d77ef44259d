// BufFile: the buffered file through which every binary file is read and written. One heap
// buffer is a single window over the file for reading and writing alike; moves and reads
// inside the window cost no file access.
//
// The window knows which of its bytes are current (loaded from the file or written since) and
// which of them are not yet written, so a flush writes exactly the changed bytes and a read
// never delivers bytes that are not the file's.
//
// A failure of a file access after the open is kept as the file's status (the first one
// counts: a DOS-style code and "<operation> of file <name>"); from then on reads deliver
// nothing and writes are dropped, so a caller checks status() where a failure matters. A
// block write that cannot write every byte (full disk) is code 101.
//
// A file that is not a regular one (a pipe, a FIFO, a terminal) is a stream: it is written in
// order with write(2), and seeking and truncating have no meaning for it.
//
// A file read from start to end (the base files of a scan) can be read sequentially: its
// window then grows while the reads stream on and shrinks again while they jump, and the
// system is told to read ahead far (its own read-ahead serves a cold cache best: asking it
// for the pages ahead explicitly costs the reading thread more than it gains).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "lib/status.h"

// Which file a name or a descriptor is (device and inode).
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileIdentity& o) const { return dev == o.dev && ino == o.ino; }
  bool operator<(const FileIdentity& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

enum class OpenMode : unsigned char {
  kRead,    // an existing file, read only
  kCreate,  // created or emptied, read and write
  kAppend,  // opened or created, read and write, positioned at the end
};

class BufFile {
 public:
  // Largest size of a file opened kRead (and of every position in it): the JAM offsets are
  // unsigned 32-bit numbers, so a base file of 4 GiB or more cannot be addressed.
  static constexpr int64_t kMaxReadSize = 0xFFFFFFFF;

  // Opens name. On failure *out stays empty and the status has the DOS-style code (2 file
  // not found, 3 path not found, 4 too many open files, 5 access denied or a directory, ...),
  // the errno of the open and the name as its place (no memory for the buffer throws
  // std::bad_alloc); a file of kRead of more than kMaxReadSize bytes (4 GiB or more) is
  // Failure::kTooLarge with code 31. An existing FIFO, device or socket opened for writing is
  // opened write-only (a FIFO waits for its reader there) and written as a stream; kCreate and
  // kAppend are the same for it.
  static Status Open(const std::string& name, OpenMode mode, int32_t buf_size,
                     std::unique_ptr<BufFile>* out);
  // A reader of its own over the descriptor of other (read only; the descriptor stays
  // other's, which must outlive it): for another thread, which reads with pread at
  // positions of its own. It reads sequentially when other does, with a window of its own.
  // The buffer of reuse (an earlier share that is done with) is taken over when it is large
  // enough: a reader that goes from base to base allocates its windows once.
  static std::unique_ptr<BufFile> ShareOf(const BufFile& other, int32_t buf_size,
                                          std::unique_ptr<BufFile> reuse = nullptr);
  // Writes to an open descriptor it does not own (standard output), in order with write(2).
  static std::unique_ptr<BufFile> OverDescriptor(int fd, const std::string& name, int32_t buf_size);
  ~BufFile();  // Close
  BufFile(const BufFile&) = delete;
  BufFile& operator=(const BufFile&) = delete;

  const Status& status() const { return status_; }
  bool ok() const { return status_.ok(); }
  // Gives the failure and makes the file usable again, dropping the bytes not yet written
  // (for a writer that rolls its file back to a known state after a failed write).
  Status TakeFailure();

  // Flushes and closes; the status tells whether every byte got out. Safe to call twice.
  const Status& Close();
  // Writes every changed byte of the window.
  const Status& Flush();
  // Reads up to n bytes at the position; returns the bytes delivered (fewer than asked only
  // at the end of the file, or after a failure). The area beyond them is left untouched.
  int32_t Read(void* area, int32_t n);
  // The next byte at the position, or -1 at the end of the file. Served from the window.
  int GetByte() {
    if (buf_pos_ < valid_) {
      ++pos_;
      return buffer_[buf_pos_++];
    }
    return GetByteSlow();
  }
  // The bytes of the window from the position on, for callers that scan bytes in place:
  // *data points at the byte at the position and the count of bytes that follow it in the
  // window is returned; 0 at the end of the file. Loads the window when it holds no byte at
  // the position. Reading them moves nothing; SkipBytes does.
  int32_t PeekBytes(const uint8_t** data) {
    if (buf_pos_ >= valid_) return PeekBytesSlow(data);
    *data = buffer_.get() + buf_pos_;
    return valid_ - buf_pos_;
  }
  // Moves the position forward by n of the bytes PeekBytes gave (0 <= n <= that count).
  void SkipBytes(int32_t n) {
    buf_pos_ += n;
    pos_ += n;
  }
  // The n bytes at offset at (0 <= at), read in place: a pointer into the window, valid until
  // the file is next read or moved; the position moves past them. nullptr when the file does
  // not deliver all n (its end, a failure), or when n is larger than the window can become;
  // the position is then unknown and the status tells whether a read failed.
  const uint8_t* ReadInPlace(int64_t at, int32_t n) {
    if (at >= buf_start_ && at + n <= buf_start_ + valid_) {
      buf_pos_ = static_cast<int32_t>(at - buf_start_);
      pos_ = at + n;
      const uint8_t* bytes = buffer_.get() + buf_pos_;
      buf_pos_ += n;
      return bytes;
    }
    return ReadInPlaceSlow(at, n);
  }
  // Reads from here on mostly go forward through the file (a file opened kRead, not a
  // stream): the window may grow up to max_window bytes while the reads stream on, and the
  // system is told to read ahead. Nothing changes for a file that fits in the window.
  void ReadSequentially(int32_t max_window);
  int32_t WindowSize() const { return buf_size_; }
  // Writes n bytes at the position; the file grows when the position passes its end.
  void Write(const void* area, int64_t n);
  void Write(std::string_view text) { Write(text.data(), static_cast<int64_t>(text.size())); }
  // Moves to offset from the start; a move out of the window reloads it at once (files that
  // can be read). A target before the start, or past kMaxReadSize in a file opened kRead, is
  // failure 87.
  void Seek(int64_t offset);
  void SeekEnd() { Seek(size_); }
  int64_t Size() const { return size_; }
  int64_t Pos() const { return pos_; }
  // Flushes and cuts the file at size (for a failed copy's rollback); the position moves
  // to the new end when it was past it.
  const Status& Truncate(int64_t size);
  // Flushes, forgets the window and takes the size from the file again, for a writer that
  // shares the file with other programs between its writes. The position stays (at most the
  // new end).
  const Status& Reload();
  // The last-write time of the file.
  time_t ModTime();
  bool IsStream() const { return stream_; }
  int Descriptor() const { return fd_; }
  // The file open, as the open found it (a file of OverDescriptor has none).
  const FileIdentity& Identity() const { return identity_; }
  const std::string& Name() const { return name_; }

 private:
  BufFile() = default;
  void Fail(int code, const char* operation);
  void FailErrno(const char* operation);
  void Refill();
  int GetByteSlow();
  int32_t PeekBytesSlow(const uint8_t** data);
  const uint8_t* ReadInPlaceSlow(int64_t at, int32_t n);
  void LoadWindow(int64_t start, int32_t at_least = 0);
  // For a file read sequentially: the window size for a load at start (at least at_least
  // bytes), from how the window before was used.
  void SizeWindow(int64_t start, int32_t at_least);
  bool WriteOut(const uint8_t* from, size_t n, int64_t offset);
  bool Usable() const { return fd_ >= 0 && status_.ok(); }

  std::unique_ptr<uint8_t[]> buffer_;
  int32_t buf_size_ = 0;
  int64_t buf_start_ = 0;  // file offset of buffer byte 0
  int32_t buf_pos_ = 0;    // buffer index of the byte at pos_: pos_ = buf_start_ + buf_pos_
  int32_t valid_ = 0;      // buffer bytes below valid_ are current (loaded or written since)
  int32_t dirty_lo_ = 0;   // buffer bytes dirty_lo_ .. dirty_hi_ - 1 are not yet written
  int32_t dirty_hi_ = 0;
  int64_t pos_ = 0;
  int64_t size_ = 0;  // as this object knows it; writes past it raise it
  int64_t max_pos_ = 0;
  bool readable_ = false;
  bool writable_ = false;
  bool stream_ = false;
  bool owns_fd_ = true;
  bool need_refill_ = false;  // the window was never loaded at pos_: a Seek loads it
  // A move back out of the window on a read-only file loads the window so that it ends a
  // little past the target: a backward walk then reloads once per window, not per move.
  bool load_behind_ = false;
  // Read sequentially (see ReadSequentially): the window grows up to max_window_ (0: never)
  // and shrinks down to min_window_; used_to_ is the farthest position known to be read in
  // the window.
  int32_t max_window_ = 0;
  int32_t min_window_ = 0;
  int32_t capacity_ = 0;  // bytes of buffer_; the window uses buf_size_ of them
  int64_t used_to_ = 0;
  int fd_ = -1;
  FileIdentity identity_;
  std::string name_;
  Status status_;
};
