// Name resolution: the FidoNet names by table, the rest by asking iconv whether it converts
// from the name.
#include "script/charset_names.h"
#include "script/iconv_open.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <unordered_map>

namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

// Case-blind in ASCII, without a copy: it runs on every kludge line of every message.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    char x = a[k], y = b[k];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Names are letters, digits and - _ . : + only, so that nothing else reaches iconv (which
// reads "/" as the start of its own options).
bool IsPlainName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    std::strchr("-_.:+", c) != nullptr;
    if (!ok) return false;
  }
  return true;
}

struct Alias {
  const char* name;
  const char* canonical;
};
constexpr Alias kFidoNames[] = {
    {"+7_FIDO", "CP866"},       {"+7", "CP866"},           {"FIDO7", "CP866"},
    {"RUS", "CP866"},           {"IBM866", "CP866"},       {"CP-866", "CP866"},
    {"LATIN-1", "ISO-8859-1"},  {"LATIN-2", "ISO-8859-2"}, {"LATIN-5", "ISO-8859-9"},
    {"LATIN-9", "ISO-8859-15"}, {"UTF8", "UTF-8"},
};

// The answers are kept per thread: a scan asks for the name of every message, and
// iconv_open takes a lock of the whole process. A base that names many charsets only makes
// the cache start over.
bool IconvKnows(const std::string& name) {
  constexpr size_t kKeptAnswers = 256;
  thread_local std::unordered_map<std::string, bool> known;
  const auto kept = known.find(name);
  if (kept != known.end()) return kept->second;
  iconv_t cd = OpenIconv("UTF-8", name.c_str());
  const bool ok = cd != reinterpret_cast<iconv_t>(-1);
  if (ok) CloseIconv(cd);
  if (known.size() >= kKeptAnswers) known.clear();
  known.emplace(name, ok);
  return ok;
}

// The rest of line after the kludge name key (case-blind, with its colon), blanks skipped;
// false when the line is not that kludge.
bool KludgeValue(std::string_view line, std::string_view key, std::string_view* value) {
  if (line.size() < key.size() || !EqualNoCase(line.substr(0, key.size()), key)) return false;
  line.remove_prefix(key.size());
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  *value = line;
  return true;
}

std::string_view FirstWord(std::string_view text) {
  size_t end = 0;
  while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
  return text.substr(0, end);
}

}  // namespace

std::string CanonicalCharsetName(std::string_view name) {
  if (!IsPlainName(name)) return "";
  const std::string upper = Upper(name);
  for (const Alias& alias : kFidoNames)
    if (upper == alias.name) return alias.canonical;
  return IconvKnows(upper) ? upper : "";
}

std::string LocaleCharsetName() {
  const char* current = setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  const std::string name = codeset != nullptr ? codeset : "";
  setlocale(LC_CTYPE, saved.c_str());
  return name;
}

void MessageCharset::SeeKludge(std::string_view line) {
  std::string_view value;
  if (!has_declared_ &&
      (KludgeValue(line, "CHRS:", &value) || KludgeValue(line, "CHARSET:", &value))) {
    declared_ = std::string(FirstWord(value));
    has_declared_ = true;
  } else if (!has_codepage_ && KludgeValue(line, "CODEPAGE:", &value)) {
    codepage_ = std::string(FirstWord(value));
    has_codepage_ = true;
  }
}

std::string MessageCharset::Result(const std::string& fallback) const {
  const bool ibmpc = has_declared_ && EqualNoCase(declared_, "IBMPC");
  if (has_codepage_ && (!has_declared_ || ibmpc)) {
    std::string page = codepage_;
    if (!page.empty() && page[0] >= '0' && page[0] <= '9') page = "CP" + page;
    const std::string name = CanonicalCharsetName(page);
    if (!name.empty()) return name;
  }
  if (!has_declared_ || ibmpc) return fallback;
  const std::string name = CanonicalCharsetName(declared_);
  return name.empty() ? fallback : name;
}
