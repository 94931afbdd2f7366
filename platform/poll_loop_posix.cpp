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

EventLoop::Id PollLoop::WatchReadable(int fd, std::function<void()> callback) {
    const Id id = next_++;
    watches_[id] = Watch{fd, std::make_shared<std::function<void()>>(std::move(callback))};
    return id;
}

void PollLoop::Unwatch(Id id) {
    watches_.erase(id);
}

EventLoop::Id PollLoop::After(int ms, std::function<void()> callback) {
    const Id id = next_++;
    timers_[id] =
        Timer{Clock::now() + std::chrono::milliseconds(std::max(ms, 0)), id, std::move(callback)};
    return id;
}

void PollLoop::Cancel(Id id) {
    timers_.erase(id);
}

void PollLoop::PostFromAnyThread(std::function<void()> callback) {
    {
        std::lock_guard<std::mutex> hold(postedLock_);
        posted_.push_back(std::move(callback));
    }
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
    std::vector<std::function<void()>> posted;
    {
        std::lock_guard<std::mutex> hold(postedLock_);
        posted.swap(posted_);
    }
    for (auto& cb : posted)
        Post(std::move(cb));
}

bool PollLoop::RunOnce(int maxWaitMs) {
    TakePosted();
    // The nearest timer limits the wait.
    int waitMs = maxWaitMs;
    if (!timers_.empty()) {
        auto first = std::min_element(timers_.begin(), timers_.end(), [](auto& a, auto& b) {
            return a.second.due < b.second.due ||
                   (a.second.due == b.second.due && a.second.order < b.second.order);
        });
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              first->second.due - Clock::now())
                              .count() +
                          1;
        const int timerMs = static_cast<int>(std::max<long long>(0, left));
        waitMs = waitMs < 0 ? timerMs : std::min(waitMs, timerMs);
    } else if (watches_.empty() && maxWaitMs < 0) {
        return false;
    }

    std::vector<pollfd> fds;
    std::vector<Id> ids;
    for (const auto& [id, w] : watches_) {
        fds.push_back(pollfd{w.fd, POLLIN, 0});
        ids.push_back(id);
    }
    if (wake_[0] >= 0)
        fds.push_back(pollfd{wake_[0], POLLIN, 0});
    const int n = poll(fds.data(), fds.size(), waitMs);
    if (n > 0) {
        for (size_t i = 0; i < ids.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            // A callback may have removed this watch, or any other.
            auto it = watches_.find(ids[i]);
            if (it == watches_.end())
                continue;
            auto callback = it->second.callback;
            (*callback)();
        }
    }
    TakePosted();
    // Timers due now, oldest first; a timer set by one of them waits for the
    // next round.
    const auto now = Clock::now();
    std::vector<std::pair<Clock::time_point, Id>> due;
    for (const auto& [id, t] : timers_)
        if (t.due <= now)
            due.emplace_back(t.due, id);
    std::sort(due.begin(), due.end());
    for (const auto& [when, id] : due) {
        auto it = timers_.find(id);
        if (it == timers_.end())
            continue;
        auto callback = std::move(it->second.callback);
        timers_.erase(it);
        callback();
    }
    return true;
}

bool PollLoop::RunUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    while (!done()) {
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0)
                return done();
            wait = static_cast<int>(left);
        }
        if (!RunOnce(wait))
            break;
    }
    return done();
}
