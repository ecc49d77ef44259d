// Building the tables: each byte decoded alone by iconv, then folded and given its class.
#include "script/charset_tables.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "script/iconv_open.h"
#include "script/unicode_fold.h"
#include "script/utf8_codec.h"

namespace {

bool IsUtf8Name(const std::string& name) {
  return name == "UTF-8" || name == "UTF8";
}

enum class ByteResult { kChar, kUndefined, kNotSingle };

// Byte b alone through cd (reset first): one character, an undefined byte, or a sign that
// the charset is not single-byte (an incomplete sequence, no character, or several).
ByteResult DecodeByte(iconv_t cd, uint8_t b, char32_t* out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[1] = {static_cast<char>(b)};
  unsigned char buf[16];
  char* in_p = in;
  char* out_p = reinterpret_cast<char*>(buf);
  size_t in_left = 1, out_left = sizeof buf;
  const size_t r = iconv(cd, &in_p, &in_left, &out_p, &out_left);
  if (r == static_cast<size_t>(-1) && in_left != 0) {
    return errno == EILSEQ ? ByteResult::kUndefined : ByteResult::kNotSingle;
  }
  if (sizeof buf - out_left != 4) return ByteResult::kNotSingle;
  *out = static_cast<char32_t>(buf[0]) | static_cast<char32_t>(buf[1]) << 8 |
         static_cast<char32_t>(buf[2]) << 16 | static_cast<char32_t>(buf[3]) << 24;
  return ByteResult::kChar;
}

uint8_t ClassBits(char32_t folded) {
  uint8_t bits = 0;
  if (IsSearchDigit(folded)) bits |= ByteClasses::kDigit;
  if (IsSearchBlank(folded)) bits |= ByteClasses::kBlank;
  if (IsSearchLatin(folded)) bits |= ByteClasses::kLatin;
  if (IsSearchCyrillic(folded)) bits |= ByteClasses::kCyrillic;
  return bits;
}

}  // namespace

int Charset::ClassByteOf(char32_t folded) const {
  if (kind_ != CharsetKind::kSingleByte) return -1;
  const auto it = class_of_folded_.find(folded);
  return it == class_of_folded_.end() ? -1 : it->second;
}

int Charset::ByteOf(char32_t c) const {
  if (kind_ != CharsetKind::kSingleByte) return -1;
  const auto it = byte_of_.find(c);
  return it == byte_of_.end() ? -1 : it->second;
}

std::unique_ptr<Charset> MakeCharset(const std::string& name, int id) {
  auto cs = std::make_unique<Charset>();
  cs->name_ = name;
  cs->id_ = id;
  if (IsUtf8Name(name)) {
    cs->kind_ = CharsetKind::kUtf8;
    return cs;
  }
  iconv_t cd = OpenIconv("UTF-32LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  bool single = true;
  for (int b = 0; b < 256 && single; ++b) {
    char32_t c = kBadChar;
    const ByteResult r = DecodeByte(cd, static_cast<uint8_t>(b), &c);
    single = r != ByteResult::kNotSingle;
    cs->to_unicode_[b] = r == ByteResult::kChar ? c : kBadChar;
  }
  CloseIconv(cd);
  if (!single) {
    cs->kind_ = CharsetKind::kOther;
    return cs;
  }
  cs->kind_ = CharsetKind::kSingleByte;
  // Class bytes: a folded ASCII character is its own; another takes the byte that encodes
  // it exactly where that is free, else the lowest free byte from 128 up (then below).
  bool taken[256] = {};
  for (int b = 0; b < 256; ++b) {
    const char32_t f = cs->to_unicode_[b] == kBadChar ? kBadChar : FoldChar(cs->to_unicode_[b]);
    if (f < 128) taken[f] = true;
  }
  for (int b = 255; b >= 0; --b) cs->byte_of_[cs->to_unicode_[b]] = static_cast<uint8_t>(b);
  cs->byte_of_.erase(kBadChar);
  auto take_free = [&](int preferred) {
    if (preferred >= 0 && !taken[preferred]) {
      taken[preferred] = true;
      return preferred;
    }
    for (int k = 128; k < 256 + 128; ++k) {
      const int v = k % 256;
      if (!taken[v]) {
        taken[v] = true;
        return v;
      }
    }
    return 0;  // not reached: there are never more classes than bytes
  };
  for (int b = 0; b < 256; ++b) {
    const char32_t c = cs->to_unicode_[b];
    const char32_t f = c == kBadChar ? kBadChar : FoldChar(c);
    auto it = cs->class_of_folded_.find(f);
    if (it == cs->class_of_folded_.end()) {
      int k = f;
      if (f >= 128) {
        const auto own = cs->byte_of_.find(f);
        k = take_free(own != cs->byte_of_.end() ? own->second : -1);
      }
      it = cs->class_of_folded_.emplace(f, static_cast<uint8_t>(k)).first;
      cs->folded_of_class_[k] = f;
      cs->classes_.bits[k] = f == kBadChar ? ByteClasses::kNoChar : ClassBits(f);
    }
    cs->fold_class_[b] = it->second;
  }
  cs->class_of_folded_.erase(kBadChar);
  return cs;
}

const Charset* FindCharset(const std::string& name) {
  static std::mutex lock;
  static std::map<std::string, std::unique_ptr<Charset>> made;
  static std::map<std::string, bool> refused;
  // The last answer of this thread first: a scan asks once per message.
  thread_local std::string last_name;
  thread_local const Charset* last = nullptr;
  if (last != nullptr && name == last_name) return last;
  std::lock_guard<std::mutex> guard(lock);
  const auto it = made.find(name);
  const Charset* found = nullptr;
  if (it != made.end()) {
    found = it->second.get();
  } else if (refused.count(name) == 0) {
    std::unique_ptr<Charset> cs = MakeCharset(name, static_cast<int>(made.size()));
    found = cs.get();
    if (cs != nullptr) {
      made.emplace(name, std::move(cs));
    } else {
      refused.emplace(name, true);
    }
  }
  if (found != nullptr) {
    last_name = name;
    last = found;
  }
  return found;
}
