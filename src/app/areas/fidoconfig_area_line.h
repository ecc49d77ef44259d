// The area lines of a fidoconfig: <keyword> <tag> <path|passthrough> [options]. Of the
// options only the base type (-b) and -pass matter here; options that take a value are
// skipped with it, link addresses and other flags are ignored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/areas/area.h"

// The base type an EchoAreaDefaults line gives the echo, bad and dupe areas after it.
struct AreaDefaults {
  bool has_type = false;
  AreaFormat format = AreaFormat::kSquish;
  bool passthrough = false;
};

enum class AreaKeyword { kNone, kEcho, kNetmail, kLocal, kBad, kDupe, kDefaults };
// EchoArea, NetmailArea (NetArea), LocalArea, BadArea, DupeArea, EchoAreaDefaults, case-blind.
AreaKeyword AreaKeywordOf(std::string_view keyword);

// The words after EchoAreaDefaults; "off" (or nothing) ends the defaults.
AreaDefaults ReadAreaDefaults(const std::vector<std::string>& words);

// The words after an area keyword. False when the tag or the path is missing (and no
// passthrough default allows leaving out the path). A -b value of a type not known here
// gives AreaFormat::kOther and goes to *unknown_type.
bool ReadAreaWords(const std::vector<std::string>& words, AreaKeyword keyword,
                   const AreaDefaults& defaults, Area* area, std::string* unknown_type);
