// The JSON reader of the tests (RFC 8259, strict: no trailing commas, no comments).
#include "support/json_value.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// A recursive-descent reader turns JSON text into a JsonValue tree, and a writer beneath it turns
// a tree back into text. Document starts the descent; Value looks at one character and hands over
// to the reader of that kind, and Array and Object call Value again for what they hold. All of
// them share the position p_, which moves only forward, and the first error ends the parse.
// ParseJson wraps one such parse, while ParseJsonLines and Json build on it and report bad text as
// gtest failures.
class Parser {
 public:
  explicit Parser(const std::string& t) : t_(t) {}

  bool Document(JsonValue* v) {
    Blanks();
    if (!Value(v, 0)) return false;
    Blanks();
    if (p_ != t_.size()) return Fail("text after the value");
    return true;
  }
  std::string error;

 private:
  // Returns false so that callers can write "return Fail(...)". Only the first message is kept:
  // when the second half of a surrogate pair has a bad digit, Hex4's message stays and the
  // caller's "bad surrogate pair" is dropped.
  bool Fail(const std::string& what) {
    if (error.empty()) error = what + " at byte " + std::to_string(p_);
    return false;
  }
  void Blanks() {
    // JSON allows just these four blanks; isspace would also let vertical tabs and form feeds
    // through.
    while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r'))
      ++p_;
  }
  bool Literal(const char* word) {
    const std::string w(word);
    // compare clips at the end of the text, so a cut "tru" is a mismatch and not a read past the
    // end. In "truex" the word itself matches, and the x is rejected by whoever reads on after the
    // value.
    if (t_.compare(p_, w.size(), w) != 0) return Fail("bad literal");
    p_ += w.size();
    return true;
  }

  // Callers skip the blanks first. On success p_ stands just past the value, with any blanks after
  // it unread.
  bool Value(JsonValue* v, int depth) {
    // The outermost value has depth 0 and each array or object adds one. The limit bounds the
    // recursion, so deeply nested input gives an error and does not exhaust the stack.
    if (depth > 100) return Fail("nesting too deep");
    if (p_ >= t_.size()) return Fail("value missing");
    const char c = t_[p_];
    if (c == '{') return Object(v, depth);
    if (c == '[') return Array(v, depth);
    if (c == '"') {
      v->kind = JsonValue::kString;
      return String(&v->string);
    }
    if (c == 't' || c == 'f') {
      v->kind = JsonValue::kBool;
      v->boolean = c == 't';
      return Literal(c == 't' ? "true" : "false");
    }
    if (c == 'n') {
      v->kind = JsonValue::kNull;
      return Literal("null");
    }
    // Whatever starts no other kind ends here, so a stray letter or a "]" after a comma is
    // reported as "bad number".
    return Number(v);
  }

