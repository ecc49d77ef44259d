// Console output: every line the program shows goes through here, so that a halt can flush
// it and a pending Ctrl+C ends the program at the next console operation.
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
void ConsoleFlush();
// From here on the console texts go to standard error (a result is written to standard
// output); the stream every console text goes to.
void ConsoleToStandardError();
std::FILE* ConsoleStream();

// Called from a SIGINT handler (async-signal-safe): the next console operation prints "^C"
// and a line end and halts with exit code 255.
void RequestConsoleBreak();
// Checks the break request without writing anything (a console operation of its own).
void ConsoleCheckBreak();
