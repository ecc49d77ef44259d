// Console output: every line the program shows goes through here, so that a pending Ctrl+C
// ends the program at the next console operation. The streams under it, their flush and the
// error lines are console_streams.h (included here for the callers of both).
#pragma once

#include <string>
#include <string_view>

#include "app/console/console_streams.h"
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
// Called from a SIGINT handler (async-signal-safe): the next console operation prints "^C"
// and a line end (an error line) and halts with exit code 255.
void RequestConsoleBreak();
// Checks the break request without writing anything (a console operation of its own).
void ConsoleCheckBreak();
