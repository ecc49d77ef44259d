// The one way the program ends early: a halt with an exit code, or a numbered run-time error
// ("Runtime error N at PLACE."). Hooks registered here run first, newest first (the result
// output is finished, the terminal mode restored), then the console is flushed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

[[noreturn]] void Halt(int code);
// Prints "Runtime error " + code + " at " + place + "." (an error line, on standard error)
// and halts with code.
[[noreturn]] void RunError(int code, std::string_view place);
// "Runtime error " + code + " at " + place + "." without the line end.
std::string RunErrorLine(int code, std::string_view place);

// Hooks run on every halt and run-time error; the returned id removes the hook again.
int AddHaltHook(std::function<void()> hook);
void RemoveHaltHook(int id);
// Runs and clears every hook (used by the normal end of the program as well).
void RunHaltHooks();
// Runs the hooks of an end by signal sig (the program then dies of it).
void RunHaltHooksForSignal(int sig);
// For the hooks: the exit code the program ends with (the code of the first halt; 128 + the
// signal number for an end by signal).
int HaltExitCode();
