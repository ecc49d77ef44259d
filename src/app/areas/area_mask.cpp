// Iterative wildcard matching: on a mismatch after '*' the star takes one more byte, which
// keeps the work linear in practice and never recurses.
#include "app/areas/area_mask.h"

namespace {

// ASCII only: bytes outside a to z come back unchanged, whatever the locale.
char Fold(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool WildcardMatch(std::string_view mask, std::string_view text) {
  size_t m = 0, t = 0;
  size_t star = std::string_view::npos, star_text = 0;
  while (t < text.size()) {
    if (m < mask.size() && mask[m] == '*') {
      star = m++;
      star_text = t;
    } else if (m < mask.size() && (mask[m] == '?' || Fold(mask[m]) == Fold(text[t]))) {
      ++m;
      ++t;
    } else if (star != std::string_view::npos) {
      // Lets the last star take one more byte and retries the mask right after it. Mask *AB on
      // AAB: A matches, B fails against the second A, so t goes back to 1 and AB then matches.
      m = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // Mask left over once the text is used up is allowed only if it was all stars.
  return m == mask.size();
}

bool AreaSelected(const std::string& tag, const std::vector<std::string>& masks) {
  bool any_include = false, included = false;
  for (const std::string& mask : masks) {
    if (!mask.empty() && mask[0] == '!') {
      // An exclusion wins wherever it stands in the list, which is why a tag already included
      // still goes through the remaining masks.
      if (WildcardMatch(std::string_view(mask).substr(1), tag)) return false;
    } else {
      any_include = true;
      if (!included && WildcardMatch(mask, tag)) included = true;
    }
  }
  return included || !any_include;
}

bool AnyAreaSelected(const std::vector<std::string>& tags, const std::vector<std::string>& masks) {
  for (const std::string& tag : tags) {
    if (AreaSelected(tag, masks)) return true;
  }
  return false;
}
