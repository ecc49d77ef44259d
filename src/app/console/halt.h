// The one way the program ends early: a halt with an exit code, or a numbered run-time error
// ("Runtime error N at PLACE."). Hooks registered here run first, newest first (the result
// output is finished, the terminal mode restored), then the console is flushed. A hook that
// fails for want of memory ends only itself: the others still run.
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

// The code of "Runtime error 203": no memory for what the run needed.
constexpr int kOutOfMemoryCode = 203;
// Keeps a little memory and room for the hooks aside, so that the report of a failed
// allocation and the finish of the output do not fail for want of memory themselves. Called
// once, at the start of the program.
void PrepareHalts();
// The part of the run under way (a literal that lives as long as the program): the place
// of a failed allocation that no finer place catches ("Runtime error 203 at <stage>.").
void SetRunStage(const char* stage);
const char* RunStage();
// "Runtime error 203 at <stage>." and the halt: the reserve goes first.
[[noreturn]] void HaltOutOfMemory();
