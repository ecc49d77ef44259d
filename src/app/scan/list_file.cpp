// Reading the /IF list by the text-file rules of TextReader.
#include "app/scan/list_file.h"

#include <string>

#include "app/console/halt.h"
#include "lib/number_text.h"

namespace {
// Most bytes taken as one token: a longer run of bytes above 32 is cut here, and its tail counts
// as the rest of the line.
constexpr int kMaxToken = 32;
}

Status ListFile::Open(const ShortStr& path) {
  Status opened;
  reader_ = TextReader::Open(path, &opened);
  if (reader_ == nullptr) {
    return Status(Failure::kCantOpen, opened.code(), path.str(), opened.sys_error());
  }
  return Status::Ok();
}

void ListFile::CheckRead() {
  if (!reader_->status().ok()) RunError(reader_->status().code(), reader_->status().place());
}

int ListFile::Peek() {
  const int c = reader_->PeekByte();
  CheckRead();
  return c;
}

bool ListFile::Exhausted() {
  for (;;) {
    int c = Peek();
    if (c < 0) return true;
    if (c > 32) return false;
    reader_->GetByte();
  }
}

void ListFile::RaiseBadEntry() {
  RunError(106, "read of file " + reader_->Name().str());
}

bool ListFile::TryNextEntry(int32_t* value, std::string* rest) {
  Exhausted();  // bytes of value 32 and below before the token
  std::string token;
  // The byte that ends the token is only peeked at: were a line end taken here, ReadLine would
  // swallow the next entry. "12 abc" gives the token "12" and the rest " abc".
  for (int c = Peek(); c > 32 && static_cast<int>(token.size()) < kMaxToken; c = Peek()) {
    token += static_cast<char>(reader_->GetByte());
  }
  if (!ParseNumber(token, value)) return false;
  const ShortStr line_rest = reader_->ReadLine();
  // ReadLine does not go through Peek, so a failed read has to be caught here.
  CheckRead();
  if (rest != nullptr) *rest = line_rest.str();
  return true;
}
