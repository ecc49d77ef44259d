// The names of the formats.
#include "jam/base/message_base.h"

// Gives each format its fixed lower-case name; a value outside the enum gives "jam".
const char* BaseFormatName(BaseFormat format) {
  switch (format) {
    case BaseFormat::kJam:
      return "jam";
    case BaseFormat::kSquish:
      return "squish";
    case BaseFormat::kMsgDir:
      return "msg";
  }
  return "jam";
}
