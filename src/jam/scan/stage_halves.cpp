/*
 * Compares a pattern's places with raw text bytes one by one; the constructor first settles
 * whether halves may be used and where they meet.
 */
#include "jam/scan/stage_halves.h"

namespace {

constexpr uint8_t kCR = 13, kLF = 10;

}  // namespace

HalvesOf::HalvesOf(const LinearPattern& pattern) : pattern_(pattern) {
  if (pattern.length < 1) return;
  for (uint8_t c : {uint8_t{' '}, uint8_t{'\t'}, uint8_t{0}, uint8_t{'>'}, kCR, kLF})
    if (pattern.masks[c] != 0) return;
  // Length 6 gives middle 3: places 0 to 3 and 3 to 5. With length 1 both halves are the whole
  // pattern.
  middle_ = pattern.length / 2;
  usable_ = true;
}

bool HalvesOf::FirstEndsAt(const uint8_t* text, int32_t end) const {
  const int32_t start = end - middle_;
  if (start < 0) return false;
  for (int k = 0; k <= middle_; ++k)
    if (!pattern_.Holds(k, text[start + k])) return false;
  return true;
}

bool HalvesOf::SecondEndsAt(const uint8_t* text, int32_t end) const {
  const int32_t start = end - (pattern_.length - 1);  // where the whole pattern would start
  // Only the second half must lie in the text; start itself may be negative, as the first half may
  // lie elsewhere.
  if (start + middle_ < 0) return false;
  for (int k = middle_; k < pattern_.length; ++k)
    if (!pattern_.Holds(k, text[start + k])) return false;
  return true;
}

bool HalvesOf::WholeAt(const uint8_t* text, int32_t n, int32_t start) const {
  if (start < 0 || start + pattern_.length > n) return false;
  for (int k = 0; k < pattern_.length; ++k)
    if (!pattern_.Holds(k, text[start + k])) return false;
  return true;
}
