// Test support for the charset code: texts written in UTF-8 in the tests and brought into
// a charset by iconv itself, and one search run the way the scan is to run it (a single-byte
// text folded to class bytes and searched by the byte searches; UTF-8 by characters), with
// the text cut into given pieces.
#pragma once

#include <iconv.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "script/charset_pattern.h"
#include "script/charset_tables.h"
#include "script/pattern_search.h"
#include "script/utf8_codec.h"
#include "script/utf8_search.h"

namespace charset_test {

// text (UTF-8) in charset; throws when iconv cannot convert it.
inline std::string Encode(const std::string& charset, const std::string& text) {
  iconv_t cd = iconv_open(charset.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no iconv for " + charset);
  std::string out(text.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  char* o = &out[0];
  size_t in_left = text.size(), out_left = out.size();
  size_t r = iconv(cd, &in, &in_left, &o, &out_left);
  if (r != static_cast<size_t>(-1)) r = iconv(cd, nullptr, nullptr, &o, &out_left);  // shift back
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) throw std::runtime_error("not in " + charset + ": " + text);
  out.resize(out.size() - out_left);
  return out;
}

enum class Mode { kPlain, kWildcard, kClassed };

// Pieces of text: cut before each offset of cuts (ascending, inside the text).
inline std::vector<std::string> Cut(const std::string& text, const std::vector<size_t>& cuts) {
  std::vector<std::string> pieces;
  size_t from = 0;
  for (size_t at : cuts) {
    pieces.push_back(text.substr(from, at - from));
    from = at;
  }
  pieces.push_back(text.substr(from));
  return pieces;
}

// Whether pattern (UTF-8, as the script gives it) is found in the pieces of a text in
// charset (the bytes of that charset).
inline bool Search(const Charset& cs, const std::string& pattern, Mode mode,
                   const std::vector<std::string>& pieces) {
  const UnicodePattern up = MakeUnicodePattern(DecodeUtf8(pattern), mode != Mode::kPlain);
  if (cs.kind() == CharsetKind::kUtf8) {
    const Utf8Pattern p(up);
    Utf8SearchState s;
    for (const std::string& piece : pieces) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(piece.data());
      const auto n = static_cast<int32_t>(piece.size());
      const int32_t at = mode == Mode::kPlain
                             ? FindUtf8Plain(p, s, bytes, n)
                             : FindUtf8Wildcard(p, s, bytes, n, mode == Mode::kClassed);
      if (at != -1) return true;
    }
    return false;
  }
  const CharsetPatterns patterns(up);
  SearchPattern spare;
  const SearchPattern* p = patterns.For(cs, &spare);
  if (p == nullptr) return false;
  SearchState s{};
  for (const std::string& piece : pieces) {
    std::string folded = piece;
    for (char& c : folded) c = static_cast<char>(cs.FoldClasses()[static_cast<uint8_t>(c)]);
    const auto* bytes = reinterpret_cast<const uint8_t*>(folded.data());
    const auto n = static_cast<int32_t>(folded.size());
    const int32_t at = mode == Mode::kPlain      ? FindPlain(*p, s, bytes, n)
                       : mode == Mode::kWildcard ? FindWildcard(*p, s, bytes, n)
                                                 : FindClassed(*p, s, bytes, n);
    if (at != -1) return true;
  }
  return false;
}

}  // namespace charset_test
