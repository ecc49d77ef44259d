// ShortStr storage operations; every result is cut at 255 bytes.
#include "lib/short_str.h"

#include <algorithm>

void ShortStr::Assign(std::string_view text) {
  len_ = static_cast<uint8_t>(std::min<size_t>(text.size(), kMaxLen));
  if (len_ != 0) std::memmove(data_, text.data(), len_);
}

ShortStr& ShortStr::Append(std::string_view text) {
  size_t room = kMaxLen - len_;
  size_t n = std::min(room, text.size());
  if (n != 0) std::memmove(data_ + len_, text.data(), n);
  len_ = static_cast<uint8_t>(len_ + n);
  return *this;
}

void ShortStr::Erase(int pos, int n) {
  if (pos < 0 || pos >= len_ || n <= 0) return;
  n = std::min(n, len_ - pos);
  std::memmove(data_ + pos, data_ + pos + n, len_ - pos - n);
  len_ = static_cast<uint8_t>(len_ - n);
}

void ShortStr::Insert(int pos, std::string_view text) {
  pos = std::clamp(pos, 0, static_cast<int>(len_));
  std::string joined(data_, pos);
  joined.append(text);
  joined.append(data_ + pos, len_ - pos);
  Assign(joined);
}

ShortStr ShortStr::Sub(int pos, int n) const {
  if (pos < 0 || pos >= len_ || n <= 0) return ShortStr();
  return ShortStr(view().substr(pos, n));
}

int ShortStr::Find(std::string_view needle, int from) const {
  if (from < 0 || from > len_) return -1;
  size_t at = view().find(needle, from);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}
