// The body and kludge searches: one SearchState carried over every chunk of the stored body,
// or over every kludge line, so that a match across a chunk or line boundary is found.
#include <algorithm>

#include "jam/body_precheck.h"
#include "jam/jam_reader.h"

namespace {

// A longer text is not put together for the pre-check; the scan reads it as it is.
constexpr int32_t kMaxPrecheckText = 65536;

}  // namespace

template <typename Finder>
bool JamReader::SearchBody(const SearchPattern& p, Finder find) const {
  SearchState state{};
  for (const TextChunk& chunk : text_store_)
    if (find(p, state, chunk.data, chunk.used) != -1) return true;
  return false;
}

template <typename Finder>
bool JamReader::SearchKludges(const SearchPattern& p, Finder find) const {
  SearchState state{};
  if (kludges_due_) {
    // The lines straight from the subfields, without making the list.
    const uint8_t* fold = SearchCaseTable.data();
    uint8_t line[ShortStr::kMaxLen];
    int64_t at = 0;
    Subfield field;
    bool broken = false;
    while (NextSubfield(at, &field, &broken)) {
      const int n = KludgeLine(field, reinterpret_cast<char*>(line));
      if (n < 0) continue;
      for (int k = 0; k < n; ++k) line[k] = fold[line[k]];
      if (find(p, state, line, n) != -1) return true;
    }
    return false;
  }
  for (const std::string& kludge : kludges_) {
    const ShortStr folded = FoldForSearch(ShortStr(kludge));
    if (find(p, state, reinterpret_cast<const uint8_t*>(folded.data()), folded.size()) != -1)
      return true;
  }
  return false;
}

bool JamReader::FindInBody(const SearchPattern& p) {
  RunDueScan();
  return SearchBody(p, p.has_classes ? FindClassed : FindWildcard);
}
bool JamReader::BodyRuledOut(const SearchPattern& p) {
  if (!prechecks_) prechecks_ = std::make_shared<BodyPrecheckCache>();
  const BodyPrecheck& check = prechecks_->For(reinterpret_cast<const uint8_t*>(p.text.data()),
                                              p.text.size(), SearchCaseTable.data());
  if (!check.Decisive()) return false;
  // The bytes the scan would read: from its start to the end of the text or of the file.
  const int64_t text_end = TextEnd();
  int64_t left = text_end - scan_from_;
  if (left <= 0 || left > kMaxPrecheckText) return false;
  jdt_->Seek(scan_from_);
  const uint8_t* bytes = nullptr;
  int64_t got = std::min<int64_t>(jdt_->PeekBytes(&bytes), left);
  if (got < left && got > 0) {  // the text leaves the window: put it together
    std::vector<uint8_t>& room = prechecks_->Room();
    room.clear();
    while (got > 0) {
      room.insert(room.end(), bytes, bytes + got);
      jdt_->SkipBytes(static_cast<int32_t>(got));
      left -= got;
      got = left > 0 ? std::min<int64_t>(jdt_->PeekBytes(&bytes), left) : 0;
    }
    bytes = room.data();
    got = static_cast<int64_t>(room.size());
  }
  // Nothing to look at (a failed read delivers nothing): the exact path decides.
  if (got <= 0 || bytes == nullptr) return false;
  return !check.MayOccur(bytes, static_cast<int32_t>(got), scan_width_);
}

bool JamReader::FindInBodyLiteral(const SearchPattern& p) {
  if (scan_due_ && BodyRuledOut(p)) return false;
  RunDueScan();
  return SearchBody(p, FindPlain);
}
bool JamReader::FindInKludges(const SearchPattern& p) {
  return SearchKludges(p, FindWildcard);
}
bool JamReader::FindInKludgesLiteral(const SearchPattern& p) {
  return SearchKludges(p, FindPlain);
}

const std::vector<std::string>& JamReader::KludgeLines() {
  BuildDueKludges();
  return kludges_;
}
