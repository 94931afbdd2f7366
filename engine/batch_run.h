// The conversion run: every task of the list, first to last, each by one run
// of the transcoder, with progress, Stop and the completion actions. The run
// reaches the window only through RunView, so it is driven in tests by a fake
// view and the stand-in transcoder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/task_record.h"
#include "engine/transcoder.h"

// Run states.
inline constexpr int kRunIdle = 0;
inline constexpr int kRunRunning = 1;
inline constexpr int kRunStopRequested = 2;

// What the run needs from the window.
class RunView {
public:
    virtual ~RunView() = default;
    virtual int TaskCount() const = 0;
    virtual void ReadTask(int index, ltvItemData& record) const = 0;  // the whole record
    virtual void WriteTask(int index, int selector, const ltvItemData& record) = 0;
    // Lets the window handle what is pending (repaint, clock, Stop).
    virtual void ProcessMessages() = 0;

    // The progress face: shown at the start of a run, the settings face after it.
    virtual void ShowRunFace() = 0;
    virtual void ShowIdleFace() = 0;
    virtual void ResetProgress() = 0;  // labels empty, bars and percentages 0
    virtual void ShowConvertingFile(const std::string& name) = 0;
    virtual void ShowChunk(const std::string& text) = 0;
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
    virtual bool TurnOffChosen() const = 0;
    virtual bool ExitChosen() const = 0;
    virtual bool OpenDirChosen() const = 0;
    virtual void PowerOff() = 0;
    virtual void CloseMainWindow() = 0;
    virtual void OpenOutputFolder() = 0;
};

struct RunSettings {
    std::string transcoderPath;
    std::string outputDir;        // the text of the output path, as typed
    std::string outputExtension;  // with its dot
    std::string arguments;        // the profile's switches
    bool rename = false;          // "Not overwrite (Rename to <Filename> + Index"
    int readSliceMs = 50;         // how long one wait for output lasts before the window is served
};

// The cut options of a task: " -ss <start>" when the start moved, " -t <len>"
// when the length changed (whole seconds, halves to even; a length that
// rounds to 0 is written with its tenths so the output is never empty).
std::string CutOptions(const ltvItemData& task);

// The output path of task `index`: output folder + name + extension. The
// indexed name (name + "_" + index + 1) is taken when the plain one exists
// and renaming is chosen, or when it would reach an input of the list (same
// text or same file). When renaming, or when the indexed name would reach an
// input too, "_2", "_3" ... are appended until a free name is found.
std::string NameOutput(const RunSettings& settings, const ltvItemData& task, int index,
                       const std::vector<std::string>& inputs,
                       const std::function<bool(const std::string&)>& fileExists,
                       const std::function<bool(const std::string&, const std::string&)>& sameFile);

// The encoder position in one chunk of console text: the last "time="
// followed by seconds or a time text, up to the next blank. False if none.
bool ParseEncoderPosition(const std::string& chunk, double& seconds);

// How a task ended, decided in one place.
enum class TaskEnd { Complete, Stopped, Failed };
TaskEnd ClassifyTaskEnd(bool stopRequested, const ChildExit& exit);

class BatchRun {
public:
    BatchRun(RunView& view, RunSettings settings, int& runState);

    // Converts every task; returns when the run has ended in any way.
    void Run();
    // Stop: turns a running state into a stop request and ends the transcoder.
    void RequestStop();

    int FailedCount() const { return failed_; }

private:
    enum class Outcome { Next, EndRun };
    Outcome ConvertTask(int index, double total, double& done);
    void EndStopped(int index);
    void EndOnError();

    RunView& view_;
    RunSettings settings_;
    int& runState_;
    Transcoder transcoder_;
    int failed_ = 0;
};
