// The one place where a failure of the layers below becomes console text and an exit code.
#pragma once

#include "lib/status.h"

// Prints the report of a failed status (every text exactly as the program has always shown
// it) and halts with its exit code; the halt hooks finish the result output first.
[[noreturn]] void ReportFailure(const Status& status);
