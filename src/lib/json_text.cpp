// JSON strings and base64, written into a sink through small blocks on the stack.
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

// Bytes gathered on the stack and handed to the sink a block at a time.
class Block {
 public:
  explicit Block(JsonSink& out) : out_(out) {}
  ~Block() { Flush(); }
  void Put(char c) {
    if (used_ == sizeof bytes_) Flush();
    bytes_[used_++] = c;
  }
  // A long run goes to the sink as it is, a short one joins the block.
  void Put(std::string_view run) {
    if (run.size() > kDirect) {
      Flush();
      out_.Append(run);
      return;
    }
    if (used_ + run.size() > sizeof bytes_) Flush();
    run.copy(bytes_ + used_, run.size());
    used_ += run.size();
  }
  void Flush() {
    if (used_ != 0) out_.Append(std::string_view(bytes_, used_));
    used_ = 0;
  }

 private:
  static constexpr size_t kDirect = 256;
  JsonSink& out_;
  char bytes_[1024];
  size_t used_ = 0;
};
}  // namespace

const JsonEscape& JsonEscapeOf(unsigned char c) {
  return kEscapes[c];
}

void PutJsonStringInside(std::string_view utf8, JsonSink& out) {
  Block block(out);
  size_t plain_from = 0;  // runs of bytes that stay as they are go out whole
  for (size_t i = 0; i < utf8.size(); ++i) {
    const JsonEscape& e = kEscapes[static_cast<unsigned char>(utf8[i])];
    if (e.size == 1) continue;
    block.Put(utf8.substr(plain_from, i - plain_from));
    block.Put(std::string_view(e.text, e.size));
    plain_from = i + 1;
  }
  block.Put(utf8.substr(plain_from));
}

void PutJsonString(std::string_view utf8, JsonSink& out) {
  out.Append("\"");
  PutJsonStringInside(utf8, out);
  out.Append("\"");
}

void PutBase64(std::string_view bytes, JsonSink& out) {
  Block block(out);
  size_t i = 0;
  auto at = [&bytes](size_t k) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k]));
  };
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6) block.Put(kBase64Digits[(v >> shift) & 63]);
  }
  const size_t left = bytes.size() - i;
  if (left == 0) return;
  const uint32_t v = (at(i) << 16) | (left == 2 ? at(i + 1) << 8 : 0);
  block.Put(kBase64Digits[(v >> 18) & 63]);
  block.Put(kBase64Digits[(v >> 12) & 63]);
  block.Put(left == 2 ? kBase64Digits[(v >> 6) & 63] : '=');
  block.Put('=');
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
