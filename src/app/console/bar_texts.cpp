// The progress bar's lines.
#include "app/console/bar_texts.h"

#include "lib/string_helpers.h"

namespace {
ShortStr Bar(int cells, int32_t count, int32_t done) {
  if (cells <= 0) return ShortStr();  // a terminal too narrow for any cell
  return ProgressBar(cells, count, done, static_cast<char>(kBarEmpty), static_cast<char>(kBarFull));
}
}  // namespace

ShortStr ProgressLine(int32_t count, int32_t done, int32_t found, int cells) {
  // The product is taken in 64 bits so that bases beyond 21 million records still show
  // a true percentage.
  int64_t percent = count == 0 ? 0 : static_cast<int64_t>(done) * 100 / count;
  return ShortStr("\r") + Bar(cells, count, done) + " " +
         ZeroPad(static_cast<int32_t>(percent), 0) + "%, msg: " + ZeroPad(found, 0);
}

ShortStr FinalLine(int32_t count, int32_t done, int cells, int blanks) {
  return ShortStr("\r") + Bar(cells, count, done) + " 100%" + Spaces(blanks);
}
