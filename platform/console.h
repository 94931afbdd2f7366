// What the terminal program needs from the system: its own folder, whether
// it writes to a terminal and how wide that is, and the requests to end
// (Ctrl+C, SIGTERM, SIGHUP) turned into events of an event loop
// (platform/interrupt_watch.h).
#pragma once

#include <string>

#include "platform/interrupt_watch.h"

// The folder of the running executable, with the separator at its end; empty
// when the system does not tell it.
std::string ExecutableDir();

// True when standard output is a terminal; its width in columns (80 when it
// does not tell).
bool StdoutIsTerminal();
int TerminalColumns();
