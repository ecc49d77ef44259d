// The one place where a failure of the layers below becomes console text and an exit code.
#pragma once

#include "lib/status.h"

// Prints the report of a failed status (every text exactly as the program has always shown
// it) on standard error, after standard output is flushed, and halts with its exit code; the
// halt hooks finish the result output first. A run-time error that comes with a pending stop
// signal (a result pipe that closed: SIGPIPE) ends the program by that signal instead.
[[noreturn]] void ReportFailure(const Status& status);
