// The banner, the usage text and the command-line check that opens every run.
#pragma once

#include "app/cli/command_line.h"
#include "lib/short_str.h"

extern const char kVersionText[];  // "0.05"

void PrintBanner(const ShortStr& version);
// The usage text on the console (--help).
void PrintUsage();
// The usage text on standard error (after an unusable command line: an error of exit code 2).
void PrintUsageError();

// Decides silent mode (/NM), prints the banner unless silent, and tells whether the command
// line names a base, a script and a destination. A value of the command line the run must
// refuse (CommandLine::Problem) ends the program with its line on standard error and exit
// code 2.
bool CheckCommandLine(const CommandLine& line, const ShortStr& version, bool* silent);
