// The texts of --help and --version, on standard output, without the banner.
#pragma once

// The usage text, then the long options and the exit codes.
void PrintHelp();
// "trawlex 0.05" and the license.
void PrintVersion();
