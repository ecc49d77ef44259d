// Diagnostics on standard error.
#include "app/cli/diagnostics.h"

#include <cstdio>

#include "app/console/console.h"

void PrintDiagnostic(std::string_view text) {
  ConsoleFlush();  // what the console printed before comes first on a shared terminal
  std::fputs("trawlex: ", stderr);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
}
