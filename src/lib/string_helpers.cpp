// String and number helpers over ShortStr.
#include "lib/string_helpers.h"

#include <string>

// Text helpers that leave their input text alone and hand back a new ShortStr, so results stay
// within 255 bytes. Spaces and ProgressBar build on PadRight. GetWord and WordCount step through a
// text with FindWord, adding the last length to the position until a length of 0 ends the walk.
uint8_t UpCaseChar(uint8_t c) {
  return UpperTable[c];
}

ShortStr UpCaseStr(const ShortStr& text) {
  ShortStr out = text;
  for (int i = 0; i < out.size(); ++i) out.Set(i, UpperTable[out[i]]);
  return out;
}

ShortStr TrimLeft(const ShortStr& text) {
  int i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return text.Sub(i);
}

ShortStr TrimRight(const ShortStr& text) {
  int n = text.size();
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == 0)) --n;
  ShortStr out = text;
  out.Truncate(n);
  return out;
}

ShortStr ZeroPad(int32_t number, int width) {
  std::string digits = std::to_string(number);
  // Keeps the last w characters: 7 at width 3 makes "000007", then "007".
  std::string t = "00000" + digits;
  size_t w = width == 0 ? digits.size() : static_cast<size_t>(width);
  if (w >= t.size()) return ShortStr(t);
  return ShortStr(std::string_view(t).substr(t.size() - w));
}

ShortStr Spaces(int count) {
  return PadRight(ShortStr(), ' ', count);
}

ShortStr RepeatStr(const ShortStr& text, int count) {
  ShortStr out;
  // A full text ends the loop early, since further copies would add nothing.
  for (int i = 0; i < count && out.size() < ShortStr::kMaxLen; ++i) out.Append(text);
  return out;
}

ShortStr PadRight(const ShortStr& text, char fill, int width) {
  if (width <= 0) return ShortStr();
  ShortStr out = text;
  while (out.size() < width && out.size() < ShortStr::kMaxLen) out.PushBack(fill);
  // Cuts a text that was longer than width from the start; a width above 255 leaves 255 bytes.
  out.Truncate(width);
  return out;
}

ShortStr ProgressBar(int width, int32_t total, int32_t current, char empty, char full) {
  if (width <= 0) return ShortStr();  // no cell to fill (and no share of one to divide by)
  if (total == current) return PadRight(ShortStr(), full, width);
  // Width 10, total 25, current 12: one cell stands for 25 / 10 = 2, so 6 cells are filled.
  // Current 24 would give 12, cut to 10.
  int64_t filled = 0;
  if (total > 0) {
    // The bar runs ahead of the true share when total is not a multiple of width.
    filled =
        total > width ? current / (total / width) : static_cast<int64_t>(current) * (width / total);
  }
  if (filled < 0) filled = 0;
  if (filled > width) filled = width;
  ShortStr out = PadRight(ShortStr(), empty, width);
  for (int i = 0; i < filled; ++i) out.Set(i, static_cast<unsigned char>(full));
  return out;
}

static bool IsDelimiter(unsigned char c, std::string_view extra) {
  return c == ' ' || c == '\t' || c == 0 ||
         extra.find(static_cast<char>(c)) != std::string_view::npos;
}

// Needs pos >= 1. With no word left, pos falls back to the last byte, which may belong to a word
// already found, so callers must stop at length 0.
void FindWord(const ShortStr& text, std::string_view extra, int& pos, int& length) {
  const int len = text.size();
  while (pos <= len && IsDelimiter(text[pos - 1], extra)) ++pos;
  if (pos > len) {
    pos = len;
    length = 0;
    return;
  }
  length = 0;
  while (pos + length <= len && !IsDelimiter(text[pos + length - 1], extra)) ++length;
}

ShortStr GetWord(const ShortStr& text, std::string_view extra, int n) {
  int pos = 1;
  int length = 0;
  if (n <= 0) return ShortStr();
  for (int k = 0; k < n; ++k) {
    // For "a, b" with extra ",", word 2 is searched from position 2 and found at 4.
    pos += length;
    FindWord(text, extra, pos, length);
    if (length == 0) return ShortStr();
  }
  return text.Sub(pos - 1, length);
}

int WordCount(const ShortStr& text, std::string_view extra) {
  int pos = 1;
  int length = 0;
  int count = 0;
  for (;;) {
    pos += length;
    if (pos > ShortStr::kMaxLen) break;
    FindWord(text, extra, pos, length);
    if (length == 0) break;
    ++count;
  }
  return count;
}
