// The progress bar's two code page 866 glyphs on a Unix console: written as their UTF-8
// forms only when the console (standard output, or standard error while a result goes to
// standard output) is a terminal whose locale is UTF-8, bytes exactly everywhere else (pipes,
// files, other locales).
#pragma once

#include <string>

#include "lib/short_str.h"

// Decides once, from isatty of the console's descriptor and the LC_CTYPE locale of the
// environment (after the console's stream is chosen).
void DetectBarGlyphs();
void SetBarGlyphsUtf8(bool utf8);
// The text as it goes to the console: bytes 176 and 219 become U+2591 and U+2588 in UTF-8 mode.
std::string BarForConsole(const ShortStr& text);
