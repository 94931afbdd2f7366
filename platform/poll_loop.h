// An event loop of its own, for the terminal program and the tests: poll()
// on the watched descriptors, with the nearest timer as its limit
// (poll_loop_posix.cpp).
//
// On Windows (poll_loop_win32.cpp) the loop waits with
// WaitForMultipleObjects: a watched descriptor is a C runtime descriptor
// whose system handle counts as readable while it is signalled (a process,
// an event; at most 63 of them). Pipes have no such readiness there: the
// child process reads its pipe on a thread of its own and posts what it read
// with PostFromAnyThread.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/event_loop.h"

class PollLoop : public EventLoop {
public:
    PollLoop();
    ~PollLoop() override;

    Id WatchReadable(int fd, std::function<void()> callback) override;
    void Unwatch(Id id) override;
    Id After(int ms, std::function<void()> callback) override;
    void Cancel(Id id) override;
    void PostFromAnyThread(std::function<void()> callback) override;

    // Handles what is due, waiting at most `maxWaitMs` (-1: until something
    // happens) for the first event. False when nothing is watched or timed,
    // so that waiting could never end.
    bool RunOnce(int maxWaitMs = -1);
    // Runs until `done()` is true or `timeoutMs` has passed (-1: no limit).
    // Returns done().
    bool RunUntil(const std::function<bool()>& done, int timeoutMs = -1);

private:
    using Clock = std::chrono::steady_clock;
    struct Watch {
        int fd;
        std::shared_ptr<std::function<void()>> callback;
    };
    struct Timer {
        Clock::time_point due;
        std::uint64_t order;
        std::function<void()> callback;
    };
    // Shared by both systems (poll_loop.cpp).
    static constexpr int kWaitNeverEnds = -2;
    // How long a round may wait: `maxWaitMs` cut to the nearest timer, or
    // kWaitNeverEnds when nothing is watched or timed and no limit is given.
    int WaitLimit(int maxWaitMs) const;
    void QueuePosted();  // work posted from other threads joins the loop's own
    void RunWatch(Id id);
    void RunDueTimers();
    // The system's part.
    void Wake();        // a wait under way returns
    void TakePosted();  // the wake-up is taken and the posted work queued

    Id next_ = 1;
    std::map<Id, Watch> watches_;
    std::map<Id, Timer> timers_;
#ifdef _WIN32
    void* wakeEvent_ = nullptr;  // set by PostFromAnyThread
#else
    int wake_[2] = {-1, -1};  // the self-pipe of PostFromAnyThread
#endif
    std::mutex postedLock_;
    std::vector<std::function<void()>> posted_;
};
