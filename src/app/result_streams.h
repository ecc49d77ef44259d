// Results written to standard output ("-" as the destination): the console texts then go to
// standard error, so that the results stay clean for a pipe.
#pragma once

#include <string>

// Whether a destination value names standard output.
bool NamesStandardOutput(const std::string& value);
// Whether a destination of the command line is standard output (--json=-).
bool ResultsOnStandardOutput();
