// JSON strings and base64.
#include "lib/json_text.h"

namespace {
// Appends JSON strings, base64 and decimal numbers to a string of the caller's, keeping what it
// already holds. Only AppendJsonString adds quotes; base64 text needs them from the caller.
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}  // namespace

void AppendJsonString(std::string_view utf8, std::string* out) {
  out->push_back('"');
  size_t plain_from = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    // As a signed char, UTF-8 bytes from 0x80 up would be negative and fall below 0x20; unsigned,
    // they pass through unchanged.
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Copies the run of plain bytes before this one, then restarts the run behind it.
    out->append(utf8.data() + plain_from, i - plain_from);
    plain_from = i + 1;
    switch (c) {
      case '"':
        out->append("\\\"");
        break;
      case '\\':
        out->append("\\\\");
        break;
      case '\n':
        out->append("\\n");
        break;
      case '\r':
        out->append("\\r");
        break;
      case '\t':
        out->append("\\t");
        break;
      default:
        out->append("\\u00");
        out->push_back(kHexDigits[c >> 4]);
        out->push_back(kHexDigits[c & 15]);
    }
  }
  out->append(utf8.data() + plain_from, utf8.size() - plain_from);
  out->push_back('"');
}

void AppendBase64(std::string_view bytes, std::string* out) {
  size_t i = 0;
  auto at = [&bytes](size_t k) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k]));
  };
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    // The bytes 1, 2, 3 give v = 0x010203, cut into 0, 16, 8, 3: AQID.
    for (int shift = 18; shift >= 0; shift -= 6) out->push_back(kBase64Digits[(v >> shift) & 63]);
  }
  const size_t left = bytes.size() - i;
  if (left == 0) return;
  // Missing bytes count as zero: a single byte 1 gives AQ and two padding signs.
  const uint32_t v = (at(i) << 16) | (left == 2 ? at(i + 1) << 8 : 0);
  out->push_back(kBase64Digits[(v >> 18) & 63]);
  out->push_back(kBase64Digits[(v >> 12) & 63]);
  out->push_back(left == 2 ? kBase64Digits[(v >> 6) & 63] : '=');
  out->push_back('=');
}

// Readers that hold numbers as doubles keep integers exact only up to 2^53.
void AppendJsonNumber(int64_t value, std::string* out) {
  out->append(std::to_string(value));
}
