// One area of an area list: its tag, the path of its message base, the format of that base and
// the kind of mail the list says it holds. The run searches the JAM, Squish and *.MSG areas and
// only counts the others.
#pragma once

#include <string>
#include <vector>

#include "jam/base/message_base.h"

enum class AreaFormat : unsigned char {
  kJam,
  kSquish,
  kMsg,          // one *.MSG file per message
  kPassthrough,  // no base at all (path empty)
  kOther,        // a base type this program does not know
};

struct Area {
  std::string tag;
  std::string path;  // as written in the list; empty for a passthrough area
  AreaFormat format = AreaFormat::kJam;
  // Echomail, netmail or local by the keyword of a fidoconfig line: a Squish or *.MSG
  // message gets JAM's bit of it. Unknown for a plain list and the bad mail area.
  AreaKind kind = AreaKind::kUnknown;

  bool operator==(const Area& other) const {
    return tag == other.tag && path == other.path && format == other.format && kind == other.kind;
  }
};

// Every area in the order of the list.
using AreaList = std::vector<Area>;

inline const char* AreaFormatName(AreaFormat format) {
  switch (format) {
    case AreaFormat::kJam:
      return "JAM";
    case AreaFormat::kSquish:
      return "Squish";
    case AreaFormat::kMsg:
      return "MSG";
    case AreaFormat::kPassthrough:
      return "passthrough";
    case AreaFormat::kOther:
      break;
  }
  return "other";
}
