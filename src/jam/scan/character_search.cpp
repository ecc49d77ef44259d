// The search by characters (a script with a charset): each message read in its own charset.
// A single-byte charset's text is folded to its class bytes and searched by the byte
// searches with the pattern translated to those bytes; UTF-8 is decoded while it is
// searched; any other charset is decoded to UTF-8 first.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "jam/base/jam_reader.h"
#include "jam/scan/first_stage.h"
#include "jam/scan/text_search_templates.h"
#include "script/charset_names.h"
#include "script/charset_recoder.h"
#include "script/utf8_search.h"

namespace {

// The body fold of a charset that is not single-byte: ASCII letters to upper case (the
// text scan finds "* Origin" by it), every other byte kept for the decoder.
constexpr std::array<uint8_t, 256> MakeAsciiFold() {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<uint8_t>(b >= 'a' && b <= 'z' ? b - 32 : b);
  return t;
}
constexpr std::array<uint8_t, 256> kAsciiFold = MakeAsciiFold();

using ByteFinder = int32_t (*)(const SearchPattern&, SearchState&, const uint8_t*, int32_t);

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

bool FindFolded(std::string_view field, const SearchPattern& p, ByteFinder find,
                const uint8_t* fold) {
  uint8_t text[ShortStr::kMaxLen];
  const int n = static_cast<int>(std::min<size_t>(field.size(), ShortStr::kMaxLen));
  for (int k = 0; k < n; ++k) text[k] = fold[static_cast<uint8_t>(field[k])];
  SearchState state{};
  return find(p, state, text, n) != -1;
}

}  // namespace

const Charset* JamReader::MessageCharsetNow() {
  if (fallback_charset_ == nullptr || charset_ != nullptr) return charset_;
  MessageCharset declared;
  AnyKludgeLine([&](const uint8_t* line, int n) {
    // Every kludge that names a charset (CHRS, CHARSET, CODEPAGE) begins with a C.
    if (n == 0 || (line[0] | 0x20) != 'c') return false;
    declared.SeeKludge(std::string_view(reinterpret_cast<const char*>(line), n));
    return false;
  });
  if (last_charset_ == nullptr || !(declared == last_declared_)) {
    const Charset* found = FindCharset(declared.Result(fallback_charset_->name()));
    last_charset_ = found != nullptr ? found : fallback_charset_;
    last_declared_ = declared;
  }
  charset_ = last_charset_;
  return charset_;
}

const uint8_t* JamReader::ScanFold() {
  const Charset* charset = MessageCharsetNow();
  if (charset == nullptr) return SearchCaseTable.data();
  return charset->kind() == CharsetKind::kSingleByte ? charset->FoldClasses().data()
                                                     : kAsciiFold.data();
}

bool JamReader::FindCharacters(TextField field, const UnicodeTextPattern& p, CharacterSearch how) {
  const Charset* charset = MessageCharsetNow();
  if (charset == nullptr) return false;
  if (charset->kind() != CharsetKind::kSingleByte) return FindInUtf8(field, p, how, *charset);
  SearchPattern spare;
  const CharsetPatterns& patterns = how == CharacterSearch::kLiteral ? p.literal : p.wildcard;
  const SearchPattern* bytes = patterns.For(*charset, &spare);
  return bytes != nullptr && FindInClassBytes(field, *bytes, how, *charset);
}

bool JamReader::FindInClassBytes(TextField field, const SearchPattern& p, CharacterSearch how,
                                 const Charset& charset) {
  const ByteFinder find = FinderOf(how);
  const uint8_t* fold = charset.FoldClasses().data();
  switch (field) {
    case TextField::kSubject:
      return FindFolded(subject_, p, find, fold);
    case TextField::kFrom:
      return FindFolded(from_, p, find, fold);
    case TextField::kTo:
      return FindFolded(to_, p, find, fold);
    case TextField::kOrigin:
      RunDueScan();
      return FindFolded(origin_raw_.view(), p, find, fold);
    case TextField::kKludges:
      return SearchKludges(p, find, fold);
    case TextField::kBody:
      if (how == CharacterSearch::kLiteral && scan_due_ && BodyRuledOutBytes(p, fold)) return false;
      RunDueScan();
      return SearchBody(p, find);
  }
  return false;
}

bool JamReader::BodyRuledOutUtf8(const Utf8Pattern& p) {
  static const char kUtf8Stage = 0;  // the UTF-8 search's stage among the fold tables
  const std::u32string& chars = p.Chars();
  const std::string_view key(reinterpret_cast<const char*>(chars.data()),
                             chars.size() * sizeof(char32_t));
  return BodyRuledOut(&kUtf8Stage, key, [&] { return StagePatternOfUtf8(Utf8SpellingsOf(chars)); });
}

bool JamReader::FindInUtf8(TextField field, const UnicodeTextPattern& p, CharacterSearch how,
                           const Charset& charset) {
  Utf8SearchState state;
  std::string decoded;
  // One piece of text, with the state carried on from the piece before.
  auto piece = [&](const uint8_t* text, int32_t n) {
    if (charset.kind() != CharsetKind::kUtf8) {
      decoded.clear();
      DecodeToUtf8(charset, std::string_view(reinterpret_cast<const char*>(text), n), &decoded);
      text = reinterpret_cast<const uint8_t*>(decoded.data());
      n = static_cast<int32_t>(decoded.size());
    }
    const int32_t r =
        how == CharacterSearch::kLiteral
            ? FindUtf8Plain(p.utf8_literal, state, text, n)
            : FindUtf8Wildcard(p.utf8_wildcard, state, text, n, how == CharacterSearch::kClassed);
    return r != -1;
  };
  auto whole = [&](std::string_view s) {
    return piece(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()));
  };
  switch (field) {
    case TextField::kSubject:
      return whole(subject_);
    case TextField::kFrom:
      return whole(from_);
    case TextField::kTo:
      return whole(to_);
    case TextField::kOrigin:
      RunDueScan();
      return whole(origin_raw_.view());
    case TextField::kKludges:
      return AnyKludgeLine([&](const uint8_t* line, int n) { return piece(line, n); });
    case TextField::kBody:
      if (how == CharacterSearch::kLiteral && scan_due_ && charset.kind() == CharsetKind::kUtf8 &&
          BodyRuledOutUtf8(p.utf8_literal))
        return false;
      RunDueScan();
      return AnyBodyChunk(piece);
  }
  return false;
}
