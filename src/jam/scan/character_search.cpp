// The first stage of the UTF-8 search by characters.
#include <string>

#include "jam/scan/first_stage.h"
#include "jam/scan/text_scan.h"
#include "script/utf8_search.h"

bool TextScan::BodyRuledOutUtf8(const Utf8Pattern& p) {
  static const char kUtf8Stage = 0;  // the UTF-8 search's stage among the fold tables
  const std::u32string& chars = p.Chars();
  const std::string key(reinterpret_cast<const char*>(chars.data()),
                        chars.size() * sizeof(char32_t));
  return BodyRuledOut(&kUtf8Stage, key, [&] { return StagePatternOfUtf8(Utf8SpellingsOf(chars)); });
}
