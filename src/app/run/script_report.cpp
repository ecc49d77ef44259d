// The script's console reports.
#include "app/run/script_report.h"

#include "app/console/console.h"
#include "app/console/halt.h"
#include "app/run/failure_report.h"
#include "lib/string_helpers.h"
#include "script/compiled_criteria.h"

std::vector<ShortStr> ScriptErrorLines(const ScriptFault& fault) {
  if (!fault.reported) return {};
  std::vector<ShortStr> lines;
  lines.push_back("Error (string " + ZeroPad(fault.line_no, 0) + ") :");
  const ShortStr& text = fault.text;
  int start = fault.start;
  int length = fault.length;
  const int end = start + length;
  if (end > 75) {
    // The 75 bytes that end at the stretch, between "< " and " >".
    lines.push_back("< " + text.Sub(end - 75 - 1, 75) + " >");
    start = 78 - length;
    if (start < 1) {  // a stretch wider than the shown text: mark all of it
      start = 1;
      length = 77;
    }
  } else if (text.size() > 76) {
    lines.push_back(text.Sub(0, 76) + " >");
  } else {
    lines.push_back(text);
  }
  lines.push_back(Spaces(start - 1) + RepeatStr("^", length));
  return lines;
}

const char kScriptFromStandardInput[] = "(standard input)";

std::string ScriptReasonLine(const ScriptFault& fault, const std::string& script_name) {
  if (fault.reason.empty()) return {};
  return "trawlex: " + script_name + ":" + std::to_string(fault.line_no) + ": " + fault.reason;
}

ShortStr ArgumentMissedLine(int32_t code) {
  return ShortStr("Argument missed in ") + TermKeyword(code);
}

void HaltScriptFailure(const Status& status, const ScriptFault& fault,
                       const std::string& script_name) {
  if (status.kind() != Failure::kScriptError) RunError(status.code(), RunErrorPlace(status));
  for (const ShortStr& line : ScriptErrorLines(fault)) ErrorWriteLn(line);
  // Also for the one fault without a report: it is the only line that says what is wrong.
  const std::string reason = ScriptReasonLine(fault, script_name);
  if (!reason.empty()) ErrorWriteLn(reason);
  Halt(status.code());
}

void HaltArgumentMissed(int32_t code) {
  // The empty line ends the progress line; it belongs to the report, on standard error too.
  ErrorWrite("\n");
  ErrorWriteLn(ArgumentMissedLine(code));
  Halt(3);
}
