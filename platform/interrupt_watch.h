// The requests to end that reach a running program from outside, turned into
// events of its event loop: on POSIX the signals SIGINT (Ctrl+C), SIGTERM (the
// desktop's logout, the scheduler, kill) and SIGHUP (the terminal went away:
// an ssh session dropped, its window closed); on Windows the console's
// Ctrl+C, Ctrl+Break, close, logoff and shutdown events.
//
// A program that lets such a request end it at once would leave its
// transcoders to run on (the children's own parent-death signal aside, which
// does not reach what they started): both programs watch for them and stop in
// order instead.
#pragma once

#include <functional>

class EventLoop;

// While one exists, each request to end calls `interrupted` from the loop,
// with the number of requests so far; on POSIX each SIGUSR1 (a scheduler's
// notice that the time runs out) calls `drain`, when given. A write to a closed pipe (SIGPIPE)
// fails instead of ending the program, so that no conversion is left running
// without it. Child processes start with the default actions all the same.
// One at a time.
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
