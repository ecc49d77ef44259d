// The /IF list: a text file of 0-based index record numbers, one at the start of each line
// (the format the /RI writer makes), read entry by entry by the scan.
#pragma once

#include <cstdint>
#include <memory>

#include "lib/short_str.h"
#include "lib/text_reader.h"

class ListFile {
 public:
  // False when the file cannot be opened (the scan then visits nothing).
  bool Open(const ShortStr& path);
  void Close() { reader_.reset(); }
  // True when only bytes of value 32 and below are left before the end (byte 26 counts as
  // the end). Consumes those bytes.
  bool Exhausted();
  // The next entry; a token that is not a number ends the program with run-time error 106.
  // The rest of the line after the token is skipped.
  int32_t NextEntry();
  // The same, but a token that is not a number gives false, so that the error can be raised
  // later (RaiseBadEntry) in its place in the scan.
  bool TryNextEntry(int32_t* value);
  [[noreturn]] void RaiseBadEntry();

 private:
  // A failed read of the list ends the program with its run-time error, as soon as it fails.
  void CheckRead();
  int Peek();  // PeekByte, then CheckRead

  std::unique_ptr<TextReader> reader_;
};
