#include "jam/scan/stage_pattern.h"

#include <algorithm>
#include <vector>

namespace {

// The byte sets of one place, or none when its spellings differ in length.
std::vector<RawByteSet> SetsOfPlace(const std::vector<std::vector<RawByteSet>>& place) {
  if (place.empty()) return {};
  const size_t length = place[0].size();
  std::vector<RawByteSet> sets(length);
  for (const auto& spelling : place) {
    if (spelling.size() != length) return {};
    for (size_t k = 0; k < length; ++k) sets[k] |= spelling[k];
  }
  return sets;
}

}  // namespace

bool LinearOf(const StagePattern& pattern, LinearPattern* out) {
  // A stored match holds every stretch of the pattern, so the longest one stands for it.
  std::vector<RawByteSet> best, run;
  for (const auto& place : pattern.places) {
    const std::vector<RawByteSet> sets = SetsOfPlace(place);
    if (sets.empty()) {
      run.clear();
      continue;
    }
    run.insert(run.end(), sets.begin(), sets.end());
    if (run.size() > best.size()) best = run;
  }
  if (best.empty()) return false;
  if (best.size() > LinearPattern::kMaxPlaces) best.resize(LinearPattern::kMaxPlaces);
  *out = LinearPattern{};
  out->length = static_cast<int>(best.size());
  for (int k = 0; k < out->length; ++k)
    for (int b = 0; b < 256; ++b)
      if (best[k].test(static_cast<size_t>(b))) out->masks[b] |= uint64_t{1} << k;
  out->last = uint64_t{1} << (out->length - 1);
  out->prefixes = out->last - 1;
  out->blank_first = best[0].test(' ');
  return true;
}
