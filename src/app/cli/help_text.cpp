// --help adds the long options and the exit codes to the usage text, which stays as it is.
#include "app/cli/help_text.h"

#include <string>

#include "app/cli/usage_text.h"
#include "app/console/console.h"

// The option names, defaults and exit codes below are plain text, tied to nothing in the code. A
// new entry in the kKnown table of long_options.cpp, or another default in ChooseCharsets, has to
// be written here by hand as well.
void PrintHelp() {
  // Each string is one output line; a longer text goes on in the next string, padded with blanks
  // to the column of the descriptions. The loop below takes its count from the array, so lines can
  // be added freely.
  static const char* const kLines[] = {
      "paths are",
      "  /BF<base>          - a JAM base, else a Squish area (.SQD, .SQI), else a",
      "                       folder of N.MSG files; each only ever read",
      "  /RI- or /RF-       - results to standard output, console to standard error",
      "  /SF- (or /SF)      - script from standard input",
      "long options are",
      "  --charset=NAME     - charset of script, export, echo; locale: the locale's",
      "                       (without it a script of UTF-8 letters is read as UTF-8)",
      "  --msg-charset=NAME - charset of messages that declare none (default CP866)",
      "  --areas[=FILE]     - search every area of a fidoconfig/area list, not /BF",
      "                       (-b Jam, Squish, Msg; a plain list's areas are JAM)",
      "  --area=MASK        - only areas whose tag matches; repeatable, !MASK excludes",
      "  --json=FILE        - matches as JSON Lines (- is standard output)",
      "  --new=FILE         - only messages new since the last run (FILE keeps marks)",
      "  --progress=WHEN    - progress bar: auto (only on a terminal), always, never",
      "  -h, --help         - print this help and exit",
      "  --version          - print the version and exit",
      "exit codes are",
      "    0  - nothing found, or cancelled with ESC",
      "    1  - at least one message found",
      "    2  - command line not usable, or script or list file not found, or no",
      "         area matches the --area masks",
      "    3  - script error (the line after the report says why), or path not found",
      "    4  - source base missing or too large, or not a base of its format",
      "    5  - result path onto a file the run reads, or access denied",
      "   33  - destination base locked by another program",
      "  101  - disk full, or a copy that would take a JAM file past 4 GiB",
      "  255  - Ctrl+C; other codes are run-time errors (see trawlex(1))",
      "the lines that go with codes 2 and above are written to standard error",
  };
  // The usage text goes first because kLines is written as its continuation.
  PrintUsage();
  for (const char* line : kLines) ConsoleWriteLn(line);
}

void PrintVersion() {
  // The view points into a temporary string that lives until the end of this full expression, so
  // it is valid for the whole call. A view kept in a variable and printed in a later statement
  // would dangle.
  ConsoleWriteLn(std::string_view(std::string("trawlex ") + kVersionText));
  ConsoleWriteLn("License MIT <https://opensource.org/licenses/MIT>: there is NO WARRANTY.");
}
