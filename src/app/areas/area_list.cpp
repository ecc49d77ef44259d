// Finding the area list and telling a fidoconfig from a plain list.
#include "app/areas/area_list.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

#include "app/areas/config_words.h"
#include "app/areas/fidoconfig_areas.h"
#include "app/areas/plain_area_list.h"
#include "app/areas/text_lines.h"
#include "lib/file_names.h"

namespace {

// Words a fidoconfig line may begin with, as far as they tell the kind of the file; an area
// tag of a plain list hardly ever is one of them.
const char* const kFidoconfigKeywords[] = {
    "include",
    "set",
    "if",
    "ifdef",
    "ifndef",
    "commentchar",
    "echoarea",
    "netmailarea",
    "netarea",
    "localarea",
    "badarea",
    "dupearea",
    "echoareadefaults",
    "version",
    "name",
    "sysop",
    "location",
    "address",
    "inbound",
    "protinbound",
    "localinbound",
    "tempinbound",
    "outbound",
    "tempoutbound",
    "logfiledir",
    "loglevels",
    "screenloglevels",
    "dupehistorydir",
    "nodelistdir",
    "msgbasedir",
    "link",
    "route",
    "echotosslog",
    "lockfile",
    "pack",
    "unpack",
    "filearea",
    "carbonto",
    "areafixhelp",
    "robotsarea",
};

bool IsFidoconfigKeyword(std::string_view word) {
  for (const char* keyword : kFidoconfigKeywords) {
    if (SameWord(word, keyword)) return true;
  }
  return false;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::vector<std::string> DefaultFidoconfigPlaces() {
  return {"/etc/fido/config", "/etc/husky/config", "/usr/local/etc/fido/config"};
}

std::string FindFidoconfig(const std::vector<std::string>& places) {
  const char* env = std::getenv("FIDOCONFIG");
  if (env != nullptr && *env != '\0') return env;
  for (const std::string& place : places) {
    if (Exists(place)) return place;
  }
  return std::string();
}

bool LooksLikeFidoconfig(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    std::string_view keyword, rest;
    SplitKeyword(line, &keyword, &rest);
    if (keyword.empty() || std::string_view("!#$%;").find(keyword[0]) != std::string_view::npos) {
      continue;
    }
    return IsFidoconfigKeyword(keyword);
  }
  return false;
}

Status ReadAreaList(const std::string& file_or_empty, AreaList* out,
                    std::vector<std::string>* warnings) {
  out->clear();
  if (file_or_empty.empty()) {
    std::vector<std::string> places = DefaultFidoconfigPlaces();
    std::string found = FindFidoconfig(places);
    if (found.empty()) {
      std::string searched = "$FIDOCONFIG";
      for (const std::string& place : places) searched += ", " + place;
      return Status::RunError(kDosFileNotFound, "Search for a fidoconfig (" + searched + ")");
    }
    return ReadFidoconfigAreas(found, out, warnings);
  }
  std::vector<std::string> lines;
  FileIdentity identity;
  Status status = ReadTextLines(file_or_empty, &lines, &identity);
  if (!status) return status;
  // The lines read here are the ones parsed: a list that can be read once (a pipe) is not
  // read a second time.
  if (LooksLikeFidoconfig(lines)) {
    return ReadFidoconfigAreas(file_or_empty, out, warnings, &lines, identity);
  }
  *out = ReadPlainAreaList(lines);
  return Status::Ok();
}
