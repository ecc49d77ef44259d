// The console's stream (standard output or standard error) and the error lines.
#include "app/console/console_streams.h"

#include <unistd.h>

namespace {
FILE* g_console = stdout;
}  // namespace

FILE* ConsoleStream() {
  return g_console;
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
