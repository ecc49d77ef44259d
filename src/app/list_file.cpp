// Reading the /IF list by the text-file rules of TextReader.
#include "app/list_file.h"

#include <string>

#include "app/halt.h"
#include "lib/number_text.h"

namespace {
// Takes one number from the start of each line through reader_, which a successful Open must have
// set before the other reads.
constexpr int kMaxToken = 32;
}

bool ListFile::Open(const ShortStr& path) {
  int error = 0;
  reader_ = TextReader::Open(path, &error);
  return reader_ != nullptr;
}

bool ListFile::Exhausted() {
  for (;;) {
    int c = reader_->PeekByte();
    if (c < 0) return true;
    if (c > 32) return false;
    reader_->GetByte();
  }
}

int32_t ListFile::NextEntry() {
  int32_t value = 0;
  if (!TryNextEntry(&value)) RaiseBadEntry();
  return value;
}

void ListFile::RaiseBadEntry() {
  RunError(106, "read of file " + reader_->Name().str());
}

bool ListFile::TryNextEntry(int32_t* value) {
  Exhausted();  // bytes of value 32 and below before the token
  std::string token;
  // Ends at a byte of 32 or below, at the end of the file (negative) or after 32 bytes, which
  // bounds the token on a file without blanks.
  for (int c = reader_->PeekByte(); c > 32 && static_cast<int>(token.size()) < kMaxToken;
       c = reader_->PeekByte()) {
    token += static_cast<char>(reader_->GetByte());
  }
  // On failure the token is already consumed but the rest of its line is not; on success "12 abc"
  // gives 12 and drops abc.
  if (!ParseNumber(token, value)) return false;
  reader_->ReadLine();
  return true;
}
