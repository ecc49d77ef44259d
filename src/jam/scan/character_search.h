// What the searches by characters (a script with a charset) of every format share: the
// charset a message's kludges declare, the fold the text scan uses under it, the byte search
// of a single-byte charset's fields folded to its class bytes, and the UTF-8 search through
// the pieces of a text (chunks, kludge lines) with one state over all of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/charset_names.h"
#include "script/charset_tables.h"
#include "script/pattern_search.h"
#include "script/unicode_text_pattern.h"
#include "script/utf8_search.h"

using ByteFinder = int32_t (*)(const SearchPattern&, SearchState&, const uint8_t*, int32_t);

// The table the text scan folds the body with: SearchCaseTable without message charsets
// (nullptr), the class bytes of a single-byte charset, and for the others ASCII letters to
// upper case (the scan finds "* Origin" by them) with every other byte kept for the decoder.
const uint8_t* ScanFoldOf(const Charset* charset);
ByteFinder FinderOf(CharacterSearch how);
// The bytes of p in the single-byte charset (built into spare where they are not kept), or
// nullptr where p cannot be spelled in it.
const SearchPattern* ClassBytesOf(const UnicodeTextPattern& p, CharacterSearch how,
                                  const Charset& charset, SearchPattern* spare);
// A field of at most 255 bytes, folded through fold and searched.
bool FindFolded(std::string_view field, const SearchPattern& p, ByteFinder find,
                const uint8_t* fold);

// The charset that a message's kludges declare (fallback where they name none, or one
// unknown); the last answer is kept, as the messages of an area mostly declare the same.
class CharsetLookup {
 public:
  const Charset* Find(const MessageCharset& declared, const Charset& fallback);

 private:
  MessageCharset last_declared_;
  const Charset* last_charset_ = nullptr;
};

// The UTF-8 search of p through pieces of a text in charset (one not single-byte): UTF-8 as
// it is, any other charset decoded first; the state is carried on from piece to piece.
class Utf8PieceSearch {
 public:
  Utf8PieceSearch(const UnicodeTextPattern& p, CharacterSearch how, const Charset& charset)
      : p_(p), how_(how), charset_(charset) {}
  bool Piece(const uint8_t* text, int32_t n);
  bool Whole(std::string_view s) {
    return Piece(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()));
  }

 private:
  const UnicodeTextPattern& p_;
  CharacterSearch how_;
  const Charset& charset_;
  Utf8SearchState state_;
  std::string decoded_;
};
