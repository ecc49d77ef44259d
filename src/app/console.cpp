// Console output on standard output, with the Ctrl+C check of every console operation.
#include "app/console.h"

#include <csignal>
#include <cstdio>

#include "app/halt.h"

namespace {
// Writes console text to one switchable stream, initially stdout, while a break request only sets
// a flag that the next write or explicit check turns into a halt.
volatile std::sig_atomic_t g_break_requested = 0;
std::FILE* g_console = stdout;
}  // namespace

void ConsoleToStandardError() {
  std::fflush(stdout);
  g_console = stderr;
}

std::FILE* ConsoleStream() {
  return g_console;
}

void RequestConsoleBreak() {
  g_break_requested = 1;
}

void ConsoleCheckBreak() {
  if (g_break_requested == 0) return;
  // Cleared before halting, so that console output during the halt does not start a second one.
  g_break_requested = 0;
  std::fwrite("^C\n", 1, 3, g_console);
  Halt(255);
}

void ConsoleWrite(std::string_view text) {
  ConsoleCheckBreak();
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), g_console);
}

void ConsoleWriteLn(std::string_view text) {
  ConsoleWrite(text);
  std::fputc('\n', g_console);
}

void ConsoleFlush() {
  std::fflush(g_console);
}
