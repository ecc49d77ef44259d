// Console form of the bar glyphs; see bar_glyphs.h.
#include "app/console/bar_glyphs.h"

#include <langinfo.h>
#include <unistd.h>

#include <strings.h>
#include <clocale>
#include <cstring>

#include "app/console/bar_texts.h"
#include "app/console/console.h"

namespace {
bool g_utf8 = false;

bool LocaleIsUtf8() {
  // The locale is asked for once and set back to "C", so that nothing else of the program
  // changes with the user's environment.
  const char* set = std::setlocale(LC_CTYPE, "");
  bool utf8 = false;
  if (set != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    utf8 = codeset != nullptr &&
           (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
  }
  std::setlocale(LC_CTYPE, "C");
  return utf8;
}
}  // namespace

void DetectBarGlyphs() {
  g_utf8 = isatty(ConsoleDescriptor()) == 1 && LocaleIsUtf8();
}

void SetBarGlyphsUtf8(bool utf8) {
  g_utf8 = utf8;
}

std::string BarForConsole(const ShortStr& text) {
  if (!g_utf8) return text.str();
  std::string out;
  out.reserve(static_cast<size_t>(text.size()) * 3);
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == kBarEmpty) {
      out += "\xE2\x96\x91";
    } else if (text[i] == kBarFull) {
      out += "\xE2\x96\x88";
    } else {
      out += static_cast<char>(text[i]);
    }
  }
  return out;
}
