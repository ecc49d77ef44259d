// The searches over the stored body and the kludge lines that the byte search and the
// search by characters share: one state carried over every chunk or line, so that a match
// across a chunk or line boundary is found.
#pragma once

#include <algorithm>
#include <cstring>

#include "jam/base/jam_reader.h"

template <typename Finder>
bool JamReader::SearchBody(const SearchPattern& p, Finder find) {
  SearchState state{};
  return AnyBodyChunk(
      [&](const uint8_t* data, int32_t n) { return find(p, state, data, n) != -1; });
}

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
