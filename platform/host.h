#pragma once
// What the host gives the program besides files and the terminal: its environment, the
// signals that ask it to stop, and the one that says the window changed its size.
#include <csignal>
#include <string>
#include <vector>

namespace nw {

// The process's environment entries ("NAME=value"), in order.
std::vector<std::string> hostEnvironment();

// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT that only record the signal.
void installStopSignals();

// Set by the handlers installStopSignals puts in place; read through stopSignal.
extern volatile std::sig_atomic_t gStopSignal;

// The signal that asked the run to stop (0 when none). Asked between every two steps of the
// run, so it is a plain read of the flag.
inline int stopSignal() { return gStopSignal; }

// Waits until fd has input to read, until timeoutMs have passed (-1: no limit) or until a stop
// signal has come: 1, 0, or -1 (stopped, or the wait itself failed, errno saying why). A stop
// signal that comes at any moment before the wait, even just after its last check, ends it
// too: outside the wait the stop signals are held back on this thread.
int waitForInput(int fd, int timeoutMs);

// True when the signal came from the user's break key rather than from outside.
bool stopIsBreakKey(int signal);

// Installs a handler for SIGWINCH that only records that the window changed its size; system
// calls it interrupts are restarted.
void installResizeSignal();

// True when the window changed its size since the last call (or since installResizeSignal).
bool takeResize();

}  // namespace nw
