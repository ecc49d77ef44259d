// Console output: every line the program shows goes through here, so that a halt can flush
// it and a pending Ctrl+C ends the program at the next console operation.
//
// The console (banner, settings, progress bar, summary, time line, usage text of --help) is
// standard output, or standard error while a result goes to standard output. Error lines
// (every line that goes with an exit code other than 0 and 1) are always standard error,
// written after standard output is flushed, so that on a terminal the order stays.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "lib/short_str.h"

void ConsoleWrite(std::string_view text);
inline void ConsoleWrite(const ShortStr& text) {
  ConsoleWrite(text.view());
}
inline void ConsoleWrite(const char* text) {
  ConsoleWrite(std::string_view(text));
}
// Writes text and ends the line.
void ConsoleWriteLn(std::string_view text = {});
inline void ConsoleWriteLn(const ShortStr& text) {
  ConsoleWriteLn(text.view());
}
inline void ConsoleWriteLn(const std::string& text) {
  ConsoleWriteLn(std::string_view(text));
}
inline void ConsoleWriteLn(const char* text) {
  ConsoleWriteLn(std::string_view(text));
}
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

// Called from a SIGINT handler (async-signal-safe): the next console operation prints "^C"
// and a line end (an error line) and halts with exit code 255.
void RequestConsoleBreak();
// Checks the break request without writing anything (a console operation of its own).
void ConsoleCheckBreak();
