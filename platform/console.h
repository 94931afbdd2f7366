// What the terminal program needs from the system: its own folder, whether
// it writes to a terminal and how wide that is, and the interrupt signals
// (Ctrl+C, and the scheduler's or the system's request to end) turned into
// events of an event loop.
#pragma once

#include <functional>
#include <string>

class EventLoop;

// The folder of the running executable, with the separator at its end; empty
// when the system does not tell it.
std::string ExecutableDir();

// True when standard output is a terminal; its width in columns (80 when it
// does not tell).
bool StdoutIsTerminal();
int TerminalColumns();

// While one exists, each interrupt (SIGINT, SIGTERM, SIGHUP) calls
// `interrupted` from the loop, with the number of interrupts so far, and
// each SIGUSR1 (a scheduler's notice that time runs out) calls `drain`; a
// write to a closed pipe (SIGPIPE) fails instead of ending the program, so
// no conversion is left running without it. Child processes start with the
// default actions all the same.
class InterruptWatch {
public:
    InterruptWatch(EventLoop& loop, std::function<void(int count)> interrupted,
                   std::function<void()> drain = {});
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

private:
    EventLoop& loop_;
    std::function<void(int)> interrupted_;
    std::function<void()> drain_;
    unsigned long long watch_ = 0;
    int count_ = 0;
};