  bool Number(JsonValue* v) {
    const size_t start = p_;
    if (p_ < t_.size() && t_[p_] == '-') ++p_;
    auto digits = [this] {
      const size_t from = p_;
      while (p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9') ++p_;
      return p_ - from;
    };
    const size_t int_start = p_;
    const size_t n = digits();
    if (n == 0) return Fail("bad number");
    // "0", "-0" and "0.5" pass, since the integer part is a single digit; "01" has two digits
    // starting with 0 and fails.
    if (n > 1 && t_[int_start] == '0') return Fail("leading zero");
    if (p_ < t_.size() && t_[p_] == '.') {
      ++p_;
      if (digits() == 0) return Fail("bad fraction");
    }
    if (p_ < t_.size() && (t_[p_] == 'e' || t_[p_] == 'E')) {
      ++p_;
      if (p_ < t_.size() && (t_[p_] == '+' || t_[p_] == '-')) ++p_;
      if (digits() == 0) return Fail("bad exponent");
    }
    v->kind = JsonValue::kNumber;
    // strtod accepts more than JSON does, such as hex, "inf" and "nan", so it is given only the
    // slice checked above. For "-12.5e3," the slice stops before the comma and gives -12500.
    v->number = std::strtod(t_.substr(start, p_ - start).c_str(), nullptr);
    return true;
  }

  // Encodes one code point in one to four bytes. U+20AC takes the three-byte branch: 0xE0|2,
  // 0x80|2, 0x80|0x2C, which is E2 82 AC. String rejects lone surrogates before calling, and a
  // joined pair reaches 0x10FFFF at most, so four bytes suffice.
  static void PutUtf8(unsigned long c, std::string* out) {
    if (c < 0x80) {
      out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (c >> 6)));
      out->push_back(static_cast<char>(0x80 | (c & 63)));
    } else if (c < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (c >> 12)));
      out->push_back(static_cast<char>(0x80 | ((c >> 6) & 63)));
      out->push_back(static_cast<char>(0x80 | (c & 63)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (c >> 18)));
      out->push_back(static_cast<char>(0x80 | ((c >> 12) & 63)));
      out->push_back(static_cast<char>(0x80 | ((c >> 6) & 63)));
      out->push_back(static_cast<char>(0x80 | (c & 63)));
    }
  }

  // Expects p_ just past the "u" and leaves it past the four digits. A plain escape and both
  // halves of a surrogate pair are read through here.
  bool Hex4(unsigned long* v) {
    if (p_ + 4 > t_.size()) return Fail("short \\u escape");
    *v = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = t_[p_++];
      int d = -1;
      if (h >= '0' && h <= '9') d = h - '0';
      if (h >= 'a' && h <= 'f') d = h - 'a' + 10;
      if (h >= 'A' && h <= 'F') d = h - 'A' + 10;
      if (d < 0) return Fail("bad \\u escape");
      *v = *v * 16 + static_cast<unsigned long>(d);
    }
    return true;
  }

  // Also checks that the raw bytes are valid UTF-8.
  bool String(std::string* out) {
    // p_ is on the opening quote, which Value or Object has already seen.
    ++p_;
    out->clear();
    while (p_ < t_.size()) {
      const auto c = static_cast<unsigned char>(t_[p_]);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return Fail("control character in a string");
      if (c == '\\') {
        if (++p_ >= t_.size()) return Fail("cut escape");
        const char e = t_[p_++];
        switch (e) {
          case '"':
            out->push_back('"');
            break;
          case '\\':
            out->push_back('\\');
            break;
          case '/':
            out->push_back('/');
            break;
          case 'b':
            out->push_back('\b');
            break;
          case 'f':
            out->push_back('\f');
            break;
          case 'n':
            out->push_back('\n');
            break;
          case 'r':
            out->push_back('\r');
            break;
          case 't':
            out->push_back('\t');
            break;
          case 'u': {
            unsigned long v = 0;
            if (!Hex4(&v)) return false;
            if (v >= 0xD800 && v < 0xDC00) {
              unsigned long lo = 0;
              if (t_.compare(p_, 2, "\\u") != 0) return Fail("lone surrogate");
              p_ += 2;
              if (!Hex4(&lo) || lo < 0xDC00 || lo > 0xDFFF) return Fail("bad surrogate pair");
              // Each half carries 10 bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
              // 0x1F600.
              v = 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
            } else if (v >= 0xDC00 && v < 0xE000) {
              return Fail("lone surrogate");
            }
            PutUtf8(v, out);
            break;
          }
          default:
            return Fail("bad escape");
        }
        continue;
      }
      // The number of continuation bytes the lead byte calls for. Stray continuation bytes (80 to
      // BF), C0 and C1, which could only begin overlong forms, and F5 upward, beyond U+10FFFF,
      // give -1.
      int more = c < 0x80                ? 0
                 : c >= 0xC2 && c < 0xE0 ? 1
                 : c >= 0xE0 && c < 0xF0 ? 2
                 : c >= 0xF0 && c < 0xF5 ? 3
                                         : -1;
      // The last continuation byte sits at p_ + more, so that index must be inside the text. This
      // check lets the loop below read without testing the end again.
      if (more < 0 || p_ + static_cast<size_t>(more) >= t_.size()) return Fail("bad UTF-8");
      out->push_back(static_cast<char>(c));
      ++p_;
      for (int k = 0; k < more; ++k, ++p_) {
        if ((static_cast<unsigned char>(t_[p_]) & 0xC0) != 0x80) return Fail("bad UTF-8");
        out->push_back(t_[p_]);
      }
    }
    return Fail("unterminated string");
  }

  bool Array(JsonValue* v, int depth) {
    v->kind = JsonValue::kArray;
    ++p_;
    Blanks();
    // The empty array needs its own test, because the loop demands a value on every round. For the
    // same reason "[1,]" fails: after the comma a value must come.
    if (p_ < t_.size() && t_[p_] == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      JsonValue item;
      Blanks();
      if (!Value(&item, depth + 1)) return false;
      v->array.push_back(std::move(item));
      Blanks();
      if (p_ >= t_.size()) return Fail("unterminated array");
      if (t_[p_] == ']') {
        ++p_;
        return true;
      }
      if (t_[p_++] != ',') return Fail("',' or ']' expected");
    }
  }

  bool Object(JsonValue* v, int depth) {
    v->kind = JsonValue::kObject;
    ++p_;
    Blanks();
    if (p_ < t_.size() && t_[p_] == '}') {
      ++p_;
      return true;
    }
    for (;;) {
      Blanks();
      if (p_ >= t_.size() || t_[p_] != '"') return Fail("key expected");
      std::string key;
      if (!String(&key)) return false;
      // emplace would silently keep the first of two equal keys, so the repeat is turned into an
      // error here.
      if (v->object.count(key) != 0) return Fail("duplicate key " + key);
      Blanks();
      if (p_ >= t_.size() || t_[p_++] != ':') return Fail("':' expected");
      Blanks();
      JsonValue item;
      if (!Value(&item, depth + 1)) return false;
      v->object.emplace(key, std::move(item));
      Blanks();
      if (p_ >= t_.size()) return Fail("unterminated object");
      if (t_[p_] == '}') {
        ++p_;
        return true;
      }
      if (t_[p_++] != ',') return Fail("',' or '}' expected");
    }
  }

  // A reference, not a copy: the text must outlive the parser. ParseJson keeps to this, as its
  // parser lives only during the call.
  const std::string& t_;
  // Never passes t_.size(): each step forward follows a bounds check. Literal and String rely on
  // it, since compare throws when its start lies beyond the end.
  size_t p_ = 0;
};

