// ShortStr storage operations; every result is cut at 255 bytes.
#include "lib/short_str.h"

#include <algorithm>

// Keeps the count byte and the buffer in step: both writers clamp the length to kMaxLen before
// they copy, and the readers work through view().
void ShortStr::Assign(std::string_view text) {
  len_ = static_cast<uint8_t>(std::min<size_t>(text.size(), kMaxLen));
  if (len_ != 0) std::memmove(data_, text.data(), len_);
}

ShortStr& ShortStr::Append(std::string_view text) {
  size_t room = kMaxLen - len_;
  size_t n = std::min(room, text.size());
  // memmove, because text may be a view of this same string.
  if (n != 0) std::memmove(data_ + len_, text.data(), n);
  len_ = static_cast<uint8_t>(len_ + n);
  return *this;
}

ShortStr ShortStr::Sub(int pos, int n) const {
  if (pos < 0 || pos >= len_ || n <= 0) return ShortStr();
  return ShortStr(view().substr(pos, n));
}

int ShortStr::Find(std::string_view needle, int from) const {
  // from == len_ is allowed: an empty needle is found there.
  if (from < 0 || from > len_) return -1;
  size_t at = view().find(needle, from);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}
