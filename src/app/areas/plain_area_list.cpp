// Lines of a plain area list into areas.
#include "app/areas/plain_area_list.h"

#include "app/areas/config_words.h"

namespace {

// Trailing slashes are dropped first, so "/mail/jam/" gives "jam". A path of slashes only shrinks
// to "/" and is returned whole, because cutting after its last slash would leave an empty tag.
std::string LastPart(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos || path.size() == 1 ? path
                                                                         : path.substr(slash + 1));
}

}  // namespace

AreaList ReadPlainAreaList(const std::vector<std::string>& lines) {
  AreaList areas;
  for (const std::string& line : lines) {
    std::string_view first, rest;
    SplitKeyword(line, &first, &rest);
    if (first.empty() || first[0] == '#') continue;
    Area area;
    area.format = AreaFormat::kJam;
    // The line held a single word, so that is the path and the tag has to be made from it.
    if (rest.empty()) {
      area.tag = LastPart(first);
      area.path = std::string(first);
    } else {
      area.tag = std::string(first);
      area.path = std::string(rest);
    }
    areas.push_back(area);
  }
  return areas;
}
