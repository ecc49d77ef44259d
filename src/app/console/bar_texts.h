// The lines of the progress bar, byte for byte as batch logs have always seen them. The bar's
// glyphs are code page 866 bytes here; bar_glyphs.h turns them into UTF-8 for a terminal that
// wants it.
#pragma once

#include <cstdint>

#include "lib/short_str.h"

constexpr unsigned char kBarEmpty = 176;  // light shade
constexpr unsigned char kBarFull = 219;   // full block
constexpr int kBarWidth = 60;

// CR, the bar of done out of count, the percentage and the found count; no line end. The bar
// has kBarWidth cells but on a narrow terminal (progress_display.h).
ShortStr ProgressLine(int32_t count, int32_t done, int32_t found, int cells = kBarWidth);
// CR, the bar, " 100%" and ten blanks (the width of what they wipe); no line end.
ShortStr FinalLine(int32_t count, int32_t done, int cells = kBarWidth, int blanks = 10);
