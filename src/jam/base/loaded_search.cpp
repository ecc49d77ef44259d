// The searches of a message held in memory: the body and kludge searches with one state over
// the whole body or over all kludge lines, and the search by characters in the message's
// charset, as JamReader searches (jam_search.cpp, character_search.h); a literal body search
// goes through the first stage first, as JAM's does.
#include <array>
#include <climits>
#include <memory>
#include <string>

#include "jam/base/loaded_message_base.h"
#include "jam/scan/character_search.h"
#include "script/charset_recoder.h"
#include "script/pattern_byte_sets.h"
#include "script/search_fold.h"
#include "script/utf8_search.h"

// Tells whether a pattern occurs in the body, the kludge lines or a header field of the loaded
// message. The byte searches fold through SearchCaseTable, while FindCharacters first settles the
// message's charset and then takes one of two routes: class bytes for a single-byte charset,
// Utf8PieceSearch for the others. Body and origin searches run the due scan first, and kludge
// searches need the completed form, since kludges_ is empty until then. The charset, once found,
// is kept in charset_ and serves both the scan's fold and the searches.
template <typename Finder>
bool LoadedMessageBase::SearchKludges(const SearchPattern& p, Finder find,
                                      const uint8_t* fold) const {
  SearchState state{};
  uint8_t line[ShortStr::kMaxLen];
  for (const std::string& kludge : kludges_) {
    const int n = static_cast<int>(std::min<size_t>(kludge.size(), ShortStr::kMaxLen));
    // Folds into a local copy, so kludges_ keeps its original bytes for KludgeLines and
    // TakeMessage.
    for (int k = 0; k < n; ++k) line[k] = fold[static_cast<uint8_t>(kludge[k])];
    if (find(p, state, line, n) != -1) return true;
  }
  return false;
}

bool LoadedMessageBase::FindInBody(const SearchPattern& p) {
  RunDueScan();
  return scan_.SearchBody(p, p.has_classes ? FindClassed : FindWildcard);
}
// While the toss is due form_.text is still empty, so the text to look at comes from DueText
// instead.
bool LoadedMessageBase::BodyRuledOut(const SearchPattern& p) {
  const std::string_view text = toss_due_ ? DueText() : std::string_view(form_.text);
  return scan_.BodyRuledOutBytes(p, SearchCaseTable.data(), &text);
}

// The first stage is asked only while the scan is due; when it rules the message out, neither the
// scan nor a due toss is run. Once the scan has run, its stored body is searched directly.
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
  // In byte mode there is no fallback and charset_ stays null, so null is returned without
  // completing the form.
  if (fallback_charset_ == nullptr || charset_ != nullptr) return charset_;
  Complete();
  MessageCharset declared;
  for (const std::string& kludge : kludges_) {
    declared.SeeKludge(std::string_view(kludge).substr(0, ShortStr::kMaxLen));
  }
  charset_ = charset_lookup_.Find(declared, *fallback_charset_);
  return charset_;
}

// RunDueScan calls this to get an argument for the scan it is about to run, so the charset has to
// come from the kludge lines alone and nothing here may ask for a scan result.
const uint8_t* LoadedMessageBase::ScanFold() {
  return ScanFoldOf(MessageCharsetNow());
}

bool LoadedMessageBase::FindCharacters(TextField field, const UnicodeTextPattern& p,
                                       CharacterSearch how) {
  const Charset* charset = MessageCharsetNow();
  if (charset == nullptr) return false;
  if (charset->kind() != CharsetKind::kSingleByte) return FindInUtf8(field, p, how, *charset);
  // Declared here because the pattern returned may lie in spare, which must then last until the
  // search is done; a null result counts as no match.
  SearchPattern spare;
  const SearchPattern* bytes = ClassBytesOf(p, how, *charset, &spare);
  return bytes != nullptr && FindInClassBytes(field, *bytes, how, *charset);
}

bool LoadedMessageBase::FindInClassBytes(TextField field, const SearchPattern& p,
                                         CharacterSearch how, const Charset& charset) {
  const ByteFinder find = FinderOf(how);
  const uint8_t* fold = charset.FoldClasses().data();
  switch (field) {
    case TextField::kSubject:
      return FindFolded(subject_.view(), p, find, fold);
    case TextField::kFrom:
      return FindFolded(from_.view(), p, find, fold);
    case TextField::kTo:
      return FindFolded(to_.view(), p, find, fold);
    case TextField::kOrigin:
      RunDueScan();
      return FindFolded(scan_.OriginRaw().view(), p, find, fold);
    case TextField::kKludges:
      // No Complete is needed: FindCharacters has already found the charset, which completes the
      // form.
      return SearchKludges(p, find, fold);
    case TextField::kBody:
      RunDueScan();
      // Takes no fold, unlike the other fields, because the scan has already folded the stored
      // body through ScanFold.
      return scan_.SearchBody(p, find);
  }
  return false;
}

bool LoadedMessageBase::FindInUtf8(TextField field, const UnicodeTextPattern& p,
                                   CharacterSearch how, const Charset& charset) {
  // One piece of text at a time, with the state carried on from the piece before.
  Utf8PieceSearch search(p, how, charset);
  auto piece = [&](const uint8_t* text, int32_t n) { return search.Piece(text, n); };
  auto whole = [&](std::string_view s) { return search.Whole(s); };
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
