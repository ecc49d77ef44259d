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
#include "jam/scan/character_search.h"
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
  charset_ = charset_lookup_.Find(declared, *fallback_charset_);
  return charset_;
}

const uint8_t* JamReader::ScanFold() {
  return ScanFoldOf(MessageCharsetNow());
}

bool JamReader::FindCharacters(TextField field, const UnicodeTextPattern& p, CharacterSearch how) {
  const Charset* charset = MessageCharsetNow();
  if (charset == nullptr) return false;
  if (charset->kind() != CharsetKind::kSingleByte) return FindInUtf8(field, p, how, *charset);
  SearchPattern spare;
  const SearchPattern* bytes = ClassBytesOf(p, how, *charset, &spare);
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
  // One piece of text at a time, with the state carried on from the piece before.
  Utf8PieceSearch search(p, how, charset);
  auto piece = [&](const uint8_t* text, int32_t n) { return search.Piece(text, n); };
  auto whole = [&](std::string_view s) { return search.Whole(s); };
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