void DumpString(const std::string& s, std::string* out) {
  out->push_back('"');
  for (char c : s) {
    if (c == '"' || c == '\\') out->push_back('\\');
    out->push_back(c);
  }
  out->push_back('"');
}

void DumpTo(const JsonValue& v, std::string* out) {
  switch (v.kind) {
    case JsonValue::kNull:
      out->append("null");
      break;
    case JsonValue::kBool:
      out->append(v.boolean ? "true" : "false");
      break;
    case JsonValue::kNumber: {
      char buf[40];
      // 17 significant digits tell any two different doubles apart, so values that compare unequal
      // also print differently. Whole numbers stay short (5 prints as "5"), while 0.1 prints as
      // 0.10000000000000001.
      std::snprintf(buf, sizeof buf, "%.17g", v.number);
      out->append(buf);
      break;
    }
    case JsonValue::kString:
      DumpString(v.string, out);
      break;
    case JsonValue::kArray:
      out->push_back('[');
      for (size_t i = 0; i < v.array.size(); ++i) {
        if (i != 0) out->push_back(',');
        DumpTo(v.array[i], out);
      }
      out->push_back(']');
      break;
    case JsonValue::kObject: {
      out->push_back('{');
      bool first = true;
      for (const auto& [k, item] : v.object) {
        if (!first) out->push_back(',');
        first = false;
        DumpString(k, out);
        out->push_back(':');
        DumpTo(item, out);
      }
      out->push_back('}');
      break;
    }
  }
}
}  // namespace

// Only the member that belongs to the kind is compared. Numbers compare as doubles, so 100 equals
// 1e2; arrays must agree in order.
bool JsonValue::operator==(const JsonValue& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case kNull:
      return true;
    case kBool:
      return boolean == o.boolean;
    case kNumber:
      return number == o.number;
    case kString:
      return string == o.string;
    case kArray:
      return array == o.array;
    case kObject:
      return object == o.object;
  }
  return false;
}

// Returns a shared null value for an absent key, and also when this is not an object, because its
// map is then empty. Lookups can therefore be chained without tests between them, but an absent
// member and an explicit null look the same.
const JsonValue& JsonValue::operator[](const std::string& key) const {
  static const JsonValue kNone;
  auto it = object.find(key);
  return it == object.end() ? kNone : it->second;
}

std::string JsonValue::Dump() const {
  std::string out;
  DumpTo(*this, &out);
  return out;
}

// On failure *out may hold the part read before the error; *error is written only then.
bool ParseJson(const std::string& text, JsonValue* out, std::string* error) {
  Parser parser(text);
  *out = JsonValue();
  if (parser.Document(out)) return true;
  *error = parser.error;
  return false;
}

std::vector<JsonValue> ParseJsonLines(const std::string& text) {
  std::vector<JsonValue> values;
  if (!text.empty() && text.back() != '\n')
    ADD_FAILURE() << "JSON Lines text cut: no final line end";
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    JsonValue v;
    std::string error;
    // A line holding some other JSON value, such as an array, is refused too, and its message then
    // shows an empty error. An empty line fails as "value missing".
    if (ParseJson(line, &v, &error) && v.kind == JsonValue::kObject) {
      values.push_back(std::move(v));
    } else {
      ADD_FAILURE() << "not a JSON object line (" << error << "): " << line;
    }
    start = end + 1;
  }
  return values;
}

JsonValue Json(const std::string& text) {
  JsonValue v;
  std::string error;
  if (!ParseJson(text, &v, &error)) {
    ADD_FAILURE() << "bad expected JSON (" << error << "): " << text;
    // ADD_FAILURE only records the failure and would let the test go on with a half-read expected
    // value.
    std::abort();
  }
  return v;
}

std::string JsonWithoutSeconds(std::string text) {
  static const std::string kKey = "\"seconds\":";
  for (size_t at = 0; (at = text.find(kKey, at)) != std::string::npos;) {
    at += kKey.size();
    // Without a following character find_first_not_of gives npos, which min turns into the end of
    // the text. In "seconds":0.25,"n":3 the end is the comma, and the result is "seconds":0,"n":3.
    const size_t end = std::min(text.find_first_not_of("0123456789.", at), text.size());
    text.replace(at, end - at, "0");
  }
  return text;
}
