// The /IF list: a text file of 0-based index record numbers, one at the start of each line
// (the format the /RI writer makes), read entry by entry by the scan.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lib/short_str.h"
#include "lib/status.h"
#include "lib/text_reader.h"

class ListFile {
 public:
  // Failure::kCantOpen with the DOS-style code (2 file not found, 3 path not found, 5 access
  // denied or a directory, ...) and the path when the file cannot be opened.
  Status Open(const ShortStr& path);
  void Close() { reader_.reset(); }
  // A list that is not a plain file (a FIFO, a terminal) may be written while the scan runs
  // and waits for what it finds: it is read an entry at a time, never ahead. Asked of what
  // was opened, not of the name again.
  bool IsPlainFile() const { return reader_ && reader_->IsRegularFile(); }
  // True when only bytes of value 32 and below are left before the end (byte 26 counts as
  // the end). Consumes those bytes.
  bool Exhausted();
  // The next entry; the rest of the line after its token is skipped. A token that is not a
  // number gives false, so that the error (run-time error 106) can be raised later
  // (RaiseBadEntry) in its place in the scan.
  // *rest (when given) gets what follows the token on its line.
  bool TryNextEntry(int32_t* value, std::string* rest = nullptr);
  [[noreturn]] void RaiseBadEntry();

 private:
  // A failed read of the list ends the program with its run-time error, as soon as it fails.
  void CheckRead();
  int Peek();  // PeekByte, then CheckRead

  std::unique_ptr<TextReader> reader_;
};
