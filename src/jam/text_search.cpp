// The body and kludge searches: one SearchState carried over every chunk of the stored body,
// or over every kludge line, so that a match across a chunk or line boundary is found.
#include "jam/jam_reader.h"

template <typename Finder>
bool JamReader::SearchBody(const SearchPattern& p, Finder find) const {
  SearchState state{};
  for (int32_t k = 0; k < text_store_.CCount(); ++k) {
    const TextChunk* chunk = text_store_.CItemPtr(k);
    if (find(p, state, chunk->data, chunk->used) != -1) return true;
  }
  return false;
}

template <typename Finder>
bool JamReader::SearchKludges(const SearchPattern& p, Finder find) const {
  SearchState state{};
  for (const StrNode* node = kludges_; node != nullptr; node = NextNode(node)) {
    const ShortStr folded = FoldForSearch(NodeText(node));
    if (find(p, state, reinterpret_cast<const uint8_t*>(folded.data()), folded.size()) != -1)
      return true;
  }
  return false;
}

bool JamReader::FindInBody(const SearchPattern& p) {
  return SearchBody(p, p.has_classes ? FindClassed : FindWildcard);
}
bool JamReader::FindInBodyLiteral(const SearchPattern& p) {
  return SearchBody(p, FindPlain);
}
bool JamReader::FindInKludges(const SearchPattern& p) {
  return SearchKludges(p, FindWildcard);
}
bool JamReader::FindInKludgesLiteral(const SearchPattern& p) {
  return SearchKludges(p, FindPlain);
}

std::vector<std::string> JamReader::KludgeLines() const {
  std::vector<std::string> lines;
  for (const StrNode* node = kludges_; node != nullptr; node = NextNode(node))
    lines.push_back(NodeText(node).str());
  return lines;
}
