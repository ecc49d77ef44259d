// The body and kludge searches: one SearchState carried over every chunk of the stored body,
// or over every kludge line, so that a match across a chunk or line boundary is found.
#include "jam/jam_reader.h"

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
bool JamReader::FindInBodyLiteral(const SearchPattern& p) {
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
