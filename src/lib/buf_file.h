// BufFile: the buffered file through which every binary file is read and written. One heap
// buffer is a single window over the file for reading and writing alike; moves and reads
// inside the window cost no file access. Positions, sizes and counts are in records of a
// record size fixed at the open (every file of the program uses 1, so records are bytes).
//
// The window knows which of its bytes are current (loaded from the file or written since) and
// which of them are not yet written, so a flush writes exactly the changed bytes and a read
// never delivers bytes that are not the file's.
//
// A platform failure of a file access after the open stops the program with
// RunError(<DOS-style code>, "<operation> of file <name>"); a block write that cannot write
// every byte (full disk) is run-time error 101.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lib/calendar.h"
#include "lib/file_names.h"
#include "lib/short_str.h"

class BufFile {
 public:
  // Open modes (low byte of the mode word; the high byte holds the DOS sharing bits, which
  // are added to the access code and have no effect on POSIX):
  //   1 create or truncate, read and write     4 open existing, read and write
  //   2 open existing, read only               5 open or create, write only, at the end
  //   3 open existing, write only              6 open or create, read and write, at the end
  // nullptr when the file cannot be opened: open mode outside 1..6 (error 12), record or
  // buffer size below 1 (87), no memory for the buffer (8), the open fails (its code: 2 file
  // not found, 3 path not found, 4 too many open files, 5 access denied, ...), a file of 2 GiB
  // or more (31). *error (if given) gets the code, 0 on success.
  static std::unique_ptr<BufFile> OpenFile(uint16_t mode_word, const ShortStr& name,
                                           int32_t rec_size, int32_t buf_size,
                                           int* error = nullptr);
  ~BufFile();  // Close
  BufFile(const BufFile&) = delete;
  BufFile& operator=(const BufFile&) = delete;

  // Flushes and closes; safe to call twice. Any operation after it but Close stops the
  // program with run-time error 6.
  void Close();
  // Reads up to n records at the position; returns the whole records delivered (fewer than
  // asked only at the end of the file). The position advances by every byte delivered, a
  // partial last record included; the area beyond the bytes delivered is left untouched.
  int32_t ReadRecs(void* area, int32_t n);
  // The next byte at the position, or -1 at the end of the file; the same effect as
  // ReadRecs(&b, 1) on a file of record size 1. Served from the window without a call.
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
  // Writes n records at the position; the file grows when the position passes its end.
  void WriteRecs(const void* area, int32_t n);
  // Moves to r records from the start (whence 0), the position (1) or the end (2). A move
  // out of the window reloads the buffer at once (files that can be read). An unknown
  // whence is run-time error 1, a target before the start of the file or past 2^31 - 1
  // bytes run-time error 87.
  void SeekRec(int whence, int32_t r);
  int32_t SizeInRecs() { return rec_size_ == 1 ? file_size_ : file_size_ / rec_size_; }
  int32_t PosInRecs() { return rec_size_ == 1 ? pos_ : pos_ / rec_size_; }
  bool AtEnd();
  // Flushes and cuts the file at the position.
  void Truncate();
  // The last-write time of the file in local time, to the second.
  DateTimeRec GetFileTime();
  // Deletes the file (unwritten bytes are dropped); the object is closed afterwards.
  void Erase();
  // Writes the bytes of s (without a count byte), whatever the record size.
  void WriteStr(const ShortStr& s);
  const ShortStr& Name() const { return name_; }

  // A thread that must not end the program itself (a scan worker) names a handler for the
  // failures of the files it uses: the handler gets the run-time error that would end the
  // program, with its place, and is expected not to return (if it does, the error ends the
  // program as usual). nullptr: failures end the program at once. Per thread.
  using FailureHandler = void (*)(int code, const std::string& place);
  static void SetThreadFailureHandler(FailureHandler handler);
  int Descriptor() const { return file_ ? file_->handle : -1; }

 private:
  BufFile() = default;

  int64_t ReadBytes(uint8_t* area, int64_t n);
  void WriteBytes(const uint8_t* area, int64_t n);
  void SeekBytes(int whence, int64_t offset);
  void Flush();
  void Refill();
  int GetByteSlow();
  int32_t PeekBytesSlow(const uint8_t** data);
  void LoadWindow(int64_t start);
  bool Readable() const { return (access_ & 7) != 1; }
  bool Writable() const { return (access_ & 7) != 0; }
  void CheckOpen(const char* operation) const;
  [[noreturn]] void Fail(int code, const char* operation) const;
  [[noreturn]] void FailErrno(const char* operation) const;

  std::unique_ptr<uint8_t[]> buffer_;
  int32_t buf_size_ = 0;
  int32_t buf_start_ = 0;  // file offset of buffer byte 0
  int32_t buf_pos_ = 0;    // buffer index of the byte at pos_: pos_ = buf_start_ + buf_pos_
  int32_t valid_ = 0;      // buffer bytes below valid_ are current (loaded or written since)
  int32_t dirty_lo_ = 0;   // buffer bytes dirty_lo_ .. dirty_hi_ - 1 are not yet written
  int32_t dirty_hi_ = 0;
  int32_t pos_ = 0;
  int32_t file_size_ = 0;  // as this object knows it; writes past it raise it
  int32_t rec_size_ = 1;
  int access_ = 0;  // the DOS access code of the open
  uint8_t mode_ = 0;
  bool need_refill_ = false;  // the window was never loaded at pos_: a SeekRec loads it
  // A move back out of the window on a read-only file loads the window so that it ends a
  // little past the target: a backward walk then reloads once per window, not per move.
  bool load_behind_ = false;
  std::unique_ptr<LfnFileVar> file_;
  ShortStr name_;
};
