// Halts and run-time errors: run the hooks once, flush the console, exit with the code.
#include "app/halt.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/console.h"

namespace {
struct Hook {
  int id;
  std::function<void()> fn;
};
std::vector<Hook>& Hooks() {
  static std::vector<Hook> hooks;
  return hooks;
}
int g_next_id = 1;
// Set once the first halt has begun: a hook that fails again (a full disk while the result
// output is finished) must not print a second error line or change the exit code.
bool g_halting = false;
int g_halt_code = 0;
// The exit status the shell sees for a run that dies of a signal (its hooks run outside Halt).
int g_signal_code = 0;
}  // namespace

int AddHaltHook(std::function<void()> hook) {
  Hooks().push_back({g_next_id, std::move(hook)});
  return g_next_id++;
}

void RemoveHaltHook(int id) {
  auto& hooks = Hooks();
  for (auto it = hooks.begin(); it != hooks.end(); ++it) {
    if (it->id == id) {
      hooks.erase(it);
      return;
    }
  }
}

void RunHaltHooks() {
  // A hook that halts itself must not run the others twice.
  auto& hooks = Hooks();
  while (!hooks.empty()) {
    Hook hook = std::move(hooks.back());
    hooks.pop_back();
    hook.fn();
  }
}

int HaltExitCode() {
  return g_halting ? g_halt_code : g_signal_code;
}

void RunHaltHooksForSignal(int sig) {
  g_signal_code = 128 + sig;
  RunHaltHooks();
}

void Halt(int code) {
  if (g_halting) {
    RunHaltHooks();  // the hooks not yet run (the terminal mode, for one) still run
    ConsoleFlush();
    std::exit(g_halt_code);
  }
  g_halting = true;
  g_halt_code = code;
  RunHaltHooks();
  ConsoleFlush();
  std::exit(code);
}

std::string RunErrorLine(int code, std::string_view place) {
  std::string line = "Runtime error " + std::to_string(code) + " at ";
  line.append(place);
  line += ".";
  return line;
}

void RunError(int code, std::string_view place) {
  if (g_halting) Halt(code);
  ErrorWriteLn(RunErrorLine(code, place));
  Halt(code);
}
