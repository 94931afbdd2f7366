// What PollLoop does alike on every system: the book of watches and timers,
// the queue of work posted from other threads, the timers due in a round,
// and running until a condition holds. Waiting and waking are the system's
// (poll_loop_posix.cpp, poll_loop_win32.cpp).
#include "platform/poll_loop.h"

#include <algorithm>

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
    Wake();
}

void PollLoop::QueuePosted() {
    std::vector<std::function<void()>> posted;
    {
        std::lock_guard<std::mutex> hold(postedLock_);
        posted.swap(posted_);
    }
    for (auto& cb : posted)
        Post(std::move(cb));
}

int PollLoop::WaitLimit(int maxWaitMs) const {
    if (timers_.empty())
        // Work posted from another thread may still come (a child's reader on
        // Windows), but nothing here says when: waiting could never end.
        return watches_.empty() && maxWaitMs < 0 ? kWaitNeverEnds : maxWaitMs;
    // The nearest timer limits the wait.
    auto first = std::min_element(timers_.begin(), timers_.end(), [](auto& a, auto& b) {
        return a.second.due < b.second.due ||
               (a.second.due == b.second.due && a.second.order < b.second.order);
    });
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(first->second.due - Clock::now())
            .count() +
        1;
    const int timerMs = static_cast<int>(std::max<long long>(0, left));
    return maxWaitMs < 0 ? timerMs : std::min(maxWaitMs, timerMs);
}

void PollLoop::RunWatch(Id id) {
    // A callback may have removed this watch, or any other.
    auto it = watches_.find(id);
    if (it == watches_.end())
        return;
    auto callback = it->second.callback;
    (*callback)();
}

// Timers due now, oldest first; a timer set by one of them waits for the
// next round.
void PollLoop::RunDueTimers() {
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
