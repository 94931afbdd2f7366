// The loop of the tests and the terminal program on Windows: one
// WaitForMultipleObjects on the watched handles and the wake event of
// PostFromAnyThread, with the nearest timer as its limit. The order of work in
// a round is that of the POSIX loop: posted callbacks, ready watches, posted
// callbacks again, then the timers due, oldest first.
#include <io.h>
#include "platform/win32_api.h"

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

void PollLoop::Wake() {
    if (wakeEvent_ != nullptr)
        SetEvent(static_cast<HANDLE>(wakeEvent_));
}

// The auto-reset event was taken by the wait itself.
void PollLoop::TakePosted() {
    QueuePosted();
}

bool PollLoop::RunOnce(int maxWaitMs) {
    TakePosted();
    const int waitMs = WaitLimit(maxWaitMs);
    if (waitMs == kWaitNeverEnds)
        return false;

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
            RunWatch(ids[i]);
        }
    }
    TakePosted();
    RunDueTimers();
    return true;
}
