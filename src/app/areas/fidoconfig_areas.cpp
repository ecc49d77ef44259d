// Areas out of the lines a fidoconfig leaves in effect.
#include "app/areas/fidoconfig_areas.h"

#include "app/areas/config_words.h"
#include "app/areas/fidoconfig_area_line.h"
#include "app/areas/fidoconfig_reader.h"

// Turns config lines into areas in one pass. ReadFidoconfigLines first delivers the lines in
// effect, with includes, conditions and variables resolved; each is then split into keyword and
// words, and those with an area keyword are read as areas. The defaults are the one piece of
// parsing state carried from line to line, so a defaults line affects only the areas after it.
// When reading fails, *out stays empty, though warnings may have been added.
Status ReadFidoconfigAreas(const std::string& path, AreaList* out,
                           std::vector<std::string>* warnings,
                           const std::vector<std::string>* main_lines,
                           const FileIdentity& main_identity) {
  out->clear();
  std::vector<ConfigLine> lines;
  Status status = ReadFidoconfigLines(path, &lines, warnings, main_lines, main_identity);
  if (!status) return status;
  AreaDefaults defaults;
  for (const ConfigLine& line : lines) {
    std::string_view keyword_text, rest;
    SplitKeyword(line.text, &keyword_text, &rest);
    AreaKeyword keyword = AreaKeywordOf(keyword_text);
    if (keyword == AreaKeyword::kNone) continue;
    std::vector<std::string> words = SplitWords(rest);
    if (keyword == AreaKeyword::kDefaults) {
      defaults = ReadAreaDefaults(words);
      continue;
    }
    std::string where = "trawlex: " + line.file + ":" + std::to_string(line.line) + ": ";
    Area area;
    std::string unknown_type;
    if (!ReadAreaWords(words, keyword, defaults, &area, &unknown_type)) {
      warnings->push_back(where + std::string(keyword_text) + " without tag or path; skipped");
      continue;
    }
    if (!unknown_type.empty()) {
      warnings->push_back(where + "area " + area.tag + " has the unknown base type " +
                          unknown_type);
    }
    // An unknown base type only brings a warning; the area is still listed, with the format
    // kOther.
    out->push_back(area);
  }
  return Status::Ok();
}
