// The tables of one charset, built once from iconv and kept for the rest of the program.
// A single-byte charset gets, for each byte, its character and its fold class byte: one
// byte value per folded character of that charset (the folded ASCII character itself below
// 128), so that a text stored as class bytes is searched by the byte searches with patterns
// translated to the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "script/pattern_machine.h"

enum class CharsetKind {
  kSingleByte,  // every byte alone is one character or undefined
  kUtf8,
  kOther,  // multi-byte or stateful: decoded by iconv as a whole
};

class Charset {
 public:
  const std::string& name() const { return name_; }
  CharsetKind kind() const { return kind_; }
  // Distinct for every charset made, counted from 0.
  int id() const { return id_; }

  // Single-byte charsets only. The character of byte b, kBadChar where undefined.
  char32_t ToUnicode(uint8_t b) const { return to_unicode_[b]; }
  // Byte -> fold class byte: the table a text is folded with before the byte searches.
  const std::array<uint8_t, 256>& FoldClasses() const { return fold_class_; }
  // The classes of the class bytes, for the classed search.
  const ByteClasses& Classes() const { return classes_; }
  // The class byte of a folded character, or -1 when no byte of the charset folds to it.
  int ClassByteOf(char32_t folded) const;
  // The folded character a class byte stands for (kBadChar for the undefined bytes' class,
  // 0 for a value no byte uses).
  char32_t FoldedOfClass(uint8_t k) const { return folded_of_class_[k]; }
  // The byte that encodes c, or -1 when the charset does not hold it.
  int ByteOf(char32_t c) const;

 private:
  friend std::unique_ptr<Charset> MakeCharset(const std::string& name, int id);

  std::string name_;
  CharsetKind kind_ = CharsetKind::kOther;
  int id_ = 0;
  std::array<char32_t, 256> to_unicode_{};
  std::array<uint8_t, 256> fold_class_{};
  std::array<char32_t, 256> folded_of_class_{};
  ByteClasses classes_;
  std::unordered_map<char32_t, uint8_t> class_of_folded_;
  std::unordered_map<char32_t, uint8_t> byte_of_;
};

// The tables of a canonical charset name (see CanonicalCharsetName), made on first use; the
// same object for the same name, from any thread, valid to the end of the program. nullptr
// when iconv cannot convert from the name.
const Charset* FindCharset(const std::string& name);
