// Halts and run-time errors: run the hooks once, flush the console, exit with the code.
#include "app/console/halt.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "app/console/console_streams.h"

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
const char* g_stage = "start-up";

// Given back when an allocation fails: enough for the error line and the finish of the output
// (the summary line, the header of a copy) when the heap is exhausted.
constexpr size_t kReserveSize = 256 * 1024;
constexpr size_t kHooksAhead = 16;
std::unique_ptr<char[]> g_reserve;

void ReleaseReserve() {
  g_reserve.reset();
}

// The decimal form of a code without the heap.
std::string_view CodeText(int code, char (&buf)[16]) {
  unsigned v = code < 0 ? 0u - static_cast<unsigned>(code) : static_cast<unsigned>(code);
  char* p = buf + sizeof buf;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (code < 0) *--p = '-';
  return std::string_view(p, static_cast<size_t>(buf + sizeof buf - p));
}
}  // namespace

void PrepareHalts() {
  Hooks().reserve(kHooksAhead);
  g_reserve.reset(new char[kReserveSize]);
}

void SetRunStage(const char* stage) {
  g_stage = stage;
}

const char* RunStage() {
  return g_stage;
}

void HaltOutOfMemory() {
  RunError(kOutOfMemoryCode, g_stage);
}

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
    try {
      hook.fn();
    } catch (const std::bad_alloc&) {
      ReleaseReserve();  // what the hook could not finish is lost; the next hooks still run
    }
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

// The line is put together without the heap: it may report that the heap is exhausted.
void RunError(int code, std::string_view place) {
  if (g_halting) Halt(code);
  if (code == kOutOfMemoryCode) ReleaseReserve();
  char number[16];
  const std::string_view parts[] = {"Runtime error ", CodeText(code, number), " at ", place, ".\n"};
  char line[1024];
  size_t used = 0;
  for (std::string_view part : parts) {
    if (used + part.size() > sizeof line) {
      used = 0;  // too long for the buffer: written piece by piece
      break;
    }
    part.copy(line + used, part.size());
    used += part.size();
  }
  if (used != 0) {
    ErrorWrite(std::string_view(line, used));
  } else {
    for (std::string_view part : parts) ErrorWrite(part);
  }
  Halt(code);
}
