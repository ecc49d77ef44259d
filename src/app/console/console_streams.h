// The two streams under the console: which one the console writes to, the flush of both and
// the error lines on standard error. Nothing here checks for Ctrl+C, so that a halt can use it
// to finish the output (console.h adds the check to every console operation).
//
// The console is standard output, or standard error while a result goes to standard output.
// Error lines (every line that goes with an exit code other than 0 and 1) are always standard
// error, written after standard output is flushed, so that on a terminal the order stays.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "lib/short_str.h"

// The stream the console writes to: stdout, or stderr while a result goes to standard output.
FILE* ConsoleStream();
// Flushes standard output and standard error.
void ConsoleFlush();
// Moves the console to standard error (a result goes to standard output) or back.
void SetConsoleOnStandardError(bool on);
bool ConsoleOnStandardError();
// The descriptor the console writes to (1 or 2), for the terminal checks of the bar.
int ConsoleDescriptor();

// An error line on standard error, after standard output is flushed. No Ctrl+C check.
void ErrorWrite(std::string_view text);
// The same with a line end.
void ErrorWriteLn(std::string_view text);
inline void ErrorWriteLn(const ShortStr& text) {
  ErrorWriteLn(text.view());
}
inline void ErrorWriteLn(const std::string& text) {
  ErrorWriteLn(std::string_view(text));
}
inline void ErrorWriteLn(const char* text) {
  ErrorWriteLn(std::string_view(text));
}
