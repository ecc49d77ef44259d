// Signals that end or interrupt a run on Unix. Ctrl+C (SIGINT) plays the part of DOS
// Ctrl+Break: it sets the console break, so "^C" is printed (on standard error, the stream of
// error lines) and the program ends with exit
// code 255 at the next console operation. SIGTERM, SIGHUP and SIGPIPE end the run at the next
// console operation of the scan (or at its end), after the halt hooks have finished the result
// output and restored the terminal; the program then dies of the signal, as Unix callers
// expect. A second Ctrl+C
// ends the program at once. Ctrl+Z gives the terminal its mode back while the program is
// stopped.
#pragma once

void InstallStopSignals();
// While the program may wait a long time for input or for the other end of a FIFO (the
// script from standard input, a list FIFO waiting for its writer, a result FIFO waiting for
// its reader), a signal ends it at once; nothing has been written then.
void SetImmediateStop(bool on);
// The console operation of the scan's refresh points: honours a pending Ctrl+C or SIGTERM.
void CheckStopRequests();
// SIGWINCH, caught only while a bar is drawn on a terminal: TakeTerminalResize tells once
// after each change of the terminal's size that the bar must be fitted again.
void WatchTerminalSize();
bool TakeTerminalResize();
