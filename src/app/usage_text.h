// The banner, the usage text and the command-line check that opens every run.
#pragma once

#include "lib/short_str.h"

extern const char kVersionText[];  // "0.05"

void PrintBanner(const ShortStr& version);
void PrintUsage();

// Decides silent mode (/NM), prints the banner unless silent, and tells whether the command
// line names a base, a script and a destination.
bool CheckCommandLine(const ShortStr& version, bool* silent);
