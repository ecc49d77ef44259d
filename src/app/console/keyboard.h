// Keys for the scan on a Unix console. They come from the controlling terminal (/dev/tty),
// never from standard input, which may carry the script. While keys are on, the terminal is
// in non-canonical no-echo mode so that a key can be polled without waiting; the mode it had
// is put back on every way out. Without a terminal in the foreground there are no keys.
#pragma once

#include <string>

constexpr int kKeyNone = -1;
constexpr int kKeyIncomplete = -2;  // a lone ESC at the end of what has arrived so far
constexpr int kKeyEscape = 27;
constexpr int kKeyDropped = 256;  // an escape sequence: an arrow, function or Alt key

// Takes the next key from the bytes a terminal sent. An ESC followed at once by more bytes
// starts an escape sequence, taken whole as kKeyDropped. complete tells that no more bytes
// of this burst will come, so that a lone ESC at the end is the ESC key.
int TakeKey(std::string& pending, bool complete);

// Switches the terminal to key mode (and registers the restore as a halt hook).
void StartKeys();
// Puts the terminal mode back and closes it; safe to call twice.
void StopKeys();
// The next key waiting, or kKeyNone; waits at most a few milliseconds to tell a lone ESC
// from the start of an escape sequence.
int PollKey();

// For signal handlers (async-signal-safe): give the terminal its mode back, and take the key
// mode again after a stop (Ctrl+Z, fg).
void RestoreTerminalMode();
void ReapplyKeyMode();
