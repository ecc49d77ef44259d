// Banner and usage texts, exactly as batch users have always seen them.
#include "app/cli/usage_text.h"

#include "app/cli/command_line.h"
#include "app/cli/diagnostics.h"
#include "app/console/console.h"
#include "app/console/halt.h"

const char kVersionText[] = "0.05";

void PrintBanner(const ShortStr& version) {
  ConsoleWriteLn(("Trawlex v" + version + "/DOS").view());
}

namespace {
void WriteUsage(void (*write_line)(std::string_view)) {
  static const char* const kLines[] = {
      "Usage: trawlex [options] /BF<jam-base> /SF<script> /RI|F|J<results>",
      "   /BF<jam-base>  - path to JAM base (w/o '.' at the end)",
      "     /SF<script>  - path to script",
      "    /RI<results>  - path to file with msgs. index",
      " or /RF<results>  - path to result file (plain ASCII)",
      " or /RJ<results>  - path to JAM-base to copy",
      "options are",
      "  /START<msgnum>  - set start message",
      "    /MSG<msgnum>  - number message to process",
      "    /MAX<msgnum>  - maximum number of messages",
      "          /BACK   - search backward",
      "      /IF<index>  - path to file with list of messages number",
      "          /NH     - don't print message header",
      "          /NN     - don't print message number",
      "          /NK     - don't print kludges",
      "          /NP     - don't show progress bar",
      "          /NM     - silence mode",
      "          /NA     - overwrite result file",
  };
  for (const char* line : kLines) write_line(line);
}
}  // namespace

void PrintUsage() {
  WriteUsage([](std::string_view line) { ConsoleWriteLn(line); });
}

void PrintUsageError() {
  WriteUsage([](std::string_view line) { ErrorWriteLn(line); });
}

bool CheckCommandLine(const CommandLine& line, const ShortStr& version, bool* silent) {
  *silent = line.OptionPresent("/NM");
  if (!*silent) PrintBanner(version);
  // A value the run must not use as it is (a cut path, a number cut to fit): an error line,
  // also when the line lacks what it needs.
  if (!line.Problem().empty()) {
    ErrorWriteLn(line.Problem());
    Halt(2);
  }
  // The one base of /BF or the areas of --areas: one of them, never both. Only this one of
  // the reasons for the usage text is not plain from the text itself.
  if (line.OptionPresent("/BF") && line.LongOptionPresent("--areas")) {
    PrintDiagnostic("/BF and --areas cannot be used together");
    return false;
  }
  return line.OptionPresent("/BF") != line.LongOptionPresent("--areas") &&
         line.OptionPresent("/SF") &&
         (line.OptionPresent("/RF") || line.OptionPresent("/RJ") || line.OptionPresent("/RI") ||
          line.LongOptionPresent("--json"));
}
