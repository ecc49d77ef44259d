// The one place where a failure of the layers below becomes console text and an exit code.
#pragma once

#include <string>

#include "lib/status.h"

// The line that reports a failed status, as the program has always shown it ("... does not
// exist", "Runtime error N at ...."); empty for the failures whose lines their callers make
// (a script error, a missing argument).
std::string FailureText(const Status& status);
// The reason of a failed status in words: as the system gave it when the failure came from a
// system call (an open refused: "is a directory", "too many open files"), else the text of
// its DOS-style code.
std::string FailureReason(const Status& status);
// The place of a run-time error line: the place of the status, with the reason after it in
// parentheses when a system call gave one ("open of script file x.scr (is a directory)").
std::string RunErrorPlace(const Status& status);

// Prints the report of a failed status (every text exactly as the program has always shown
// it) on standard error, after standard output is flushed, and halts with its exit code; the
// halt hooks finish the result output first. A run-time error that comes with a pending stop
// signal (a result pipe that closed: SIGPIPE) ends the program by that signal instead.
[[noreturn]] void ReportFailure(const Status& status);
