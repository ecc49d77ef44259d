// Signal handlers of the run; see stop_signals.h. The handlers only set flags or call
// async-signal-safe functions.
#include "app/console/stop_signals.h"

#include <unistd.h>

#include <csignal>

#include "app/console/console.h"
#include "app/console/halt.h"
#include "app/console/keyboard.h"

namespace {
volatile std::sig_atomic_t g_interrupts = 0;
volatile std::sig_atomic_t g_end_signal = 0;
volatile std::sig_atomic_t g_immediate = 0;
volatile std::sig_atomic_t g_resized = 0;

void SetHandler(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(sig, &action, nullptr);
}

[[noreturn]] void DieOfSignal(int sig) {
  SetHandler(sig, SIG_DFL);
  // Inside its own handler the signal is held back; let it through.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

void OnInterrupt(int) {
  if (g_immediate != 0 || g_interrupts != 0) {
    RestoreTerminalMode();
    static const char kBreak[] = "^C\n";
    // An error line; the console was flushed when the immediate stop was switched on.
    ssize_t ignored = write(STDERR_FILENO, kBreak, sizeof kBreak - 1);
    (void)ignored;
    _exit(255);
  }
  g_interrupts = 1;
  RequestConsoleBreak();
}

void OnEnd(int sig) {
  if (g_immediate != 0) {
    RestoreTerminalMode();
    DieOfSignal(sig);
  }
  g_end_signal = sig;
}

void OnStop(int) {
  RestoreTerminalMode();
  SetHandler(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
}

void OnResize(int) {
  g_resized = 1;
}

void OnContinue(int) {
  SetHandler(SIGTSTP, OnStop);
  ReapplyKeyMode();
}
}  // namespace

void InstallStopSignals() {
  SetHandler(SIGINT, OnInterrupt);
  SetHandler(SIGTERM, OnEnd);
  SetHandler(SIGHUP, OnEnd);
  // A console that went away (a pipe into head, say) ends the run the same way, so the
  // output is finished instead of being cut off by the default action.
  SetHandler(SIGPIPE, OnEnd);
  SetHandler(SIGTSTP, OnStop);
  SetHandler(SIGCONT, OnContinue);
}

void WatchTerminalSize() {
  SetHandler(SIGWINCH, OnResize);
}

bool TakeTerminalResize() {
  if (g_resized == 0) return false;
  g_resized = 0;
  return true;
}

void SetImmediateStop(bool on) {
  g_immediate = on ? 1 : 0;
  if (on) ConsoleFlush();  // what was printed so far survives an immediate end
}

void CheckStopRequests() {
  ConsoleCheckBreak();
  int sig = g_end_signal;
  if (sig == 0) return;
  RunHaltHooksForSignal(sig);
  ConsoleFlush();
  DieOfSignal(sig);
}
