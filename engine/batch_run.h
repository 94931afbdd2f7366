// The conversion run: every task of the list in list order, each by one run
// of the transcoder, up to a chosen number at once, with progress and Stop.
// The run is driven by its jobs' events on an EventLoop: Start returns at
// once and the run goes on as the transcoders write and end. It keeps the
// tasks' statuses, reasons and outputs in the task list and tells its
// listeners what happens (run_events.h); it owns its state (idle, running,
// stop requested). Tests drive it with the stand-in transcoder and a loop of
// their own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/conversion_job.h"
#include "engine/keyframe_job.h"
#include "engine/output_names.h"
#include "engine/run_events.h"
#include "engine/task.h"
#include "engine/task_list.h"
#include "platform/event_loop.h"

// The pieces of a task that other runs encode at the same time: the shards
// of a plan sharing a long task's pieces (Task::piecesHere).
class PieceExchange {
public:
    virtual ~PieceExchange() = default;
    struct Elsewhere {
        std::vector<std::string> files;  // by piece: the file another run finished, or empty
        std::string failure;             // why another run failed the task, when one did
    };
    // What other runs have done of the task `id` (`task` as this run has it).
    virtual Elsewhere PiecesElsewhere(uint64_t id, const Task& task) = 0;
    // True for exactly one of the runs that find every piece done: it joins
    // them. False when another run holds the join, or has joined the task
    // since this run started.
    virtual bool ClaimJoin(uint64_t id) = 0;
    // The join is over (Complete or not): another run may join it later.
    virtual void ReleaseJoin(uint64_t id) = 0;
};

// What one run is given when it starts.
struct RunSettings {
    std::string transcoderPath;
    std::string outputDir;        // the text of the output path, as typed
    std::string outputExtension;  // with its dot
    std::string arguments;        // the profile's switches
    bool rename = false;          // "Not overwrite (Rename to <Filename> + Index"
    int simultaneous = 1;         // tasks converted at once (1 to 16)
    // Tasks converted at once by a hardware encoder (NVENC, Quick Sync,
    // VA-API): a device takes few sessions; one unless set higher.
    int hardwareSessions = 1;
    // A task that is Complete and whose file is still there is not converted
    // again (a batch run again after a crash, a plan run again).
    bool skipComplete = false;
    // "Segment Length": 0 converts every task whole; kSegmentAuto or a
    // length in seconds cuts a long task into pieces whose pictures are
    // encoded at once in the free slots and then joined (segments.h).
    int segmentLength = 0;
    // The pieces a stopped (or abandoned) task finished are kept for the
    // next run, which encodes only the others: where the task list lives on
    // (the window's journal, a plan's state). Otherwise they go with it.
    bool keepSegments = false;
    // Where the pieces of tasks shared with other runs are found, and their
    // join claimed; without it, a task's pieces are all this run's.
    PieceExchange* exchange = nullptr;
};

// True when a task is done: Complete, and the file it left is still there.
bool CompleteInPlace(const Task& task);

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
CutArguments CutOptions(const Task& task);

// The transcoder's command line for a task writing `output`: the streams
// and the profile's switches as the task's input needs them
// (ArgumentsForTask, task_arguments.h) and the task's cut. `notes`, when
// given, receives what the output leaves out and why.
std::string TaskCommandLine(const RunSettings& settings, const Task& task,
                            const std::string& output, std::string* notes = nullptr);

class BatchRun {
public:
    BatchRun(EventLoop& loop, TaskList& tasks, RunSettings settings);
    // A run that goes away while tasks convert: their transcoders are killed
    // with the jobs; what they wrote is kept as partial files, as Stop keeps it.
    ~BatchRun();

    // Listeners are told in the order they were added; they outlive the run
    // or are removed first.
    void AddListener(RunListener* listener);
    void RemoveListener(RunListener* listener);

    // Starts the run over the tasks of the list as it is now, and returns;
    // the run ends with RunListener::BatchEnded.
    void Start();
    // Stop: turns a running (or draining) state into a stop request and asks
    // every running transcoder to end; the run ends when they have.
    void RequestStop();
    // Stop after the current tasks: no new task starts; the run ends when
    // the converting ones have ended, with BatchEnd::Drained.
    void RequestDrain();
    // Ends the run now: the transcoders are killed, what they wrote is kept
    // as partial files, their tasks are "Stop", and the end is told.
    void Abandon();

    TRunState State() const { return state_; }
    bool Active() const { return active_; }
    // The tasks whose transcoder runs now (not those whose output is being checked).
    int ConvertingCount() const;

private:
    // What a slot's transcoder does: a whole task, or for a task converted
    // by segments, the reading of its keyframes, one piece's picture, its
    // sound, or the join.
    enum class Part { Whole, Keyframes, Segment, Sound, Join };
    struct Slot {
        uint64_t id = 0;
        Part part = Part::Whole;
        int index = -1;  // the piece, from 0
        std::unique_ptr<ConversionJob> job;
        std::unique_ptr<KeyframeJob> scan;
        std::string finalPath;
        std::string temporaryPath;
        double cutLength = 0;
        double position = 0;
        bool measuring = false;  // converted; its output is being checked
    };

