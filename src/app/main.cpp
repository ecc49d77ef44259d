// Entry point of trawlex.
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/usage_text.h"
#include "lib/calendar.h"
#include "lib/halt.h"
#include "lib/string_helpers.h"

int main(int argc, char** argv) {
  BuildUpperTable();
  SetCommandLine(CommandLine(std::vector<std::string>(argv + 1, argv + argc)));
  UnixSeconds start_time = ClockNow();
  (void)start_time;

  bool silent = false;
  if (!CheckCommandLine(kVersionText, &silent)) {
    if (!silent) PrintUsage();
    Halt(2);
  }
  Halt(0);
}
