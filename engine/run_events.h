// What a conversion run tells as it goes: the batch has started, a task has
// started, moved on, ended (with its verdict), and the batch has ended (with
// its summary). The window and quillon-cli listen; the run never reaches a
// widget, a message box or the power.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/task.h"

// The state of a run. A drain lets the tasks that convert finish and starts
// no new one; a stop ends the converting ones too.
enum class TRunState { Idle, Running, DrainRequested, StopRequested };

struct TaskStartedEvent {
    int row = 0;  // the task's place in the list
    uint64_t id = 0;
    std::string input;
    std::string output;     // the name its output gets when Complete
    std::string temporary;  // the file the transcoder writes until then
    double length = 0;      // seconds to convert (the cut's length)
};

struct TaskProgressEvent {
    int row = 0;
    uint64_t id = 0;
    double position = 0;  // seconds converted, as the transcoder tells them
    // The task's own percentage, not held to 0..100 (an input whose length
    // is wrong may go past it); -1 when its length is 0 or not known.
    int64_t percent = -1;
    // The transcoder has ended well and its output is being checked: the
    // task has nothing more to convert.
    bool converted = false;
    int64_t totalPercent = 0;  // of the whole batch; -1 when its length is 0
};

enum class StartFailure { None, Pipe, Process };

struct TaskEndedEvent {
    int row = 0;
    uint64_t id = 0;
    std::string input;
    TaskStatus status = TaskStatus::Failed;  // Complete, Failed or Stopped
    std::string reason;                      // why it failed; empty otherwise
    std::string log;                         // the transcoder's last lines
    std::string
        output;  // the file it left: its output, or a stopped task's partial file; empty for none
    bool started = false;  // its transcoder ran (a task stopped before it started did not)
    // Status Stopped for a task whose pieces are shared by several runs (the
    // shards of a plan): the pieces this run took are done, and the run that
    // finishes the last one joins them; `reason` says how many are done.
    bool handedOver = false;
    StartFailure startFailure = StartFailure::None;  // the transcoder could not be started
    std::string startError;                          // the system's reason for that
    int64_t totalPercent = 0;
};

enum class BatchEnd {
    Completed,    // every task was converted (some may have failed)
    Stopped,      // the user stopped it
    Drained,      // asked to start no more: the converting tasks finished, the rest wait
    StartFailed,  // a transcoder could not be started: no further task started
};

struct BatchSummary {
    BatchEnd end = BatchEnd::Completed;
    int tasks = 0;  // of the list when the run started, skipped ones included
    // How this run's tasks ended; `notConverted` were not reached (after a
    // stop, a drain or a start failure).
    int complete = 0, failed = 0, stopped = 0, notConverted = 0;
    // Complete already, with their output in place: not converted again.
    int skipped = 0;
};

// A listener hears the events it overrides.
class RunListener {
public:
    virtual ~RunListener() = default;
    // Files an earlier run claimed and left when it ended without finishing
    // them (killed, a power cut), removed from the output folder at Start.
    virtual void LeftoversRemoved(const std::vector<std::string>& files) {}
    virtual void BatchStarted(int tasks) {}
    // The task's transcoder is about to start writing `e.temporary`: a
    // listener that keeps a batch's state on disk records the name now, so
    // that a program killed from here on leaves no file it does not know.
    // TaskStarted follows, or TaskEnded when the transcoder cannot start.
    virtual void TaskStarting(const TaskStartedEvent& e) {}
    virtual void TaskStarted(const TaskStartedEvent& e) {}
    virtual void TaskProgress(const TaskProgressEvent& e) {}
    virtual void TaskEnded(const TaskEndedEvent& e) {}
    // A piece of a task converted by segments is done, or the pieces were
    // planned or removed: `segments` is every piece with the files of those
    // done, `key` what they are encoded with (Task::segments).
    virtual void SegmentsChanged(int row, uint64_t id, const std::vector<SegmentRecord>& segments,
                                 const std::string& key) {}
    // Last: the listener may let the run go from here (not destroy it
    // inside the call).
    virtual void BatchEnded(const BatchSummary& summary) {}
};
