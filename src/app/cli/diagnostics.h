// Warnings and complaints about the command line, GNU style: "trawlex: " and the text, on
// standard error, so they never mix into a result written to standard output.
#pragma once

#include <string_view>

void PrintDiagnostic(std::string_view text);
