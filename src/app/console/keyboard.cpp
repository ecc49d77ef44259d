// Terminal keys on POSIX termios; see keyboard.h.
#include "app/console/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "app/console/halt.h"

namespace {
// Time allowed for the rest of an escape sequence after its ESC byte; terminals send a
// sequence in one write, so a few milliseconds are plenty.
constexpr int kSequenceWaitMs = 30;

int g_tty = -1;
termios g_saved{};
termios g_keys{};
volatile std::sig_atomic_t g_mode_changed = 0;
int g_hook = 0;
std::string g_pending;

bool InForeground(int fd) {
  return tcgetpgrp(fd) == getpgrp();
}

// A background process that changes the terminal mode is stopped by SIGTTOU; holding the
// signal back lets the restore through whatever group the process is in by then.
void SetModeQuietly(int fd, const termios& mode) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetattr(fd, TCSANOW, &mode);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void ReadAvailable() {
  char buf[256];
  for (;;) {
    ssize_t n = read(g_tty, buf, sizeof buf);
    if (n <= 0) return;
    g_pending.append(buf, static_cast<size_t>(n));
  }
}
}  // namespace

int TakeKey(std::string& pending, bool complete) {
  if (pending.empty()) return kKeyNone;
  unsigned char first = static_cast<unsigned char>(pending[0]);
  if (first != kKeyEscape) {
    pending.erase(0, 1);
    return first;
  }
  if (pending.size() == 1) {
    if (!complete) return kKeyIncomplete;
    pending.erase(0, 1);
    return kKeyEscape;
  }
  unsigned char second = static_cast<unsigned char>(pending[1]);
  size_t length = 2;  // ESC and one byte: an Alt key
  if (second == kKeyEscape) {
    // ESC pressed twice between two polls: the first one counts.
    pending.erase(0, 1);
    return kKeyEscape;
  }
  if (second == '[') {
    // CSI: parameter and intermediate bytes, then one final byte.
    while (length < pending.size() && pending[length] >= 0x20 && pending[length] <= 0x3F) ++length;
    if (length < pending.size()) ++length;
  } else if (second == 'O' && pending.size() >= 3) {
    length = 3;  // SS3: the F1 to F4 and keypad keys
  }
  pending.erase(0, length);
  return kKeyDropped;
}

void StartKeys() {
  if (g_tty >= 0) return;
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  if (isatty(fd) != 1 || !InForeground(fd) || tcgetattr(fd, &g_saved) != 0) {
    close(fd);
    return;
  }
  g_keys = g_saved;
  g_keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  g_keys.c_cc[VMIN] = 0;
  g_keys.c_cc[VTIME] = 0;
  g_tty = fd;
  g_pending.clear();
  g_hook = AddHaltHook(StopKeys);
  g_mode_changed = 1;
  SetModeQuietly(g_tty, g_keys);
}

void StopKeys() {
  if (g_tty < 0) return;
  RemoveHaltHook(g_hook);
  RestoreTerminalMode();
  close(g_tty);
  g_tty = -1;
  g_pending.clear();
}

int PollKey() {
  // A background process that reads its terminal is stopped by SIGTTIN.
  if (g_tty < 0 || !InForeground(g_tty)) return kKeyNone;
  ReadAvailable();
  int key = TakeKey(g_pending, false);
  if (key == kKeyIncomplete) {
    pollfd p{g_tty, POLLIN, 0};
    poll(&p, 1, kSequenceWaitMs);
    ReadAvailable();
    key = TakeKey(g_pending, true);
  }
  return key;
}

void RestoreTerminalMode() {
  if (g_tty < 0 || g_mode_changed == 0) return;
  g_mode_changed = 0;
  SetModeQuietly(g_tty, g_saved);
}

void ReapplyKeyMode() {
  if (g_tty < 0 || g_mode_changed != 0 || !InForeground(g_tty)) return;
  g_mode_changed = 1;
  tcsetattr(g_tty, TCSANOW, &g_keys);
}
