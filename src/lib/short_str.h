// ShortStr: the program's text type, at most 255 bytes. Every operation that would make a
// longer text cuts it at 255 bytes, as the file formats and console texts rely on.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class ShortStr {
 public:
  static constexpr int kMaxLen = 255;

  ShortStr() = default;
  ShortStr(const char* text) { Assign(std::string_view(text)); }  // NOLINT: implicit by design
  ShortStr(std::string_view text) { Assign(text); }               // NOLINT
  ShortStr(const std::string& text) { Assign(text); }             // NOLINT

  int size() const { return len_; }
  bool empty() const { return len_ == 0; }
  const char* data() const { return data_; }
  char* data() { return data_; }
  std::string_view view() const { return std::string_view(data_, len_); }
  std::string str() const { return std::string(data_, len_); }

  // Byte at 0-based index i (0 <= i < size()).
  unsigned char operator[](int i) const { return static_cast<unsigned char>(data_[i]); }
  void Set(int i, unsigned char c) { data_[i] = static_cast<char>(c); }

  void Assign(std::string_view text);
  ShortStr& Append(std::string_view text);
  ShortStr& Append(const ShortStr& text) { return Append(text.view()); }
  ShortStr& Append(const char* text) { return Append(std::string_view(text)); }
  ShortStr& PushBack(char c) { return Append(std::string_view(&c, 1)); }
  ShortStr& operator+=(std::string_view text) { return Append(text); }
  ShortStr& operator+=(const char* text) { return Append(std::string_view(text)); }
  ShortStr& operator+=(const ShortStr& text) { return Append(text.view()); }
  ShortStr& operator+=(char c) { return PushBack(c); }

  // Shortens to n bytes (n <= size()); a larger n is ignored.
  void Truncate(int n) {
    if (n >= 0 && n < len_) len_ = static_cast<uint8_t>(n);
  }
  // Copy of at most n bytes from 0-based index pos.
  ShortStr Sub(int pos, int n = kMaxLen) const;
  // 0-based index of the first occurrence of needle at or after from, or -1.
  int Find(std::string_view needle, int from = 0) const;
  int Find(char c, int from = 0) const { return Find(std::string_view(&c, 1), from); }

  friend bool operator==(const ShortStr& a, const ShortStr& b) { return a.view() == b.view(); }
  friend bool operator!=(const ShortStr& a, const ShortStr& b) { return !(a == b); }

 private:
  uint8_t len_ = 0;
  char data_[kMaxLen] = {};
};

inline ShortStr operator+(ShortStr a, std::string_view b) {
  return a.Append(b);
}
inline ShortStr operator+(ShortStr a, const ShortStr& b) {
  return a.Append(b.view());
}
inline ShortStr operator+(ShortStr a, const char* b) {
  return a.Append(std::string_view(b));
}
inline ShortStr operator+(ShortStr a, const std::string& b) {
  return a.Append(std::string_view(b));
}
inline ShortStr operator+(ShortStr a, char b) {
  return a.PushBack(b);
}
inline ShortStr operator+(const char* a, const ShortStr& b) {
  return ShortStr(a).Append(b);
}