    // A task converted by segments while it runs.
    // Elsewhere: another run encodes it (a task whose pieces are shared).
    enum class PieceState { Waiting, Running, Done, Elsewhere };
    struct Pieces {
        uint64_t id = 0;
        Task task;  // as it was when it started
        std::string finalPath;
        std::string temporaryPath;  // the joined output
        double cutLength = 0;
        double pieceLength = 0;
        std::vector<SegmentSpan> spans;
        std::vector<std::string> files;  // each piece's picture
        std::vector<double> position;
        std::vector<PieceState> state;
        std::string sound;  // empty when the task keeps nothing but its picture
        std::string soundCommand;
        PieceState soundState = PieceState::Waiting;
        std::string list;
        bool joining = false;
        // Shared with other runs: the sound is encoded and the pieces joined
        // only by the run that claims the join (`joiner`); a run that finds
        // pieces not done elsewhere, or the join claimed, hands the task over.
        bool shared = false;
        bool joiner = false;
        bool handedOver = false;
        int runningJobs = 0;
        bool failed = false;
        bool stopped = false;
        std::string reason;
        std::string log;
        std::vector<std::string> claimed;  // the pieces' files, the sound and the list
        // Pieces done: their claims released, so that they outlive a run
        // killed (Task::segments records them); removed when the task is
        // Complete or fails.
        std::vector<std::string> kept;
        std::string key;    // SegmentKey: what the pieces are encoded with
        std::string notes;  // the task's notes without the count of pieces done
    };
    Pieces* PiecesOf(uint64_t id);

    void Pump();
    bool StartPiece();
    bool StartPieceJob(Pieces& p, Part part, int index, const std::string& commandLine,
                       const std::string& output, double expectedLength, bool video);
    void KeyframesRead(Slot& slot, const KeyframeOutcome& outcome);
    void SetUpPieces(Pieces& p, const std::vector<SegmentSpan>& spans,
                     const std::vector<std::string>& done);
    bool ClaimPiece(Pieces& p, const std::string& name, std::string& claimed);
    void PrepareJoin(Pieces& p);
    bool TakeOverJoin(Pieces& p);
    void RecordSegments(Pieces& p);
    bool LaunchWhole(Slot& slot, const Task& task, std::string& error, bool& pipeFailed);
    void PiecePosition(Slot& slot, double seconds);
    void PieceEnded(Slot* slot, const ConversionOutcome& outcome);
    void EndPieces(uint64_t id, TaskEnd end, const std::string& reason, const std::string& log);
    void RemovePieceFiles(Pieces& p);
    double PiecesPosition(const Pieces& p) const;
    void TellTaskProgress(uint64_t id, double position, double cutLength);
    void FinishTask(uint64_t id, const std::string& finalPath, const std::string& temporaryPath,
                    double cutLength, TaskEnd end, std::string reason, const std::string& log,
                    bool handedOver = false);
    void SchedulePump();
    bool StartTask(size_t order);
    void TaskPosition(Slot& slot, double seconds);
    void TaskConverted(Slot& slot);
    void TaskEnded(uint64_t id, const ConversionOutcome& outcome);
    std::string FinishFiles(const std::string& finalPath, const std::string& temporaryPath,
                            uint64_t id, TaskEnd& end, std::string& left);
    std::string KeepPartial(const std::string& finalPath, const std::string& temporaryPath);
    std::string ClaimTemporaryName(const std::string& finalPath, std::string& error);
    void EndUnstarted(int row, uint64_t id, const std::string& input, const std::string& reason,
                      StartFailure failure, const std::string& error);
    int64_t TotalPercent() const;
    bool NameTaken(const std::string& path) const;
    void End(BatchEnd end);
    template <typename F>
    void Tell(F&& f) {
        // A listener may remove itself while it is told.
        const std::vector<RunListener*> listeners = listeners_;
        for (RunListener* l : listeners)
            f(*l);
    }

    EventLoop& loop_;
    TaskList& tasks_;
    RunSettings settings_;
    std::vector<RunListener*> listeners_;
    LoopTimer pump_;
    TRunState state_ = TRunState::Idle;
    std::vector<std::unique_ptr<Slot>> running_;  // in list order
    // The tasks converted by segments that have not ended, in start order.
    std::vector<std::unique_ptr<Pieces>> pieces_;
    std::vector<uint64_t> order_;                 // the run's tasks, in list order
    std::map<uint64_t, TaskStatus> ended_;        // how each task of this run ended
    // The batch's names: every input, the outputs given out, the temporary
    // files being written; with a live look at the output folder.
    std::optional<OutputPlanner> planner_;
    size_t next_ = 0;
    double total_ = 0;
    double done_ = 0;
    bool active_ = false;
    bool startFailed_ = false;
    bool stopMarked_ = false;
    int skipped_ = 0;
    bool pumping_ = false;
    bool pumpAgain_ = false;
};
