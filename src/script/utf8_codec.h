// UTF-8 read one byte at a time, so that a text fed in pieces may split a character between
// two of them; and the checks a script's bytes get before its charset is known.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A byte sequence that is not UTF-8 (a stray continuation byte, a sequence cut short, an
// overlong form, a surrogate, a value past U+10FFFF) is delivered as this, once per maximal
// bad part, and the decoder carries on with the next byte.
constexpr char32_t kBadChar = 0xFFFFFFFF;

class Utf8Decoder {
 public:
  // Feeds one byte. True when a character (or kBadChar) is complete in *out. A byte that
  // cannot continue the pending sequence ends it as kBadChar and is fed again by the caller:
  // *again is set then.
  bool Feed(uint8_t b, char32_t* out, bool* again);
  bool Pending() const { return need_ != 0; }

 private:
  char32_t value_ = 0;
  uint8_t need_ = 0;   // continuation bytes still expected
  uint8_t lo_ = 0x80;  // allowed range of the next continuation byte
  uint8_t hi_ = 0xBF;
};

// Decodes a whole text; each bad part becomes kBadChar.
std::u32string DecodeUtf8(std::string_view text);
// Appends the UTF-8 form of c (a value past U+10FFFF or a surrogate becomes U+FFFD).
void AppendUtf8(char32_t c, std::string* out);
// The same into out (room for 4 bytes); returns the count of bytes.
int EncodeUtf8(char32_t c, char* out);

// The text without a UTF-8 byte-order mark at its start.
std::string_view SkipUtf8Bom(std::string_view text);

// Whether a script read without a charset looks like UTF-8: it has bytes above 127, they all
// form valid multi-byte sequences, and each of those decodes to a Cyrillic letter (U+0400 to
// U+04FF) or a Latin-1 letter. Only then is UTF-8 worth a warning: every continuation byte
// is also a code page 866 letter, so the bytes alone prove little.
bool ScriptLooksUtf8(std::string_view bytes);
