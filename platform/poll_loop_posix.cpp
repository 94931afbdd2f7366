/*
 * The POSIX half of PollLoop: a nonblocking self-pipe lets PostFromAnyThread end a poll() under
 * way. Each round queues posted work, polls the watches and the pipe's read end within WaitLimit,
 * runs the ready watches, queues posted work again, then runs the timers due.
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "platform/poll_loop.h"

PollLoop::PollLoop() {
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        wake_[0] = wake_[1] = -1;
}

PollLoop::~PollLoop() {
    for (int fd : wake_)
        if (fd >= 0)
            close(fd);
}

void PollLoop::Wake() {
    if (wake_[1] >= 0) {
        const char c = 1;
        ssize_t ignored = write(wake_[1], &c, 1);
        (void)ignored;
    }
}

void PollLoop::TakePosted() {
    char buf[64];
    while (wake_[0] >= 0 && read(wake_[0], buf, sizeof buf) > 0) {
    }
    QueuePosted();
}

bool PollLoop::RunOnce(int maxWaitMs) {
    TakePosted();
    const int waitMs = WaitLimit(maxWaitMs);
    if (waitMs == kWaitNeverEnds)
        return false;

    std::vector<pollfd> fds;
    std::vector<Id> ids;
    for (const auto& [id, w] : watches_) {
        fds.push_back(pollfd{w.fd, POLLIN, 0});
        ids.push_back(id);
    }
    if (wake_[0] >= 0)
        fds.push_back(pollfd{wake_[0], POLLIN, 0});
    // When poll fails or times out (n <= 0) no watch runs, but posted work and the timers due
    // still do.
    const int n = poll(fds.data(), fds.size(), waitMs);
    if (n > 0) {
        for (size_t i = 0; i < ids.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            RunWatch(ids[i]);
        }
    }
    TakePosted();
    RunDueTimers();
    return true;
}
