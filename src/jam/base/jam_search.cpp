// The searches of the current message: the body and kludge searches with one state carried
// over every chunk of the stored body or over every kludge line, so that a match across a
// chunk or line boundary is found; and the search by characters (a script with a charset),
// each message read in its own charset. A single-byte charset's text is folded to its class
// bytes and searched by the byte searches with the pattern translated to those bytes; UTF-8
// is decoded while it is searched; any other charset is decoded to UTF-8 first.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "jam/base/jam_reader.h"
#include "script/charset_names.h"
#include "script/charset_recoder.h"
#include "script/search_fold.h"
#include "script/utf8_search.h"

template <typename Visit>
bool JamReader::AnyKludgeLine(Visit visit) const {
  uint8_t line[ShortStr::kMaxLen];
  if (kludges_due_) {
    // The lines straight from the subfields, without making the list.
    int64_t at = 0;
    Subfield field;
    bool broken = false;
    while (NextSubfield(at, &field, &broken)) {
      const int n = KludgeLine(field, reinterpret_cast<char*>(line));
      if (n >= 0 && visit(line, n)) return true;
    }
    return false;
  }
  for (const std::string& kludge : kludges_) {
    const int n = static_cast<int>(std::min<size_t>(kludge.size(), ShortStr::kMaxLen));
    std::memcpy(line, kludge.data(), static_cast<size_t>(n));
    if (visit(line, n)) return true;
  }
  return false;
}

template <typename Finder>
bool JamReader::SearchKludges(const SearchPattern& p, Finder find, const uint8_t* fold) const {
  SearchState state{};
  return AnyKludgeLine([&](uint8_t* line, int n) {
    for (int k = 0; k < n; ++k) line[k] = fold[line[k]];
    return find(p, state, line, n) != -1;
  });
}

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

bool JamReader::FindInBody(const SearchPattern& p) {
  RunDueScan();
  return scan_.SearchBody(p, p.has_classes ? FindClassed : FindWildcard);
}
bool JamReader::FindInBodyLiteral(const SearchPattern& p) {
  if (scan_.IsDue() && scan_.BodyRuledOutBytes(p, SearchCaseTable.data())) return false;
  RunDueScan();
  return scan_.SearchBody(p, FindPlain);
}
bool JamReader::FindInKludges(const SearchPattern& p) {
  return SearchKludges(p, FindWildcard, SearchCaseTable.data());
}
bool JamReader::FindInKludgesLiteral(const SearchPattern& p) {
  return SearchKludges(p, FindPlain, SearchCaseTable.data());
}

const std::vector<std::string>& JamReader::KludgeLines() {
  BuildDueKludges();
  return kludges_;
}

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
      return FindFolded(scan_.OriginRaw().view(), p, find, fold);
    case TextField::kKludges:
      return SearchKludges(p, find, fold);
    case TextField::kBody:
      if (how == CharacterSearch::kLiteral && scan_.IsDue() && scan_.BodyRuledOutBytes(p, fold))
        return false;
      RunDueScan();
      return scan_.SearchBody(p, find);
  }
  return false;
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
      return whole(scan_.OriginRaw().view());
    case TextField::kKludges:
      return AnyKludgeLine([&](const uint8_t* line, int n) { return piece(line, n); });
    case TextField::kBody:
      if (how == CharacterSearch::kLiteral && scan_.IsDue() &&
          charset.kind() == CharsetKind::kUtf8 && scan_.BodyRuledOutUtf8(p.utf8_literal))
        return false;
      RunDueScan();
      return scan_.AnyBodyChunk(piece);
  }
  return false;
}
