/*
 * Reads an address by passing one 1-based cursor from number to number; once no digit is left the
 * cursor is 0, which makes the later reads give 0 too.
 */
#include "jam/base/origin_address.h"

#include <climits>

int SkipToDigit(const ShortStr& text, int pos) {
  if (pos < 1) return 0;
  while (pos <= text.size() && (text[pos - 1] < '0' || text[pos - 1] > '9')) ++pos;
  return pos <= text.size() ? pos : 0;
}

int32_t ReadNumber(const ShortStr& text, int& pos) {
  pos = SkipToDigit(text, pos);
  if (pos == 0) return 0;
  int64_t value = 0;
  bool fits = true;
  while (pos <= text.size() && text[pos - 1] >= '0' && text[pos - 1] <= '9') {
    value = value * 10 + (text[pos - 1] - '0');
    if (value > INT32_MAX) {
      fits = false;
      // Starting over keeps a long digit run from overflowing 64 bits, while the loop still steps
      // past all of it.
      value = 0;
    }
    ++pos;
  }
  return fits ? static_cast<int32_t>(value) : 0;
}

OriginAddress AddressAfter(const ShortStr& text, int pos) {
  OriginAddress a{};
  pos = SkipToDigit(text, pos);
  a.zone = static_cast<uint16_t>(ReadNumber(text, pos));
  a.net = static_cast<uint16_t>(ReadNumber(text, pos));
  a.node = static_cast<uint16_t>(ReadNumber(text, pos));
  // In "2:5020/1042.7" pos is 12 here, at the ".", so point becomes 7.
  if (pos >= 1 && pos <= text.size() && text[pos - 1] == '.') {
    a.point = static_cast<uint16_t>(ReadNumber(text, pos));
  }
  return a;
}
