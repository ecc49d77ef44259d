// JSON strings and base64, written into a sink.
#include "lib/json_text.h"

#include <array>

namespace {
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr JsonEscape Escape(const char* text) {
  JsonEscape e{0, {}};
  while (text[e.size] != '\0') {
    e.text[e.size] = text[e.size];
    ++e.size;
  }
  return e;
}

constexpr std::array<JsonEscape, 256> MakeEscapes() {
  std::array<JsonEscape, 256> table{};
  for (int c = 0; c < 256; ++c) {
    JsonEscape& e = table[static_cast<size_t>(c)];
    if (c >= 0x20) {
      e = JsonEscape{1, {static_cast<char>(c)}};
    } else {
      e = JsonEscape{6, {'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 15]}};
    }
  }
  table['"'] = Escape("\\\"");
  table['\\'] = Escape("\\\\");
  table['\n'] = Escape("\\n");
  table['\r'] = Escape("\\r");
  table['\t'] = Escape("\\t");
  return table;
}

constexpr std::array<JsonEscape, 256> kEscapes = MakeEscapes();

}  // namespace

const JsonEscape& JsonEscapeOf(unsigned char c) {
  return kEscapes[c];
}

void JsonSink::AppendLong(std::string_view bytes) {
  Flush();
  if (bytes.size() >= capacity_) {
    Drain(bytes);
  } else {
    bytes.copy(buffer_, bytes.size());
    used_ = bytes.size();
  }
}

void PutJsonStringInside(std::string_view utf8, JsonSink& out) {
  size_t plain_from = 0;  // runs of bytes that stay as they are go out whole
  for (size_t i = 0; i < utf8.size(); ++i) {
    const JsonEscape& e = kEscapes[static_cast<unsigned char>(utf8[i])];
    if (e.size == 1) continue;
    out.Append(utf8.substr(plain_from, i - plain_from));
    out.Append(std::string_view(e.text, e.size));
    plain_from = i + 1;
  }
  out.Append(utf8.substr(plain_from));
}

void PutJsonString(std::string_view utf8, JsonSink& out) {
  out.Append("\"");
  PutJsonStringInside(utf8, out);
  out.Append("\"");
}

void PutBase64(std::string_view bytes, JsonSink& out) {
  size_t i = 0;
  auto at = [&bytes](size_t k) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k]));
  };
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6) out.Append(kBase64Digits[(v >> shift) & 63]);
  }
  const size_t left = bytes.size() - i;
  if (left == 0) return;
  const uint32_t v = (at(i) << 16) | (left == 2 ? at(i + 1) << 8 : 0);
  out.Append(kBase64Digits[(v >> 18) & 63]);
  out.Append(kBase64Digits[(v >> 12) & 63]);
  out.Append(left == 2 ? kBase64Digits[(v >> 6) & 63] : '=');
  out.Append('=');
}

void PutJsonNumber(int64_t value, JsonSink& out) {
  char buf[24];
  char* p = buf + sizeof buf;
  uint64_t v = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (value < 0) *--p = '-';
  out.Append(std::string_view(p, static_cast<size_t>(buf + sizeof buf - p)));
}

void AppendJsonString(std::string_view utf8, std::string* out) {
  StringJsonSink sink(out);
  PutJsonString(utf8, sink);
}

void AppendBase64(std::string_view bytes, std::string* out) {
  StringJsonSink sink(out);
  PutBase64(bytes, sink);
}

void AppendJsonNumber(int64_t value, std::string* out) {
  StringJsonSink sink(out);
  PutJsonNumber(value, sink);
}
