// Escaping of the fields of line-based text files.
#include "lib/escaped_field.h"

#include "lib/number_text.h"

std::string EscapeField(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b > ' ' && b < 0x7F && b != '\\') {
      out.push_back(c);
    } else {
      out.append("\\x");
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    }
  }
  return out;
}

bool UnescapeField(std::string_view field, std::string* bytes) {
  bytes->clear();
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      bytes->push_back(field[i]);
      continue;
    }
    if (field.size() - i < 4 || field[i + 1] != 'x') return false;
    const int high = HexDigitValue(field[i + 2]), low = HexDigitValue(field[i + 3]);
    if (high < 0 || low < 0) return false;
    bytes->push_back(static_cast<char>(high * 16 + low));
    i += 3;
  }
  return true;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t from = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > from) fields.push_back(line.substr(from, i - from));
  }
  return fields;
}
