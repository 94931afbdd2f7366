// The conversion run: every task of the list in list order, each by one run
// of the transcoder, up to a chosen number at once, with progress, Stop and
// the completion actions. The run is driven by its jobs' events on an
// EventLoop: Start returns at once and the run goes on as the transcoders
// write and end. It reaches the window only through RunView, so tests drive
// it with a fake view, the stand-in transcoder and a loop of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/conversion_job.h"
#include "engine/output_names.h"
#include "engine/task_record.h"
#include "platform/event_loop.h"

// The state of the window's run.
enum class TRunState { Idle, Running, StopRequested };

// What the run needs from the window.
class RunView {
public:
    virtual ~RunView() = default;
    virtual int TaskCount() const = 0;
    virtual void ReadTask(int index, ltvItemData& record) const = 0;  // the whole record
    virtual void WriteTask(int index, int selector, const ltvItemData& record) = 0;
    // A running task's own percentage (-1: none any more), shown in its
    // Status cell when several tasks run at once.
    virtual void ShowTaskProgress(int index, int percent) {}
    // Why a task failed (empty when it did not) and the transcoder's last text.
    virtual void SetTaskReport(int index, const std::string& reason, const std::string& log) {}
    // A running task's position in seconds, each time the transcoder tells a
    // larger one, whatever the number of tasks at once.
    virtual void ShowTaskPosition(int index, double seconds) {}
    // Where a task's output goes: its name when the task starts, then the
    // file it was left under (a Complete task's final name, a stopped task's
    // partial file).
    virtual void ShowTaskOutput(int index, const std::string& path) {}

    // The progress face: shown at the start of a run, the settings face after it.
    virtual void ShowRunFace() = 0;
    virtual void ShowIdleFace() = 0;
    virtual void ResetProgress() = 0;  // labels empty, bars and percentages 0
    virtual void ShowConvertingFile(const std::string& name) = 0;
    virtual void ShowChunk(const std::string& text) {}
    // Raw percentages; the bars hold values outside 0..100 at their ends.
    virtual void ShowCurrentProgress(int64_t percent) = 0;
    virtual void ShowTotalProgress(int64_t percent) = 0;
    virtual void StartClock() = 0;  // elapsed and remaining from 0, ticking
    virtual void StopClock() = 0;

    // Messages.
    virtual void ShowPlainMessage(const std::string& text) = 0;
    virtual void ShowCancelled() = 0;
    virtual void ShowCompleted(int failed, int total) = 0;

    // Completion actions.
    virtual void PowerOff() = 0;
    virtual void CloseMainWindow() = 0;
    virtual void OpenOutputFolder() = 0;

    // The run has ended, in any way, after its messages.
    virtual void RunEnded() = 0;
};

// The preferences in force for one run, taken when it starts.
struct RunSettings {
    std::string transcoderPath;
    std::string outputDir;        // the text of the output path, as typed
    std::string outputExtension;  // with its dot
    std::string arguments;        // the profile's switches
    bool rename = false;          // "Not overwrite (Rename to <Filename> + Index"
    bool turnOff = false;         // completion actions
    bool exitAfter = false;
    bool openDir = false;
    int simultaneous = 1;  // tasks converted at once
};

// The cut of a task on the transcoder's command line, in seconds to the
// millisecond: `seek` (" -ss 1.25") goes before the input, so that the
// transcoder seeks instead of decoding everything before the cut, when the
// cut starts after 0; `length` (" -t 4.5") goes after the profile's
// switches when the cut ends before the input's end (or the input's length
// is not known). A task the user did not cut has neither.
struct CutArguments {
    std::string seek;
    std::string length;
};
CutArguments CutOptions(const ltvItemData& task);

// The transcoder's command line for a task writing `output`: the profile's
// switches and the task's cut.
std::string TaskCommandLine(const RunSettings& settings, const ltvItemData& task,
                            const std::string& output);

class BatchRun {
public:
    BatchRun(EventLoop& loop, RunView& view, RunSettings settings, TRunState& runState);
    ~BatchRun();

    // Starts the run and returns; the run ends with RunView::RunEnded.
    void Start();
    // Stop: turns a running state into a stop request and asks every running
    // transcoder to end.
    void RequestStop();

    bool Active() const { return active_; }
    int FailedCount() const { return failed_; }
    int RunningCount() const { return static_cast<int>(running_.size()); }
    // The tasks whose transcoder runs now (not those whose output is being measured).
    int ConvertingCount() const;

private:
    struct Slot {
        int index = 0;
        std::unique_ptr<ConversionJob> job;
        std::string finalPath;
        std::string temporaryPath;
        double cutLength = 0;
        double position = 0;
        bool measuring = false;  // converted; its output is being measured
    };
    const Slot* FirstConverting() const;

    void Pump();
    void SchedulePump();
    bool StartTask(int index);
    void TaskPosition(Slot& slot, double seconds);
    void TaskEnded(int index, const ConversionOutcome& outcome);
    std::string FinishFiles(Slot& slot, TaskEnd& end);
    void ShowTotal();
    void ReleaseBar(const Slot& slot);
    bool NameTaken(const std::string& path) const;
    void EndStopped();
    void EndOnError();
    void EndCompleted();
    void Ended();

    EventLoop& loop_;
    RunView& view_;
    RunSettings settings_;
    TRunState& runState_;
    LoopTimer pump_;
    std::vector<std::unique_ptr<Slot>> running_;  // in list order
    // The batch's names: every input, the outputs given out, the temporary
    // names of the tasks converting.
    std::optional<OutputPlanner> planner_;
    int count_ = 0;
    int next_ = 0;
    int failed_ = 0;
    double total_ = 0;
    double done_ = 0;
    bool active_ = false;
    bool startFailed_ = false;
    bool stopMarked_ = false;
    bool pumping_ = false;
    bool pumpAgain_ = false;
    int currentBarTask_ = -1;
};
