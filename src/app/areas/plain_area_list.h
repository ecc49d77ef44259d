// A plain area list: one area a line, "TAG PATH" or a PATH alone (the tag is then the last
// part of the path); every area of it is a JAM base. A line whose first non-blank byte is
// '#' is a comment, blank lines are skipped. The path is everything after the tag and the
// blanks behind it, so it may hold blanks; a PATH alone may not.
#pragma once

#include <string>
#include <vector>

#include "app/areas/area.h"

AreaList ReadPlainAreaList(const std::vector<std::string>& lines);
