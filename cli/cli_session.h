// The terminal program's task list: the store that adding inputs fills
// (InputSink) and the conversion run reads and writes (RunView), with the
// run's events handed to a reporter as they happen.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/batch_run.h"
#include "engine/input_queue.h"
#include "tasks/task_item.h"

using CliClock = std::chrono::steady_clock;

struct CliTask {
    TaskItem row;             // the task as the list keeps it
    ltvItemData record;       // the row as ReadItemData reads it, kept current
    int listPosition = 0;     // in the whole list, before a shard was taken
    std::string output;       // the output's name, then the file it was left under
    bool outputLeft = false;  // `output` is the file the task left
    std::string reason;       // why it failed
    double position = 0;      // seconds converted
    int percent = -1;         // the last whole percent told
    bool started = false;     // told as started
    bool ended = false;       // told as ended
    bool endPending = false;
    CliClock::time_point startTime;
    CliClock::time_point endTime;
};

struct CliSummary {
    int total = 0, complete = 0, failed = 0, stopped = 0, notConverted = 0;
    double elapsed = 0;  // seconds
    bool stopRequested = false;
    int exitCode = 0;
};

class CliReporter {
public:
    virtual ~CliReporter() = default;
    virtual void AddingProgress(int done, int total) {}
    virtual void TaskStarted(const CliTask& task) = 0;
    virtual void TaskProgress(const CliTask& task, int totalPercent) = 0;
    virtual void TaskEnded(const CliTask& task) = 0;
    // Once a second while the run goes.
    virtual void Tick(int totalPercent) {}
    virtual void BatchEnded(const CliSummary& summary) = 0;
    // A message for the user beside the run's own lines.
    virtual void Note(const std::string& text) {
        std::fputs(("quillon-cli: " + text + "\n").c_str(), stderr);
    }
};

// What a run's end means for the exit code: 130 when stopped, 1 when a task
// failed, else 0.
int ExitCodeOf(const CliSummary& summary);

class CliSession : public InputSink, public RunView, private TaskRows {
public:
    CliSession(EventLoop& loop, std::string outputExtension);

    void SetReporter(CliReporter* reporter) { reporter_ = reporter; }
    std::vector<CliTask>& Tasks() { return tasks_; }
    const std::vector<CliTask>& Tasks() const { return tasks_; }
    bool AddingDone() const { return addingDone_; }
    bool RunDone() const { return runDone_; }
    int TotalPercent() const { return totalPercent_; }
    CliSummary Summary() const;
    // Marks a stop asked for by the user (the summary counts as stopped).
    void NoteStop() { stopRequested_ = true; }
    // Writes one field of a task's row (selector as WriteItemData takes it).
    void WriteField(int index, int selector, const ltvItemData& record);
    // A message for the user, through the reporter.
    void Note(const std::string& text);
    // The run was ended at once: the tasks that were converting are "Stop",
    // and the batch's end is told.
    void Abandon();

    // InputSink
    bool IsListed(const std::string& path) const override;
    uint64_t AppendPending(const std::string& path) override;
    void Probed(uint64_t id, const std::string& path, const ProbeOutcome& outcome) override;
    void Dropped(uint64_t id) override {}
    void AddingProgress(int done, int total) override;
    void AddingEnded(const std::string& transcoderFailure,
                     const std::vector<std::string>& unreadable) override;

    // RunView
    int TaskCount() const override { return static_cast<int>(tasks_.size()); }
    void ReadTask(int index, ltvItemData& record) const override;
    void WriteTask(int index, int selector, const ltvItemData& record) override;
    void SetTaskReport(int index, const std::string& reason, const std::string& log) override;
    void ShowTaskPosition(int index, double seconds) override;
    void ShowTaskOutput(int index, const std::string& path) override;
    void ShowRunFace() override {}
    void ShowIdleFace() override {}
    void ResetProgress() override { totalPercent_ = 0; }
    void ShowConvertingFile(const std::string&) override {}
    void ShowCurrentProgress(int64_t) override {}
    void ShowTotalProgress(int64_t percent) override;
    void StartClock() override;
    void StopClock() override;
    void ShowPlainMessage(const std::string& text) override;
    void ShowCancelled() override { stopRequested_ = true; }
    void ShowCompleted(int, int) override {}
    void PowerOff() override {}
    void CloseMainWindow() override {}
    void OpenOutputFolder() override {}
    void RunEnded() override;

private:
    // TaskRows: the tasks' rows.
    int RowCount() const override { return TaskCount(); }
    std::string Caption(int row) const override;
    void SetCaption(int row, const std::string& text) override;
    std::string SubItem(int row, int index) const override;
    void SetSubItem(int row, int index, const std::string& text) override;

    void Announce(CliTask& t);
    void End(CliTask& t);
    void TickLater();

    EventLoop& loop_;
    std::string outputExtension_;
    CliReporter* reporter_ = nullptr;
    std::vector<CliTask> tasks_;
    LoopTimer tick_;
    CliClock::time_point runStart_{};
    CliClock::time_point runEnd_{};
    int totalPercent_ = 0;
    bool addingDone_ = false;
    bool runDone_ = false;
    bool stopRequested_ = false;
};
