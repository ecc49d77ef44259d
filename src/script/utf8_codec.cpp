// The UTF-8 decoder by the well-formed byte ranges of the Unicode standard, which keep
// overlong forms, surrogates and values past U+10FFFF out.
#include "script/utf8_codec.h"

// Turns UTF-8 bytes into code points and back, and judges whether a script's bytes read as UTF-8.
// Feed keeps its place in a sequence between calls: need_ counts the bytes still due, value_
// gathers their bits, and lo_ and hi_ bound the next one. DecodeUtf8 drives it over a whole text,
// and ScriptLooksUtf8 checks the characters that come out. In the other direction AppendUtf8
// handles ASCII itself and leaves the rest to EncodeUtf8.
bool Utf8Decoder::Feed(uint8_t b, char32_t* out, bool* again) {
  *again = false;
  if (need_ != 0) {
    if (b < lo_ || b > hi_) {
      // Cleared first, so that the same byte fed again is taken as a lead byte: E2 41 gives
      // kBadChar, then "A".
      need_ = 0;
      *again = true;
      *out = kBadChar;
      return true;
    }
    value_ = (value_ << 6) | (b & 0x3F);
    lo_ = 0x80;
    hi_ = 0xBF;
    if (--need_ != 0) return false;
    *out = value_;
    return true;
  }
  if (b < 0x80) {
    *out = b;
    return true;
  }
  lo_ = 0x80;
  hi_ = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need_ = 1;
    value_ = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need_ = 2;
    value_ = b & 0x0F;
    // E0 9F BF would be U+07FF, which fits two bytes; ED A0 would begin a surrogate.
    if (b == 0xE0) lo_ = 0xA0;
    if (b == 0xED) hi_ = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need_ = 3;
    value_ = b & 0x07;
    if (b == 0xF0) lo_ = 0x90;
    if (b == 0xF4) hi_ = 0x8F;
  } else {
    *out = kBadChar;
    return true;
  }
  return false;
}

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  Utf8Decoder dec;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c;
    bool again;
    if (dec.Feed(static_cast<uint8_t>(text[i]), &c, &again)) {
      out.push_back(c);
      // Cancels the loop's increment. Only a pending sequence sets again, so i is at least 1 here.
      if (again) --i;
    }
  }
  if (dec.Pending()) out.push_back(kBadChar);
  return out;
}

void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
    return;
  }
  char bytes[4];
  const int n = EncodeUtf8(c, bytes);
  for (int k = 0; k < n; ++k) out->push_back(bytes[k]);  // push_back is inlined, append is not
}

int EncodeUtf8(char32_t c, char* out) {
  // kBadChar is above U+10FFFF too, so it is written as U+FFFD.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

std::string_view SkipUtf8Bom(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

bool ScriptLooksUtf8(std::string_view bytes) {
  bool any = false;
  for (char32_t c : DecodeUtf8(SkipUtf8Bom(bytes))) {
    if (c < 0x80) continue;
    // U+00D7 and U+00F7 are the multiplication and division signs, in the midst of the letters.
    const bool latin1_letter = c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7;
    const bool cyrillic = c >= 0x400 && c <= 0x4FF;
    if (c == kBadChar || !(latin1_letter || cyrillic)) return false;
    any = true;
  }
  return any;
}
