// Console texts of a run, byte for byte as batch files and their logs have always seen them.
#include "app/run/run_texts.h"

#include "lib/string_helpers.h"

namespace {
constexpr unsigned char kHorizontalLine = 196;

ShortStr Line(int count) {
  return RepeatStr(ShortStr(std::string(1, static_cast<char>(kHorizontalLine))), count);
}

ShortStr Bar(int cells, int32_t count, int32_t done) {
  if (cells <= 0) return ShortStr();  // a terminal too narrow for any cell
  return ProgressBar(cells, count, done, static_cast<char>(kBarEmpty), static_cast<char>(kBarFull));
}
}  // namespace

ShortStr ProcessedHeaderText(const ShortStr& version) {
  return Line(45) + "[ processed by Trawlex v" + version + "]" + Line(3);
}

ShortStr SelectedHeaderText(const ShortStr& version) {
  return ShortStr(" * Selected by Trawlex v") + version + "\r\n";
}

std::vector<ShortStr> SettingsBlock(int32_t start_pos, int32_t step, int32_t count, int mode) {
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

ShortStr ProgressLine(int32_t count, int32_t done, int32_t found, int cells) {
  // The product is taken in 64 bits so that bases beyond 21 million records still show
  // a true percentage.
  int64_t percent = count == 0 ? 0 : static_cast<int64_t>(done) * 100 / count;
  return ShortStr("\r") + Bar(cells, count, done) + " " +
         ZeroPad(static_cast<int32_t>(percent), 0) + "%, msg: " + ZeroPad(found, 0);
}

ShortStr FinalLine(int32_t count, int32_t done, int cells, int blanks) {
  return ShortStr("\r") + Bar(cells, count, done) + " 100%" + Spaces(blanks);
}

ShortStr SummaryLine(int32_t found) {
  return ZeroPad(found, 0) + " message(s) found";
}

ShortStr TimeLine(UnixSeconds elapsed) {
  DateTimeRec t = SecondsToDateTime(elapsed);
  return ShortStr("Time : ") + ZeroPad(t.hour, 2) + ":" + ZeroPad(t.minute, 2) + ":" +
         ZeroPad(t.second, 2);
}
