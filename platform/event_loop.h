// The event loop that long work runs on. A job never waits: it asks the loop
// to call it back when a descriptor has something to read or when a time has
// passed, and it returns. The window connects this to Qt's loop
// (QtEventLoop); tests and the terminal program run it themselves (PollLoop).
//
// All calls are made on the loop's own thread, except PostFromAnyThread.
#pragma once

#include <cstdint>
#include <functional>

class EventLoop {
public:
    using Id = std::uint64_t;  // 0 is never a valid id

    virtual ~EventLoop() = default;

    // Calls `callback` each time `fd` is readable (data, end of file or an
    // error) until Unwatch. The callback may Unwatch its own id.
    virtual Id WatchReadable(int fd, std::function<void()> callback) = 0;
    virtual void Unwatch(Id id) = 0;

    // Calls `callback` once, after `ms` milliseconds (0: as soon as the loop
    // runs again, from a clean stack), unless cancelled before.
    virtual Id After(int ms, std::function<void()> callback) = 0;
    virtual void Cancel(Id id) = 0;

    // Calls `callback` soon on the loop's thread; may be called from any
    // thread.
    virtual void PostFromAnyThread(std::function<void()> callback) = 0;

    void Post(std::function<void()> callback) { After(0, std::move(callback)); }
};

// A timer that cancels itself when it goes away or is started again.
class LoopTimer {
public:
    explicit LoopTimer(EventLoop& loop) : loop_(loop) {}
    ~LoopTimer() { Stop(); }
    LoopTimer(const LoopTimer&) = delete;
    LoopTimer& operator=(const LoopTimer&) = delete;

    void Start(int ms, std::function<void()> callback) {
        Stop();
        id_ = loop_.After(ms, [this, cb = std::move(callback)] {
            id_ = 0;
            cb();
        });
    }
    void Stop() {
        if (id_ != 0)
            loop_.Cancel(id_);
        id_ = 0;
    }
    bool Active() const { return id_ != 0; }

private:
    EventLoop& loop_;
    EventLoop::Id id_ = 0;
};
