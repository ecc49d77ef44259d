// --help adds the long options and the exit codes to the usage text, which stays as it is.
#include "app/help_text.h"

#include <string>

#include "app/usage_text.h"
#include "app/console.h"

// Writes the help and version texts to the console line by line and then returns, so ending the
// run is left to the caller.
void PrintHelp() {
  // The exit codes are copied here by hand, so a code changed elsewhere must be changed here too:
  // 255, for one, is the _exit value in OnInterrupt, and 106 from RaiseBadEntry counts among the
  // run-time errors.
  static const char* const kLines[] = {
      "long options are",
      "  --charset=NAME     - charset of script, export, echo; locale: the locale's",
      "  --msg-charset=NAME - charset of messages that declare none (default CP866)",
      "  --areas[=FILE]     - search every JAM area of a fidoconfig/area list, not /BF",
      "  --area=MASK        - only areas whose tag matches; repeatable, !MASK excludes",
      "  --json=FILE        - matches as JSON Lines (- is standard output)",
      "  -h, --help         - print this help and exit",
      "  --version          - print the version and exit",
      "exit codes are",
      "    0  - nothing found, or cancelled with ESC",
      "    1  - at least one message found",
      "    2  - command line not usable, or script file not found",
      "    3  - script error, or path not found",
      "    4  - source base missing, or a base that is not a JAM base",
      "    5  - result path onto the source base, or access denied",
      "   33  - destination base locked by another program",
      "  255  - Ctrl+C; other codes are run-time errors (see trawlex(1))",
  };
  PrintUsage();
  for (const char* line : kLines) ConsoleWriteLn(line);
}

void PrintVersion() {
  // The view points into a temporary string that lives until the end of this statement, long
  // enough for the call.
  ConsoleWriteLn(std::string_view(std::string("trawlex ") + kVersionText));
  ConsoleWriteLn("License MIT <https://opensource.org/licenses/MIT>: there is NO WARRANTY.");
}
