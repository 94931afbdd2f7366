// What the window's progress face shows during a run, worked out from the
// run's events: the file being converted, its percentage and the batch's.
// With several tasks at once the per-file bar follows the earliest task in
// the list that is still converting; when it has nothing to follow it waits
// at 0 for the next task, or keeps its last value when none will come.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/run_events.h"

class RunFace {
public:
    void BatchStarted(int tasks);
    void TaskStarted(const TaskStartedEvent& e);
    void TaskProgress(const TaskProgressEvent& e);
    void TaskEnded(const TaskEndedEvent& e);

    const std::string& File() const { return file_; }  // the name, without its folder
    // Raw percentages: a bar holds one outside 0..100 at its end.
    int64_t Current() const { return current_; }
    int64_t Total() const { return total_; }
    // The total as a whole percent from 0 to 100, as the bar shows it.
    int TotalShown() const;

private:
    struct Converting {
        int row = 0;
        uint64_t id = 0;
        std::string file;
        int64_t percent = 0;
        bool hasPercent = false;
    };
    void Follow(uint64_t leaving, bool stopped);

    std::vector<Converting> converting_;  // in list order
    uint64_t bar_ = 0;                    // the task the per-file bar follows; 0: none
    int tasks_ = 0;
    int begun_ = 0;  // tasks started or ended without starting
    std::string file_;
    int64_t current_ = 0;
    int64_t total_ = 0;
};
