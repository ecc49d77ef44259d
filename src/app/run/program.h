// The whole run of trawlex for a command line: start-up, SearchApp, the time line and the
// exit code. main() is only this; tests run it in a child process.
#pragma once

#include <string>
#include <vector>

#include "app/run/run_options.h"

// args: the command line without the program name; options: what tests change, the
// program's own by default. Never returns: ends with the exit code.
[[noreturn]] void TrawlexMain(const std::vector<std::string>& args,
                              const RunOptions& options = RunOptions());
