/*
 * Keeps the state the progress face reads, updated by the run's events as they arrive.
 * BatchStarted resets everything, TaskStarted adds a task to converting_, kept sorted by row, and
 * TaskProgress and TaskEnded remove it and hand the per-file bar on through Follow.
 */
#include "engine/run_face.h"

#include <algorithm>

#include "engine/paths.h"

void RunFace::BatchStarted(int tasks) {
    *this = RunFace();
    tasks_ = tasks;
}

int RunFace::TotalShown() const {
    // A raw total of 130 shows as 100, and -5 as 0.
    return static_cast<int>(std::clamp<int64_t>(total_, 0, 100));
}

void RunFace::TaskStarted(const TaskStartedEvent& e) {
    ++begun_;
    Converting c;
    c.row = e.row;
    c.id = e.id;
    c.file = ExtractFileName(e.input);
    c.hasPercent = e.length != 0;  // it shows 0 % until it tells its position
    const auto at = std::find_if(converting_.begin(), converting_.end(),
                                 [&](const Converting& o) { return o.row > e.row; });
    converting_.insert(at, c);
    if (bar_ == 0) {
        bar_ = e.id;
        file_ = c.file;
    }
}

void RunFace::TaskProgress(const TaskProgressEvent& e) {
    if (e.totalPercent >= 0)
        total_ = e.totalPercent;
    const auto it = std::find_if(converting_.begin(), converting_.end(),
                                 [&](const Converting& c) { return c.id == e.id; });
    if (it == converting_.end())
        return;
    if (e.converted) {
        // A converted task is a full bar, whatever the last position printed.
        if (bar_ == e.id)
            current_ = 100;
        converting_.erase(it);
        if (bar_ == e.id)
            Follow(e.id, false);
        return;
    }
    if (e.percent >= 0) {
        it->percent = e.percent;
        it->hasPercent = true;
        if (bar_ == e.id)
            current_ = e.percent;
    }
}

void RunFace::TaskEnded(const TaskEndedEvent& e) {
    // A task that ends without starting still counts as begun, so Follow can tell when no more
    // tasks will come.
    if (!e.started)
        ++begun_;
    const auto it = std::find_if(converting_.begin(), converting_.end(),
                                 [&](const Converting& c) { return c.id == e.id; });
    if (it != converting_.end())
        converting_.erase(it);
    if (bar_ == e.id)
        Follow(e.id, e.status == TaskStatus::Stopped);
    // A stopped task's total is not taken, and -1 (a batch of zero length) never replaces the last
    // total.
    if (e.status != TaskStatus::Stopped && e.totalPercent >= 0)
        total_ = e.totalPercent;
}

// The per-file bar leaves a task that converts no more: it follows the
// earliest task still converting, or waits at 0 for the next one.
void RunFace::Follow(uint64_t leaving, bool stopped) {
    bar_ = 0;
    for (const Converting& c : converting_) {
        if (c.id == leaving)
            continue;
        bar_ = c.id;
        file_ = c.file;
        if (c.hasPercent)
            current_ = c.percent;
        return;
    }
    // Once every task has begun, or this one was stopped, the bar keeps its last value instead of
    // dropping to 0.
    if (begun_ < tasks_ && !stopped)
        current_ = 0;
}
