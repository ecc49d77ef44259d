// Reading a long stored text in pieces, through the reader's own .JDT.
#include "jam/base/stored_text.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {
constexpr int32_t kPiece = 65536;
constexpr int kReadFault = 100;  // as a disk read error
}  // namespace

Status StoredText::ReadRange(int64_t from, int64_t to,
                             const std::function<void(std::string_view)>& each) const {
  const std::unique_ptr<char[]> piece(new char[kPiece]);
  for (int64_t at = from; at < to;) {
    const auto want = static_cast<int32_t>(std::min<int64_t>(kPiece, to - at));
    const int32_t got = reader_->ReadStoredTextAt(at, piece.get(), want);
    if (got <= 0) {
      const Status files = reader_->FileStatus();
      if (!files.ok()) return files;
      // Cut since the message was tested: what was given is not the text that was found.
      return Status::RunError(kReadFault,
                              "text of message " + std::to_string(reader_->CurrentIndex() + 1));
    }
    each(std::string_view(piece.get(), static_cast<size_t>(got)));
    at += got;
  }
  return reader_->FileStatus();
}
