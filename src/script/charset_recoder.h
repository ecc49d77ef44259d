// Text from a message's charset for the user: recoded into the user's charset for the text
// export, or decoded to UTF-8.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "script/charset_tables.h"

// Decodes text of any charset; each byte (or bad sequence) that does not decode becomes
// kBadChar. *all_decoded (when given) tells whether every byte decoded.
std::u32string DecodeText(const Charset& from, std::string_view text, bool* all_decoded);

// Recodes text from one charset into another; a character the target cannot hold, and a
// byte that does not decode, becomes "?".
class Recoder {
 public:
  Recoder(const Charset& from, const Charset& to);
  std::string Recode(std::string_view text) const;

 private:
  const Charset& from_;
  const Charset& to_;
  bool by_table_ = false;  // both single-byte: one byte for one byte
  std::array<char, 256> table_{};
};

// Whether the charset holds U+2500 (box drawing light horizontal).
bool HoldsBoxDrawing(const Charset& charset);

// The UTF-8 form of text; a byte that does not decode becomes U+FFFD. True when every byte
// decoded.
bool DecodeToUtf8(const Charset& from, std::string_view text, std::string* out);
