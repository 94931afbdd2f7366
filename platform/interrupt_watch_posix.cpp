// SIGINT, SIGTERM and SIGHUP through a self-pipe: the handler only writes a
// byte, the loop reads it and calls back from its own thread.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/event_loop.h"
#include "platform/interrupt_watch.h"

namespace {

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

int g_wake[2] = {-1, -1};  // the self-pipe the signal handler writes into

// The byte written tells the loop which signal came.
extern "C" void OnInterrupt(int sig) {
    const int saved = errno;
    const char byte = static_cast<char>(sig);
    if (g_wake[1] >= 0)
        (void)!write(g_wake[1], &byte, 1);
    errno = saved;
}

}  // namespace

InterruptWatch::InterruptWatch(EventLoop& loop, std::function<void(int)> interrupted,
                               std::function<void()> drain)
    : loop_(loop), interrupted_(std::move(interrupted)), drain_(std::move(drain)) {
    if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_wake[0] = g_wake[1] = -1;
        return;
    }
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int sig : kEndSignals)
        sigaction(sig, &sa, nullptr);
    if (drain_)
        sigaction(SIGUSR1, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    watch_ = loop_.WatchReadable(g_wake[0], [this] {
        char bytes[16];
        ssize_t n;
        while ((n = read(g_wake[0], bytes, sizeof bytes)) > 0) {
            for (ssize_t i = 0; i < n; ++i) {
                if (bytes[i] == SIGUSR1)
                    drain_();
                else
                    interrupted_(++count_);
            }
        }
    });
}

InterruptWatch::~InterruptWatch() {
    if (watch_ != 0)
        loop_.Unwatch(watch_);
    for (const int sig : kEndSignals)
        signal(sig, SIG_DFL);
    if (drain_)
        signal(SIGUSR1, SIG_DFL);
    for (int& fd : g_wake) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}
