// Console texts of a run, byte for byte as batch files and their logs have always seen them.
#include "app/run/run_texts.h"

#include "lib/string_helpers.h"

namespace {
// Above 127, so it goes out as one raw byte, which is not valid UTF-8 by itself.
constexpr unsigned char kHorizontalLine = 196;

ShortStr Line(int count) {
  return RepeatStr(ShortStr(std::string(1, static_cast<char>(kHorizontalLine))), count);
}
}  // namespace

ShortStr ProcessedHeaderText(const ShortStr& version) {
  return Line(45) + "[ processed by Trawlex v" + version + "]" + Line(3);
}

ShortStr SelectedHeaderText(const ShortStr& version) {
  return ShortStr(" * Selected by Trawlex v") + version + "\r\n";
}

// SearchApp::Init inserts the line of NewSettingsLine just before the last element, so the "Press
// ESC" line must stay last. A step other than 1 reads as "Backward".
std::vector<ShortStr> SettingsBlock(int32_t start_pos, int32_t step, int32_t count, int mode) {
  // Indexed by mode without a range check: the order must follow the mode numbers, and a mode
  // outside 0 to 3 reads past the array.
  static const char* const kDestinations[] = {"MsgNumber", "Text", "JAMBase", "JSON"};
  return {
      ShortStr("  Start message         : ") + ZeroPad(start_pos, 0),
      ShortStr("  Direction             : ") + (step == 1 ? "For" : "Back") + "ward",
      ShortStr("  Message(s) to process : ") + ZeroPad(count, 0),
      ShortStr("  Destination           : ") + kDestinations[mode],
      ShortStr(" Press ESC to cancel..."),
  };
}

ShortStr NewSettingsLine(const std::string& state_file) {
  return ShortStr("  New since the marks of: ") + ShortStr(state_file);
}

ShortStr SummaryLine(int32_t found) {
  return ZeroPad(found, 0) + " message(s) found";
}

ShortStr TimeLine(UnixSeconds elapsed) {
  // The elapsed seconds are split as if they were a date, and only the time of day is used: 3725
  // gives 01:02:05, and 90000 gives 01:00:00.
  DateTimeRec t = SecondsToDateTime(elapsed);
  return ShortStr("Time : ") + ZeroPad(t.hour, 2) + ":" + ZeroPad(t.minute, 2) + ":" +
         ZeroPad(t.second, 2);
}
