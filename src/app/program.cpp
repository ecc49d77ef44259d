// The run of trawlex: start-up, the run of SearchApp, the time line and the exit code.
#include "app/program.h"

#include "app/bar_glyphs.h"
#include "app/command_line.h"
#include "app/run_texts.h"
#include "app/search_app.h"
#include "app/stop_signals.h"
#include "app/usage_text.h"
#include "lib/calendar.h"
#include "app/console.h"
#include "app/halt.h"

void TrawlexMain(const std::vector<std::string>& args) {
  SetCommandLine(CommandLine(args));
  InstallStopSignals();
  DetectBarGlyphs();

  UnixSeconds start_time = ClockNow();
  // Lives on the stack: a halt ends the program without running any destructor (the halt
  // hooks finish the output instead).
  SearchApp app;
  if (!app.Init(kVersionText)) {
    if (!app.Silent()) PrintUsage();
    Halt(2);
  }
  app.Scan();
  app.Done();
  if (!app.Silent()) ConsoleWriteLn(TimeLine(ClockNow() - start_time));
  CheckStopRequests();  // a signal that came after the scan
  Halt(app.Found() ? 1 : 0);
}
