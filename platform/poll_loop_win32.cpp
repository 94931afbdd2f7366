// The loop of the tests and the terminal program on Windows: one
// WaitForMultipleObjects on the watched handles and the wake event of
// PostFromAnyThread, with the nearest timer as its limit. The order of work in
// a round is that of the POSIX loop: posted callbacks, ready watches, posted
// callbacks again, then the timers due, oldest first.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>

#include <algorithm>

#include "platform/poll_loop.h"

PollLoop::PollLoop() {
    // Auto-reset: one wait takes the wake-up, the queue holds the work.
    wakeEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

PollLoop::~PollLoop() {
    if (wakeEvent_ != nullptr)
        CloseHandle(static_cast<HANDLE>(wakeEvent_));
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
    if (wakeEvent_ != nullptr)
        SetEvent(static_cast<HANDLE>(wakeEvent_));
}

void PollLoop::TakePosted() {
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
    int waitMs = maxWaitMs;
    if (!timers_.empty()) {
        auto first = std::min_element(timers_.begin(), timers_.end(), [](auto& a, auto& b) {
            return a.second.due < b.second.due ||
                   (a.second.due == b.second.due && a.second.order < b.second.order);
        });
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(first->second.due - Clock::now())
                .count() +
            1;
        const int timerMs = static_cast<int>(std::max<long long>(0, left));
        waitMs = waitMs < 0 ? timerMs : std::min(waitMs, timerMs);
    } else if (watches_.empty() && maxWaitMs < 0) {
        // Work posted from another thread may still come (a child's reader),
        // but nothing here says when: as on POSIX, waiting could never end.
        return false;
    }

    std::vector<HANDLE> handles;
    std::vector<Id> ids;
    for (const auto& [id, w] : watches_) {
        if (handles.size() + 1 >= MAXIMUM_WAIT_OBJECTS)
            break;
        const intptr_t h = _get_osfhandle(w.fd);
        if (h == -1 || h == -2)
            continue;  // not an open descriptor: never ready
        handles.push_back(reinterpret_cast<HANDLE>(h));
        ids.push_back(id);
    }
    if (wakeEvent_ != nullptr)
        handles.push_back(static_cast<HANDLE>(wakeEvent_));
    const DWORD timeout = waitMs < 0 ? INFINITE : static_cast<DWORD>(waitMs);
    DWORD r = WAIT_TIMEOUT;
    if (handles.empty())
        Sleep(timeout);
    else
        r = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                                   timeout);
    if (r >= WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + handles.size()) {
        // The first signalled one woke us; the others that are signalled as
        // well get their turn in this round too.
        for (size_t i = 0; i < ids.size(); ++i) {
            if (WaitForSingleObject(handles[i], 0) != WAIT_OBJECT_0)
                continue;
            auto it = watches_.find(ids[i]);
            if (it == watches_.end())
                continue;
            auto callback = it->second.callback;
            (*callback)();
        }
    }
    TakePosted();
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
