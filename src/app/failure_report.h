// The one place where a failure of the layers below becomes console text and an exit code.
#pragma once

#include <string>

#include "lib/status.h"

// The line that reports a failed status, as the program has always shown it ("... does not
// exist", "Runtime error N at ...."); empty for the failures whose lines their callers make
// (a script error, a missing argument).
std::string FailureText(const Status& status);

// Prints the report of a failed status (every text exactly as the program has always shown
// it) on standard error, after standard output is flushed, and halts with its exit code; the
// halt hooks finish the result output first. A run-time error that comes with a pending stop
// signal (a result pipe that closed: SIGPIPE) ends the program by that signal instead.
[[noreturn]] void ReportFailure(const Status& status);
