// Line and byte reading of the text files the program takes in (the script, the /IF list).
// A line ends at CR (one LF right after it is skipped) or at a lone LF; byte 26 ends the
// file; a line longer than 255 bytes is cut at 255 and the rest of the line skipped. A read
// that fails ends the file where it failed; status() then tells the failure.
#pragma once

#include <cstdint>
#include <memory>

#include "lib/file_names.h"
#include "lib/short_str.h"
#include "lib/status.h"

class TextReader {
 public:
  // Empty path: standard input. nullptr when the file cannot be opened, with *status (if
  // given) a run-time error at "open of file <path>" whose code is the DOS-style one: 2 file
  // not found, 3 path not found, 4 too many open files, 5 access denied (also for a
  // directory); Ok otherwise.
  static std::unique_ptr<TextReader> Open(const ShortStr& path, Status* status);
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  bool AtEnd();  // no byte left, or the next byte is 26
  ShortStr ReadLine();
  int PeekByte();  // -1 at end (26 counts as end)
  int GetByte();   // -1 at end
  const ShortStr& Name() const { return name_; }
  // Whether what is open is a regular file (not a pipe, a FIFO, a terminal).
  bool IsRegularFile() const;
  // Ok, or the first failed read: a run-time error at "Read of file <name>" ("standard
  // input" for the empty name). It stays; the reader reports the end of the file from then on.
  const Status& status() const { return status_; }

 private:
  TextReader(int fd, const ShortStr& name);
  bool Fill();  // false at the end of the file

  static constexpr int kBufferSize = 16384;
  int fd_;  // standard input, or a file of its own
  Status status_;
  ShortStr name_;
  uint8_t buffer_[kBufferSize];
  int32_t pos_ = 0, len_ = 0;
  bool eof_ = false;
};
