// The searches of a message held in memory: the body and kludge searches with one state over
// the whole body or over all kludge lines, and the search by characters in the message's
// charset, as JamReader searches (text_search.cpp, character_search.cpp); a literal body search
// goes through the first stage first, as JAM's does.
#include <array>
#include <climits>
#include <memory>
#include <string>

#include "jam/base/loaded_message_base.h"
#include "script/charset_recoder.h"
#include "script/pattern_byte_sets.h"
#include "script/search_fold.h"
#include "script/utf8_search.h"

namespace {

// The body fold of a charset that is not single-byte: ASCII letters to upper case, every
// other byte kept for the decoder.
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

bool FindFolded(const ShortStr& field, const SearchPattern& p, ByteFinder find,
                const uint8_t* fold) {
  uint8_t text[ShortStr::kMaxLen];
  const int n = field.size();
  for (int k = 0; k < n; ++k) text[k] = fold[field[k]];
  SearchState state{};
  return find(p, state, text, n) != -1;
}

}  // namespace

template <typename Finder>
bool LoadedMessageBase::SearchKludges(const SearchPattern& p, Finder find,
                                      const uint8_t* fold) const {
  SearchState state{};
  uint8_t line[ShortStr::kMaxLen];
  for (const std::string& kludge : kludges_) {
    const int n = static_cast<int>(std::min<size_t>(kludge.size(), ShortStr::kMaxLen));
    for (int k = 0; k < n; ++k) line[k] = fold[static_cast<uint8_t>(kludge[k])];
    if (find(p, state, line, n) != -1) return true;
  }
  return false;
}

bool LoadedMessageBase::FindInBody(const SearchPattern& p) {
  RunDueScan();
  return scan_.SearchBody(p, p.has_classes ? FindClassed : FindWildcard);
}
bool LoadedMessageBase::BodyRuledOut(const SearchPattern& p) {
  const std::string_view text = toss_due_ ? DueText() : std::string_view(form_.text);
  return scan_.BodyRuledOutBytes(p, SearchCaseTable.data(), &text);
}

bool LoadedMessageBase::FindInBodyLiteral(const SearchPattern& p) {
  if (scan_.IsDue() && BodyRuledOut(p)) return false;
  RunDueScan();
  return scan_.SearchBody(p, FindPlain);
}
bool LoadedMessageBase::FindInKludges(const SearchPattern& p) {
  Complete();
  return SearchKludges(p, FindWildcard, SearchCaseTable.data());
}
bool LoadedMessageBase::FindInKludgesLiteral(const SearchPattern& p) {
  Complete();
  return SearchKludges(p, FindPlain, SearchCaseTable.data());
}

const Charset* LoadedMessageBase::MessageCharsetNow() {
  if (fallback_charset_ == nullptr || charset_ != nullptr) return charset_;
  Complete();
  MessageCharset declared;
  for (const std::string& kludge : kludges_) {
    declared.SeeKludge(std::string_view(kludge).substr(0, ShortStr::kMaxLen));
  }
  if (last_charset_ == nullptr || !(declared == last_declared_)) {
    const Charset* found = FindCharset(declared.Result(fallback_charset_->name()));
    last_charset_ = found != nullptr ? found : fallback_charset_;
    last_declared_ = declared;
  }
  charset_ = last_charset_;
  return charset_;
}

const uint8_t* LoadedMessageBase::ScanFold() {
  const Charset* charset = MessageCharsetNow();
  if (charset == nullptr) return SearchCaseTable.data();
  return charset->kind() == CharsetKind::kSingleByte ? charset->FoldClasses().data()
                                                     : kAsciiFold.data();
}

bool LoadedMessageBase::FindCharacters(TextField field, const UnicodeTextPattern& p,
                                       CharacterSearch how) {
  const Charset* charset = MessageCharsetNow();
  if (charset == nullptr) return false;
  if (charset->kind() != CharsetKind::kSingleByte) return FindInUtf8(field, p, how, *charset);
  SearchPattern spare;
  const CharsetPatterns& patterns = how == CharacterSearch::kLiteral ? p.literal : p.wildcard;
  const SearchPattern* bytes = patterns.For(*charset, &spare);
  return bytes != nullptr && FindInClassBytes(field, *bytes, how, *charset);
}

bool LoadedMessageBase::FindInClassBytes(TextField field, const SearchPattern& p,
                                         CharacterSearch how, const Charset& charset) {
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
      return FindFolded(scan_.OriginRaw(), p, find, fold);
    case TextField::kKludges:
      return SearchKludges(p, find, fold);
    case TextField::kBody:
      RunDueScan();
      return scan_.SearchBody(p, find);
  }
  return false;
}

bool LoadedMessageBase::FindInUtf8(TextField field, const UnicodeTextPattern& p,
                                   CharacterSearch how, const Charset& charset) {
  Utf8SearchState state;
  std::string decoded;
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
      return whole(subject_.view());
    case TextField::kFrom:
      return whole(from_.view());
    case TextField::kTo:
      return whole(to_.view());
    case TextField::kOrigin:
      RunDueScan();
      return whole(scan_.OriginRaw().view());
    case TextField::kKludges:
      for (const std::string& kludge : kludges_) {
        if (whole(std::string_view(kludge).substr(0, ShortStr::kMaxLen))) return true;
      }
      return false;
    case TextField::kBody:
      RunDueScan();
      return scan_.AnyBodyChunk(piece);
  }
  return false;
}
