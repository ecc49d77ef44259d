// The run of trawlex: start-up, the run of SearchApp, the time line and the exit code.
#include "app/run/program.h"

#include <new>
#include <optional>
#include <utility>

#include "app/cli/command_line.h"
#include "app/cli/diagnostics.h"
#include "app/cli/help_text.h"
#include "app/cli/usage_text.h"
#include "app/console/bar_glyphs.h"
#include "app/console/console.h"
#include "app/console/halt.h"
#include "app/console/stop_signals.h"
#include "app/run/run_texts.h"
#include "app/run/search_app.h"
#include "jam/results/result_guard.h"
#include "lib/calendar.h"

namespace {

// Long options first: an unusable one ends the run before anything is printed on standard
// output, and --help and --version end it before the "/" options are checked.
CommandLine ReadCommandLine(const std::vector<std::string>& args) {
  CommandLine line(args);
  if (!line.LongOptionError().empty()) {
    PrintDiagnostic(line.LongOptionError());
    PrintDiagnostic("Try 'trawlex --help' for more information.");
    Halt(2);
  }
  if (line.LongOptionPresent("--help")) {
    PrintHelp();
    Halt(0);
  }
  if (line.LongOptionPresent("--version")) {
    PrintVersion();
    Halt(0);
  }
  // Silent mode keeps the warnings back as it does every console text but the errors.
  if (!line.OptionPresent("/NM")) {
    for (const std::string& arg : line.Ignored()) {
      PrintDiagnostic("ignored argument '" + arg + "'");
    }
    for (const std::string& warning : line.Warnings()) PrintDiagnostic(warning);
  }
  return line;
}

// The result that counts (/RI before /RF before /RJ), or the JSON lines, go to standard
// output: the console makes way for them on standard error.
bool ResultTakesStandardOutput(const CommandLine& line) {
  if (line.LongOptionPresent("--json") && ResultOnStandardOutput(line.LongOptionValue("--json"))) {
    return true;
  }
  for (const char* option : {"/RI", "/RF"}) {
    if (line.OptionPresent(option)) return ResultOnStandardOutput(line.OptionText(option).str());
  }
  return false;
}

[[noreturn]] void Run(const std::vector<std::string>& args, const RunOptions& options,
                      std::optional<SearchApp>* app_place) {
  SetRunStage("read of the command line");
  CommandLine line = ReadCommandLine(args);
  SetConsoleOnStandardError(ResultTakesStandardOutput(line));
  InstallStopSignals();
  DetectBarGlyphs();

  UnixSeconds start_time = ClockNow();
  SearchApp& app = app_place->emplace(std::move(line), options);
  if (!app.Init(kVersionText)) {
    if (!app.Silent()) PrintUsageError();
    Halt(2);
  }
  app.Scan();
  app.Done();
  SetRunStage("end of the run");
  if (!app.Silent()) ConsoleWriteLn(TimeLine(ClockNow() - start_time));
  CheckStopRequests();  // a signal that came after the scan
  Halt(app.ExitCode());
}

}  // namespace

void TrawlexMain(const std::vector<std::string>& args, const RunOptions& options) {
  // Outlives the catch below: a halt ends the program without running any destructor, and
  // the halt hooks finish the output of the run instead.
  std::optional<SearchApp> app;
  try {
    PrepareHalts();
    Run(args, options, &app);
  } catch (const std::bad_alloc&) {
    // Wherever it failed, on this thread, for want of memory: the output found so far is
    // finished by the hooks, like every other halt.
    HaltOutOfMemory();
  }
}
