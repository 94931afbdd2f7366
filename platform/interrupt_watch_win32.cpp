// The console's control events (Ctrl+C, Ctrl+Break, the console closed, the
// user logging off, the system shutting down) through a handler that posts to
// the loop. A program without a console gets none of them; the job objects of
// its children are closed with it all the same.
#include <memory>
#include <mutex>

#include "platform/event_loop.h"
#include "platform/interrupt_watch.h"
#include "platform/win32_api.h"

namespace {

// What the handler, which runs on a thread of the system's, shares with the
// watch; `deliver` goes empty when the watch goes, so that a late post does
// nothing.
struct Shared {
    std::mutex lock;
    EventLoop* loop = nullptr;
    std::function<void()> deliver;
};

std::shared_ptr<Shared>& Current() {
    static std::shared_ptr<Shared> current;
    return current;
}
std::mutex g_currentLock;

BOOL WINAPI OnControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            break;
        default:
            return FALSE;
    }
    std::shared_ptr<Shared> shared;
    {
        std::lock_guard<std::mutex> hold(g_currentLock);
        shared = Current();
    }
    if (!shared)
        return FALSE;
    std::lock_guard<std::mutex> hold(shared->lock);
    if (shared->loop == nullptr)
        return FALSE;
    shared->loop->PostFromAnyThread([shared] {
        std::function<void()> deliver;
        {
            std::lock_guard<std::mutex> inner(shared->lock);
            deliver = shared->deliver;
        }
        if (deliver)
            deliver();
    });
    return TRUE;
}

}  // namespace

InterruptWatch::InterruptWatch(EventLoop& loop, std::function<void(int)> interrupted,
                               std::function<void()> drain)
    : loop_(loop), interrupted_(std::move(interrupted)), drain_(std::move(drain)) {
    auto shared = std::make_shared<Shared>();
    shared->loop = &loop_;
    shared->deliver = [this] { interrupted_(++count_); };
    {
        std::lock_guard<std::mutex> hold(g_currentLock);
        Current() = shared;
    }
    SetConsoleCtrlHandler(OnControl, TRUE);
}

InterruptWatch::~InterruptWatch() {
    SetConsoleCtrlHandler(OnControl, FALSE);
    std::shared_ptr<Shared> shared;
    {
        std::lock_guard<std::mutex> hold(g_currentLock);
        shared.swap(Current());
    }
    if (shared) {
        std::lock_guard<std::mutex> hold(shared->lock);
        shared->loop = nullptr;
        shared->deliver = nullptr;
    }
}
