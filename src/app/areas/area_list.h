// The area list of --areas[=FILE]: the areas of a fidoconfig, or of a plain list, in the
// order of the file, each with tag, path and base format.
//
// Which kind FILE is: the first significant line decides (blank lines and lines starting
// with one of the comment characters !#$%; are passed over). When its first word is a
// fidoconfig keyword (see kFidoconfigKeywords in area_list.cpp: the directives, the area
// keywords and the usual opening lines of a main file such as version, name, sysop, address),
// FILE is a fidoconfig; otherwise it is a plain list (plain_area_list.h). A file with no
// significant line is an empty plain list.
#pragma once

#include <string>
#include <vector>

#include "app/areas/area.h"
#include "lib/status.h"

// Empty name: the fidoconfig as its readers find it (FindFidoconfig). Failures are those of
// ReadTextLines and ReadFidoconfigLines; when no fidoconfig is found, Failure::kRunError with
// code 2 at "Search for a fidoconfig (...)". Warnings start with "trawlex: ".
Status ReadAreaList(const std::string& file_or_empty, AreaList* out,
                    std::vector<std::string>* warnings);

// The places a fidoconfig is looked for after $FIDOCONFIG.
std::vector<std::string> DefaultFidoconfigPlaces();
// $FIDOCONFIG when set and not empty (whether or not the file exists: its reader reports
// that), else the first of places that exists; empty when none does.
std::string FindFidoconfig(const std::vector<std::string>& places);

// Whether the lines are those of a fidoconfig (see above).
bool LooksLikeFidoconfig(const std::vector<std::string>& lines);
