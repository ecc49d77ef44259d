// Console output on the console's stream, and the Ctrl+C check of every console operation.
#include "app/console/console.h"

#include <csignal>
#include <cstdio>

#include "app/console/halt.h"

namespace {
volatile std::sig_atomic_t g_break_requested = 0;
}  // namespace

void RequestConsoleBreak() {
  g_break_requested = 1;
}

void ConsoleCheckBreak() {
  if (g_break_requested == 0) return;
  g_break_requested = 0;
  // The line of exit code 255: an error line, after what the console printed before it.
  ErrorWrite("^C\n");
  Halt(255);
}

void ConsoleWrite(std::string_view text) {
  ConsoleCheckBreak();
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), ConsoleStream());
}

void ConsoleWriteLn(std::string_view text) {
  ConsoleWrite(text);
  std::fputc('\n', ConsoleStream());
}
