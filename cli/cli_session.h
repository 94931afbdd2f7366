// The terminal program's session: the task list that adding inputs fills
// and the run converts, and the listener that turns the adding's and the
// run's events into what the reporter prints.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/input_queue.h"
#include "engine/run_events.h"
#include "engine/task_list.h"

using CliClock = std::chrono::steady_clock;

// A task as the terminal tells it.
struct CliTask {
    uint64_t id = 0;  // the task in the session's list
    std::string input;
    int listPosition = 0;  // in the whole list, before a shard was taken
    TaskStatus status = TaskStatus::Ready;
    double length = 0;        // seconds to convert
    std::string output;       // the output's name, then the file it was left under
    bool outputLeft = false;  // `output` is the file the task left
    std::string reason;       // why it failed
    double position = 0;      // seconds converted
    int percent = -1;         // the last whole percent told
    bool started = false;     // told as started
    bool ended = false;       // told as ended
    bool skipped = false;     // Complete in an earlier run of the plan, its output in place
    // Its pieces are shared by a plan's shards: this run's are done, and the
    // shard that finishes the last one joins them (`reason` says how many).
    bool handedOver = false;
    CliClock::time_point startTime;
    CliClock::time_point endTime;
};

// total = complete + skipped + handedOver + failed + stopped + notConverted.
struct CliSummary {
    int total = 0, complete = 0, failed = 0, stopped = 0, notConverted = 0;
    int skipped = 0;     // Complete already: not converted again
    int handedOver = 0;  // this shard's segments done; another shard joins them
    int passedOver = 0;  // inputs named that gave no task (told on standard error)
    double elapsed = 0;  // seconds
    bool stopRequested = false;
    bool drained = false;  // asked to start no more tasks (SIGUSR1)
    int exitCode = 0;
};

// What the user is told. A reporter that shows no progress (plain lines)
// leaves the progress events alone.
class CliReporter {
public:
    virtual ~CliReporter() = default;
    // A task Complete in an earlier run of the plan, before the run starts.
    virtual void TaskSkipped(const CliTask& task) {}
    virtual void TaskStarted(const CliTask& task) = 0;
    virtual void TaskEnded(const CliTask& task) = 0;
    virtual void BatchEnded(const CliSummary& summary) = 0;
    virtual void AddingProgress(int done, int total) {}
    virtual void TaskProgress(const CliTask& task, int totalPercent) {}
    // Once a second while the run goes.
    virtual void Tick(int totalPercent) {}
    // A message for the user beside the run's own lines: on standard error.
    virtual void Note(const std::string& text) {
        std::fputs(("quillon-cli: " + text + "\n").c_str(), stderr);
    }
};

// What a run's end means for the exit code (cli_options.h): stopped, then
// drained, then a task failed, then an input passed over, else 0.
int ExitCodeOf(const CliSummary& summary);

class CliSession : public InputSink, public RunListener {
public:
    explicit CliSession(EventLoop& loop);

    void SetReporter(CliReporter* reporter) { reporter_ = reporter; }
    TaskList& List() { return list_; }
    // The tasks as told, in list order; made by TakeList once adding has ended.
    std::vector<CliTask>& Tasks() { return tasks_; }
    const std::vector<CliTask>& Tasks() const { return tasks_; }
    // Takes the list's tasks as they are after adding, in list order.
    void TakeList();
    bool AddingDone() const { return addingDone_; }
    bool RunDone() const { return runDone_; }
    CliSummary Summary() const;
    // Marks a stop asked for by the user (the summary counts as stopped).
    void NoteStop() { stopRequested_ = true; }
    // Inputs named that gave no task; they count in the summary.
    void SetPassedOver(int count) { passedOver_ = count; }
    // Tells the reporter of the tasks marked skipped.
    void TellSkipped();
    // The batch ends before any conversion started: stopped while adding, or
    // asked to drain (nothing converts).
    void EndWithoutRun(bool drained = false);
    // A message for the user, through the reporter.
    void Note(const std::string& text);

    // InputSink
    void Probed(uint64_t id, const ProbeOutcome& outcome) override {}
    void AddingProgress(int done, int total) override;
    void AddingEnded(const std::string& transcoderFailure,
                     const std::vector<std::string>& unreadable,
                     const std::vector<PassedOver>& passedOver, int added) override;

    // RunListener
    void LeftoversRemoved(const std::vector<std::string>& files) override;
    void BatchStarted(int tasks) override;
    void TaskStarted(const TaskStartedEvent& e) override;
    void TaskProgress(const TaskProgressEvent& e) override;
    void TaskEnded(const TaskEndedEvent& e) override;
    void BatchEnded(const BatchSummary& summary) override;

private:
    CliTask* Find(uint64_t id);
    void TickLater();

    EventLoop& loop_;
    TaskList list_;
    CliReporter* reporter_ = nullptr;
    std::vector<CliTask> tasks_;
    LoopTimer tick_;
    CliClock::time_point runStart_{};
    CliClock::time_point runEnd_{};
    int totalPercent_ = 0;
    bool addingDone_ = false;
    bool runDone_ = false;
    bool stopRequested_ = false;
    bool drained_ = false;
    int passedOver_ = 0;
};
