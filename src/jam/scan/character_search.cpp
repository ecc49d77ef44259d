// The parts of the search by characters that every format shares, and the first stage of
// its UTF-8 search.
#include "jam/scan/character_search.h"

#include <array>
#include <string>

#include "jam/scan/first_stage.h"
#include "jam/scan/text_scan.h"
#include "script/charset_recoder.h"
#include "script/search_fold.h"

namespace {

constexpr std::array<uint8_t, 256> MakeAsciiFold() {
  std::array<uint8_t, 256> t{};
  // 'o' (111) becomes 'O' (79), while bytes from 128 up map to themselves, so multibyte sequences
  // survive the fold.
  for (int b = 0; b < 256; ++b) t[b] = static_cast<uint8_t>(b >= 'a' && b <= 'z' ? b - 32 : b);
  return t;
}
constexpr std::array<uint8_t, 256> kAsciiFold = MakeAsciiFold();

}  // namespace

const uint8_t* ScanFoldOf(const Charset* charset) {
  if (charset == nullptr) return SearchCaseTable.data();
  return charset->kind() == CharsetKind::kSingleByte ? charset->FoldClasses().data()
                                                     : kAsciiFold.data();
}

ByteFinder FinderOf(CharacterSearch how) {
  switch (how) {
    case CharacterSearch::kLiteral:
      return FindPlain;
    case CharacterSearch::kWildcard:
      return FindWildcard;
    default:
      return FindClassed;
  }
}

const SearchPattern* ClassBytesOf(const UnicodeTextPattern& p, CharacterSearch how,
                                  const Charset& charset, SearchPattern* spare) {
  // kClassed shares the wildcard pattern and differs only in its finder, so FinderOf must be given
  // the same how as this call.
  const CharsetPatterns& patterns = how == CharacterSearch::kLiteral ? p.literal : p.wildcard;
  return patterns.For(charset, spare);
}

bool FindFolded(std::string_view field, const SearchPattern& p, ByteFinder find,
                const uint8_t* fold) {
  uint8_t text[ShortStr::kMaxLen];
  // Bounds the copy to the stack buffer: of a 300-byte field only the first 255 bytes are
  // searched. The state is new for each call, so a match cannot run from one field into the next.
  const int n = static_cast<int>(std::min<size_t>(field.size(), ShortStr::kMaxLen));
  for (int k = 0; k < n; ++k) text[k] = fold[static_cast<uint8_t>(field[k])];
  SearchState state{};
  return find(p, state, text, n) != -1;
}

const Charset* CharsetLookup::Find(const MessageCharset& declared, const Charset& fallback) {
  // The null test covers the first call, when declared may equal the default last_declared_. Only
  // declared is compared, so one lookup must be given the same fallback throughout, and that
  // fallback must outlive it, as its address may be the answer kept.
  if (last_charset_ == nullptr || !(declared == last_declared_)) {
    const Charset* found = FindCharset(declared.Result(fallback.name()));
    last_charset_ = found != nullptr ? found : &fallback;
    last_declared_ = declared;
  }
  return last_charset_;
}

bool Utf8PieceSearch::Piece(const uint8_t* text, int32_t n) {
  if (charset_.kind() != CharsetKind::kUtf8) {
    // The buffer is a member so that its capacity is reused from piece to piece; text points into
    // it only until the next call.
    decoded_.clear();
    DecodeToUtf8(charset_, std::string_view(reinterpret_cast<const char*>(text), n), &decoded_);
    text = reinterpret_cast<const uint8_t*>(decoded_.data());
    n = static_cast<int32_t>(decoded_.size());
  }
  // state_ is not reset here, so a match begun at the end of one piece can be completed in the
  // next. A separate text therefore needs a new object.
  const int32_t r =
      how_ == CharacterSearch::kLiteral
          ? FindUtf8Plain(p_.utf8_literal, state_, text, n)
          : FindUtf8Wildcard(p_.utf8_wildcard, state_, text, n, how_ == CharacterSearch::kClassed);
  return r != -1;
}

bool TextScan::BodyRuledOutUtf8(const Utf8Pattern& p) {
  // Its address, not its value, is passed to BodyRuledOut, which keeps this stage distinct from
  // those named by a fold table.
  static const char kUtf8Stage = 0;  // the UTF-8 search's stage among the fold tables
  const std::u32string& chars = p.Chars();
  // The key is the raw memory of the characters, four bytes each: a pattern of 3 characters gives
  // 12 bytes. It is a view into p, which must stay unchanged during the call.
  const std::string_view key(reinterpret_cast<const char*>(chars.data()),
                             chars.size() * sizeof(char32_t));
  return BodyRuledOut(&kUtf8Stage, key, [&] { return StagePatternOfUtf8(Utf8SpellingsOf(chars)); });
}
