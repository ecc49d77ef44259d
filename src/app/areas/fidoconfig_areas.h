// The areas a fidoconfig defines (with its includes), in the order of the file.
#pragma once

#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/text_lines.h"
#include "lib/status.h"

// Failures as ReadFidoconfigLines; an area line without tag or path is skipped with a
// warning, and so is nothing else: every keyword that is no area is ignored.
Status ReadFidoconfigAreas(const std::string& path, AreaList* out,
                           std::vector<std::string>* warnings,
                           const std::vector<std::string>* main_lines = nullptr,
                           const FileIdentity& main_identity = FileIdentity());
