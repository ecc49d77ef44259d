// Console output on standard output (or standard error while a result goes to standard
// output), error lines on standard error, and the Ctrl+C check of every console operation.
#include "app/console/console.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "app/console/halt.h"

namespace {
volatile std::sig_atomic_t g_break_requested = 0;
FILE* g_console = stdout;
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
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), g_console);
}

void ConsoleWriteLn(std::string_view text) {
  ConsoleWrite(text);
  std::fputc('\n', g_console);
}

void ConsoleFlush() {
  std::fflush(stdout);
  std::fflush(stderr);
}

void SetConsoleOnStandardError(bool on) {
  ConsoleFlush();
  g_console = on ? stderr : stdout;
}

bool ConsoleOnStandardError() {
  return g_console == stderr;
}

int ConsoleDescriptor() {
  return g_console == stderr ? STDERR_FILENO : STDOUT_FILENO;
}

void ErrorWrite(std::string_view text) {
  std::fflush(stdout);  // on a shared terminal what the console printed comes first
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void ErrorWriteLn(std::string_view text) {
  std::string line(text);
  line += '\n';
  ErrorWrite(line);
}
