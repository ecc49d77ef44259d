// Area lines and their options.
#include "app/areas/fidoconfig_area_line.h"

#include "app/areas/config_words.h"

namespace {

// Options followed by a value, which must not be read as a path or another option.
bool TakesValue(const std::string& option) {
  static const char* const kWithValue[] = {
      "-a",  "-b",         "-g",           "-d",    "-p",      "-$m",    "-lr",
      "-lw", "-dupeCheck", "-dupeHistory", "-scan", "-tooOld", "-tooNew"};
  for (const char* name : kWithValue) {
    if (SameWord(option, name)) return true;
  }
  return false;
}

AreaFormat FormatOfType(const std::string& type) {
  if (SameWord(type, "Jam")) return AreaFormat::kJam;
  if (SameWord(type, "Squish")) return AreaFormat::kSquish;
  if (SameWord(type, "Msg")) return AreaFormat::kMsg;
  return AreaFormat::kOther;
}

// The bad mail area may hold echomail and netmail alike; dupes are echomail.
AreaKind KindOf(AreaKeyword keyword) {
  switch (keyword) {
    case AreaKeyword::kEcho:
    case AreaKeyword::kDupe:
      return AreaKind::kEchomail;
    case AreaKeyword::kNetmail:
      return AreaKind::kNetmail;
    case AreaKeyword::kLocal:
      return AreaKind::kLocal;
    default:
      return AreaKind::kUnknown;
  }
}

// What the two readers below need from the options. The flag has_type is separate because -b may
// be followed by an empty quoted word.
struct Options {
  bool has_type = false;
  std::string type;
  bool pass = false;
};

// Walks the words from index from on and steps over each value, so that it is not taken for an
// option: in -d -pass -b Jam, -pass is the value of -d, and only the type Jam is recorded. A later
// -b replaces an earlier one.
Options ScanOptions(const std::vector<std::string>& words, size_t from) {
  Options options;
  for (size_t i = from; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (SameWord(word, "-pass")) {
      options.pass = true;
    } else if (TakesValue(word)) {
      // A -b that is the last word has no value and leaves the type unset.
      if (SameWord(word, "-b") && i + 1 < words.size()) {
        options.has_type = true;
        options.type = words[i + 1];
      }
      ++i;
    }
  }
  return options;
}

}  // namespace

AreaKeyword AreaKeywordOf(std::string_view keyword) {
  if (SameWord(keyword, "EchoArea")) return AreaKeyword::kEcho;
  if (SameWord(keyword, "NetmailArea") || SameWord(keyword, "NetArea")) {
    return AreaKeyword::kNetmail;
  }
  if (SameWord(keyword, "LocalArea")) return AreaKeyword::kLocal;
  if (SameWord(keyword, "BadArea")) return AreaKeyword::kBad;
  if (SameWord(keyword, "DupeArea")) return AreaKeyword::kDupe;
  if (SameWord(keyword, "EchoAreaDefaults")) return AreaKeyword::kDefaults;
  return AreaKeyword::kNone;
}

AreaDefaults ReadAreaDefaults(const std::vector<std::string>& words) {
  AreaDefaults defaults;
  // Returns blank defaults, which wipe out those of an earlier line when the caller assigns them.
  if (words.empty() || (words.size() == 1 && SameWord(words[0], "off"))) return defaults;
  Options options = ScanOptions(words, 0);
  defaults.has_type = options.has_type;
  // Without -b the type is empty and this gives kOther, so format means something only when
  // has_type is set.
  defaults.format = FormatOfType(options.type);
  defaults.passthrough = options.pass;
  for (const std::string& word : words) {
    if (SameWord(word, "passthrough")) defaults.passthrough = true;
  }
  return defaults;
}

// Checks before it writes: *area stays untouched when the result is false, while *unknown_type is
// cleared on each call.
bool ReadAreaWords(const std::vector<std::string>& words, AreaKeyword keyword,
                   const AreaDefaults& given, Area* area, std::string* unknown_type) {
  unknown_type->clear();
  if (words.empty() || words[0].empty() || words[0][0] == '-') return false;
  bool uses_defaults = keyword == AreaKeyword::kEcho || keyword == AreaKeyword::kBad ||
                       keyword == AreaKeyword::kDupe;
  AreaDefaults defaults = uses_defaults ? given : AreaDefaults();
  // An option as the second word means there is no path, and the option scan then starts at index
  // 1 instead of 2.
  bool has_path = words.size() >= 2 && !words[1].empty() && words[1][0] != '-';
  Options options = ScanOptions(words, has_path ? 2 : 1);
  // One of the three is enough, so under a passthrough default the path and -b of a line are not
  // used.
  bool passthrough =
      options.pass || defaults.passthrough || (has_path && SameWord(words[1], "passthrough"));
  if (!has_path && !passthrough) return false;
  area->tag = words[0];
  area->kind = KindOf(keyword);
  if (passthrough) {
    area->path.clear();
    area->format = AreaFormat::kPassthrough;
    return true;
  }
  area->path = words[1];
  // The line's own -b comes first, then the type from the defaults, then Squish. Only an unknown
  // type on the line itself is reported through *unknown_type.
  if (options.has_type) {
    area->format = FormatOfType(options.type);
    if (area->format == AreaFormat::kOther) *unknown_type = options.type;
  } else {
    area->format = defaults.has_type ? defaults.format : AreaFormat::kSquish;
  }
  return true;
}
