// Number reading shared by the command line, the list file and the script's range lines.
#include "lib/number_text.h"

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

namespace {

// Parses text[0..n) as a whole; false when it is not one number.
bool ParseExact(std::string_view text, int32_t* value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size()) return false;
  if (text[i] == '$') {
    ++i;
    if (i >= text.size()) return false;
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
      int d = HexDigitValue(text[i]);
      if (d < 0) return false;
      v = v * 16 + static_cast<uint64_t>(d);
      if (v > 0xFFFFFFFFull) return false;
    }
    uint32_t bits = static_cast<uint32_t>(v);
    if (negative) bits = 0u - bits;
    *value = static_cast<int32_t>(bits);
    return true;
  }
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

}  // namespace

bool ParseNumber(std::string_view text, int32_t* value) {
  int32_t v = 0;
  if (!ParseExact(text, &v)) return false;
  *value = v;
  return true;
}

int ReadLeadingNumber(std::string_view text, int32_t* value) {
  // Longest first: "12ab" fails at 4 and 3 bytes, then gives 12 and returns 2.
  for (size_t n = text.size(); n > 0; --n) {
    if (ParseExact(text.substr(0, n), value)) return static_cast<int>(n);
  }
  *value = 0;
  return 0;
}
