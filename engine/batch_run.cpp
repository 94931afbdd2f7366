#include "engine/batch_run.h"

#include <algorithm>
#include <cmath>

#include "engine/output_claims.h"
#include "engine/paths.h"
#include "engine/profile_check.h"
#include "engine/task_arguments.h"
#include "engine/text_util.h"
#include "engine/time_text.h"
#include "engine/transcoder.h"
#include "platform/file_system.h"

namespace {

int64_t Percent(double part, double whole) {
    return RoundHalfEvenToInt(part / whole * 100.0);
}

}  // namespace

CutArguments CutOptions(const Task& task) {
    // Within half a millisecond a time is the same time.
    constexpr double kSame = 0.0005;
    CutArguments cut;
    const double start = std::max(0.0, task.cutStart);
    if (start > kSame)
        cut.seek = " -ss " + SecondsArgument(start);
    const double length = task.probe.length;
    const bool endMoved = task.cutEnd > 0 && (length < 0 || task.cutEnd < length - kSame);
    if (endMoved)
        cut.length = " -t " + SecondsArgument(task.cutEnd - start);
    return cut;
}

bool CompleteInPlace(const Task& task) {
    return task.status == TaskStatus::Complete && !task.left.empty() && FileExists(task.left);
}

std::string TaskCommandLine(const RunSettings& settings, const Task& task,
                            const std::string& output, std::string* notes) {
    const CutArguments cut = CutOptions(task);
    const TaskArguments args = ArgumentsForTask(settings.arguments, settings.outputExtension, task);
    if (notes)
        *notes = args.notes;
    return ConversionCommandLine(cut.seek, task.input, args.streams, args.switches + cut.length,
                                 output);
}

BatchRun::BatchRun(EventLoop& loop, TaskList& tasks, RunSettings settings)
    : loop_(loop), tasks_(tasks), settings_(std::move(settings)), pump_(loop) {
    settings_.simultaneous = std::clamp(settings_.simultaneous, 1, 16);
    for (const std::string& encoder : EncodersOf(settings_.arguments))
        if (HardwareEncoder(encoder))
            settings_.simultaneous =
                std::min(settings_.simultaneous, std::max(1, settings_.hardwareSessions));
}

BatchRun::~BatchRun() {
    for (auto& slot : running_) {
        slot->job.reset();
        KeepPartial(*slot);
    }
}

void BatchRun::AddListener(RunListener* listener) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void BatchRun::RemoveListener(RunListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void BatchRun::Start() {
    state_ = TRunState::Running;
    active_ = true;
    done_ = 0;
    total_ = 0;
    next_ = 0;
    startFailed_ = false;
    stopMarked_ = false;
    skipped_ = 0;
    order_.clear();
    ended_.clear();
    planner_.emplace(
        OutputPlanner::Rules{settings_.outputDir, settings_.outputExtension, settings_.rename},
        LookAtPath);
    for (const Task& t : tasks_.All()) {
        if (settings_.skipComplete && CompleteInPlace(t)) {
            ++skipped_;
            continue;
        }
        order_.push_back(t.id);
        total_ += t.CutLength();
        // The identity the task was added with; a look for one that had none.
        FileIdentity file = t.identity;
        const bool known = t.hasIdentity || IdentityOf(t.input, file);
        planner_->AddInput(t.input, known ? &file : nullptr);
    }
    // Names a plan fixed, and the files of tasks done, are no other task's.
    for (const Task& t : tasks_.All()) {
        if (t.outputFixed && !t.output.empty())
            planner_->Take(t.output);
        if (settings_.skipComplete && CompleteInPlace(t))
            planner_->Take(t.left);
    }
    // What an earlier run that ended without finishing (killed, a power
    // cut) left claimed in the output folder goes before anything is named.
    const std::vector<std::string> leftovers = RemoveDeadClaims(settings_.outputDir);
    if (!leftovers.empty())
        Tell([&](RunListener& l) { l.LeftoversRemoved(leftovers); });
    const int count = static_cast<int>(order_.size());
    Tell([count](RunListener& l) { l.BatchStarted(count); });
    SchedulePump();
}

void BatchRun::RequestDrain() {
    if (state_ != TRunState::Running || !active_)
        return;
    state_ = TRunState::DrainRequested;
    SchedulePump();
}

void BatchRun::RequestStop() {
    if ((state_ != TRunState::Running && state_ != TRunState::DrainRequested) || !active_)
        return;
    state_ = TRunState::StopRequested;
    for (auto& slot : running_)
        slot->job->Stop();
    SchedulePump();
}

void BatchRun::SchedulePump() {
    if (!pump_.Active())
        pump_.Start(0, [this] { Pump(); });
}

void BatchRun::Pump() {
    if (!active_)
        return;
    // A listener told of a task's start may let events through; a pump
    // asked for meanwhile runs when this one is done.
    if (pumping_) {
        pumpAgain_ = true;
        return;
    }
    pumping_ = true;
    while (!startFailed_ && state_ == TRunState::Running &&
           ConvertingCount() < settings_.simultaneous && next_ < order_.size()) {
        if (!StartTask(next_++))
            startFailed_ = true;
    }
    pumping_ = false;
    const bool again = pumpAgain_;
    pumpAgain_ = false;
    if (!running_.empty()) {
        if (again)
            SchedulePump();
        return;
    }
    if (state_ == TRunState::StopRequested)
        End(BatchEnd::Stopped);
    else if (state_ == TRunState::DrainRequested)
        End(BatchEnd::Drained);
    else if (startFailed_)
        End(BatchEnd::StartFailed);
    else if (next_ >= order_.size())
        End(BatchEnd::Completed);
    else if (again)
        SchedulePump();
}

// A task whose output is only being checked leaves its place to the next.
int BatchRun::ConvertingCount() const {
    int n = 0;
    for (const auto& slot : running_)
        n += slot->measuring ? 0 : 1;
    return n;
}

bool BatchRun::NameTaken(const std::string& path) const {
    return planner_ && planner_->Taken(path);
}

bool BatchRun::StartTask(size_t order) {
    const uint64_t id = order_[order];
    const int row = tasks_.RowOf(id);
    if (row < 0)
        return true;  // removed from the list meanwhile: nothing to convert
    const Task task = tasks_.At(row);

    auto slot = std::make_unique<Slot>();
    slot->id = id;
    slot->finalPath = task.outputFixed && !task.output.empty()
                          ? task.output
                          : planner_->Name(task.outputName, static_cast<int>(order));
    std::string claimError;
    slot->temporaryPath = ClaimTemporaryName(slot->finalPath, claimError);
    if (slot->temporaryPath.empty()) {
        // The folder refuses the file: this task fails, the others try.
        EndUnstarted(row, id, task.input, "cannot write in the output folder: " + claimError,
                     StartFailure::None, claimError);
        return true;
    }
    slot->cutLength = task.CutLength();
    // The file about to be written is in the task before its transcoder
    // starts, so that whoever keeps the list can name it whatever happens.
    tasks_.Edit(row, [&](Task& t) {
        t.status = TaskStatus::Converting;
        t.temporary = slot->temporaryPath;
    });

    ConversionRequest request;
    std::string notes;
    request.commandLine = TaskCommandLine(settings_, task, slot->temporaryPath, &notes);
    tasks_.Edit(row, [&](Task& t) { t.notes = notes; });
    request.temporaryPath = slot->temporaryPath;
    request.expectedLength = ExpectedOutputLength(task);
    request.expectedStreams.video = task.probe.width > 0 && StreamsKept(settings_.arguments).video;

    slot->job = std::make_unique<ConversionJob>(loop_, settings_.transcoderPath);
    Slot* s = slot.get();
    ConversionJob::Events events;
    events.position = [this, s](double seconds) { TaskPosition(*s, seconds); };
    events.measuring = [this, s] { TaskConverted(*s); };
    events.ended = [this, id](const ConversionOutcome& outcome) { TaskEnded(id, outcome); };
    TaskStartedEvent e;
    e.row = row;
    e.id = id;
    e.input = task.input;
    e.output = slot->finalPath;
    e.temporary = slot->temporaryPath;
    e.length = slot->cutLength;
    Tell([&](RunListener& l) { l.TaskStarting(e); });
    std::string error;
    bool pipeFailed = false;
    if (!slot->job->Start(request, std::move(events), error, pipeFailed)) {
        RemoveFile(slot->temporaryPath);
        ReleaseClaim(slot->temporaryPath);
        planner_->Release(slot->temporaryPath);
        const std::string reason =
            (pipeFailed ? "cannot create the pipe: "
                        : "cannot start " + settings_.transcoderPath + ": ") +
            error;
        EndUnstarted(row, id, task.input, reason,
                     pipeFailed ? StartFailure::Pipe : StartFailure::Process, error);
        return false;
    }
    tasks_.SetOutput(row, slot->finalPath);
    running_.push_back(std::move(slot));
    Tell([&](RunListener& l) { l.TaskStarted(e); });
    return true;
}

// The next temporary name for `finalPath` that this run could create as a
// new file and claim: a name another run or program holds is passed over.
// Empty, with the system's reason, when the folder refuses the file.
std::string BatchRun::ClaimTemporaryName(const std::string& finalPath, std::string& error) {
    auto taken = [this](const std::string& p) { return NameTaken(p); };
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string temporary = TemporaryOutputName(finalPath, taken);
        planner_->Take(temporary);
        if (ClaimTemporary(temporary, error))
            return temporary;
        if (!PathExists(temporary))
            break;  // not a name someone took: the folder refuses it
    }
    return {};
}

// A task that ends before its transcoder started.
void BatchRun::EndUnstarted(int row, uint64_t id, const std::string& input,
                            const std::string& reason, StartFailure failure,
                            const std::string& error) {
    tasks_.Edit(row, [](Task& t) {
        t.status = TaskStatus::Failed;
        t.temporary.clear();
    });
    tasks_.SetReport(row, reason, "");
    ended_[id] = TaskStatus::Failed;
    TaskEndedEvent ended;
    ended.row = row;
    ended.id = id;
    ended.input = input;
    ended.status = TaskStatus::Failed;
    ended.reason = reason;
    ended.startFailure = failure;
    ended.startError = error;
    ended.totalPercent = TotalPercent();
    Tell([&](RunListener& l) { l.TaskEnded(ended); });
}

int64_t BatchRun::TotalPercent() const {
    if (total_ == 0)
        return -1;
    double sum = done_;
    for (const auto& slot : running_)
        sum += slot->cutLength > 0 ? std::min(slot->position, slot->cutLength) : slot->position;
    return Percent(sum, total_);
}

void BatchRun::TaskPosition(Slot& slot, double seconds) {
    slot.position = seconds;
    const int row = tasks_.RowOf(slot.id);
    TaskProgressEvent e;
    e.row = row;
    e.id = slot.id;
    e.position = seconds;
    e.percent = slot.cutLength != 0 ? Percent(seconds, slot.cutLength) : -1;
    e.totalPercent = TotalPercent();
    // Several at once: each row shows its own percentage.
    if (settings_.simultaneous > 1 && slot.cutLength > 0)
        tasks_.SetPercent(row, static_cast<int>(std::clamp<int64_t>(e.percent, 0, 100)));
    Tell([&](RunListener& l) { l.TaskProgress(e); });
}

void BatchRun::TaskConverted(Slot& slot) {
    slot.measuring = true;
    TaskProgressEvent e;
    e.row = tasks_.RowOf(slot.id);
    e.id = slot.id;
    e.position = slot.position;
    e.percent = 100;
    e.converted = true;
    e.totalPercent = TotalPercent();
    Tell([&](RunListener& l) { l.TaskProgress(e); });
    SchedulePump();
}

// A stopped task's file, or the file of a task whose run goes away, is kept
// under a partial name when the transcoder wrote anything; the name it was
// kept under, or empty.
std::string BatchRun::KeepPartial(Slot& slot) {
    std::string error;
    std::string kept;
    if (FileSize(slot.temporaryPath) > 0) {
        const std::string partial = PartialOutputName(
            slot.finalPath, [this](const std::string& p) { return NameTaken(p); });
        if (RenameFile(slot.temporaryPath, partial, error))
            kept = partial;
    }
    if (kept.empty())
        RemoveFile(slot.temporaryPath);
    ReleaseClaim(slot.temporaryPath);
    return kept;
}

// Names the output of an ended task: a Complete one gets its final name, a
// failed one's file goes, a stopped one's is kept as a partial file. `left`
// is the file that stays; the return is why naming failed (the task then
// fails).
std::string BatchRun::FinishFiles(Slot& slot, TaskEnd& end, std::string& left) {
    std::string error;
    switch (end) {
        case TaskEnd::Complete: {
            std::string target = slot.finalPath;
            // A file that appeared under the chosen name meanwhile is not
            // replaced when renaming is chosen (a name a plan fixed is the
            // name, whatever is there).
            const Task* task = tasks_.Find(slot.id);
            const bool fixed = task && task->outputFixed;
            if (settings_.rename && !fixed && PathExists(target)) {
                auto taken = [this](const std::string& p) { return NameTaken(p); };
                const std::string ext = ExtractFileExt(target);
                const std::string stem = target.substr(0, target.size() - ext.size());
                for (int k = 2; taken(target); ++k)
                    target = stem + "_" + IntToStr(k) + ext;
            }
            if (RenameFile(slot.temporaryPath, target, error)) {
                planner_->Take(target);
                left = target;
                return {};
            }
            // The converted file stays where it is, under its temporary name,
            // and the reason names it: nothing the transcoder made is lost.
            end = TaskEnd::Failed;
            if (FileSize(slot.temporaryPath) > 0) {
                left = slot.temporaryPath;
                return "cannot name the output " + target + ": " + error +
                       "; the converted file is kept as " + slot.temporaryPath;
            }
            return "cannot name the output " + target + ": " + error;
        }
        case TaskEnd::Failed:
            RemoveFile(slot.temporaryPath);
            return {};
        case TaskEnd::Stopped:
            left = KeepPartial(slot);
            return {};
    }
    return {};
}

void BatchRun::TaskEnded(uint64_t id, const ConversionOutcome& outcome) {
    auto it =
        std::find_if(running_.begin(), running_.end(), [id](const auto& s) { return s->id == id; });
    if (it == running_.end())
        return;
    Slot& slot = **it;
    TaskEnd end = outcome.verdict.end;
    std::string reason = outcome.verdict.reason;
    std::string left;
    const std::string fileReason = FinishFiles(slot, end, left);
    // Whatever stays under the temporary name is the user's now: no later
    // run may take it for a dead run's leftover.
    ReleaseClaim(slot.temporaryPath);
    planner_->Release(slot.temporaryPath);
    if (!fileReason.empty())
        reason = fileReason;
    const double cutLength = slot.cutLength;
    // The job that called here goes now; nothing of it is used below.
    running_.erase(it);
    if (end == TaskEnd::Stopped)
        stopMarked_ = true;
    else
        done_ += cutLength;

    const int row = tasks_.RowOf(id);
    TaskEndedEvent e;
    e.row = row;
    e.id = id;
    e.input = tasks_.Valid(row) ? tasks_.At(row).input : std::string();
    e.status = end == TaskEnd::Complete ? TaskStatus::Complete
               : end == TaskEnd::Failed ? TaskStatus::Failed
                                        : TaskStatus::Stopped;
    e.reason = end == TaskEnd::Failed ? reason : std::string();
    // What the output leaves out heads the log.
    e.log = (tasks_.Valid(row) ? tasks_.At(row).notes : std::string()) + outcome.log;
    e.output = left;
    e.started = true;
    e.totalPercent = TotalPercent();
    ended_[id] = e.status;
    tasks_.Edit(row, [&](Task& t) {
        t.status = e.status;
        t.reason = e.reason;
        t.log = e.log;
        t.left = left;
        t.temporary.clear();
        t.percent = -1;
    });
    Tell([&](RunListener& l) { l.TaskEnded(e); });
    SchedulePump();
}

void BatchRun::Abandon() {
    if (!active_)
        return;
    state_ = TRunState::StopRequested;
    pump_.Stop();
    auto running = std::move(running_);
    running_.clear();
    for (auto& slot : running) {
        slot->job.reset();  // its transcoder's group is killed
        const std::string left = KeepPartial(*slot);
        const int row = tasks_.RowOf(slot->id);
        ended_[slot->id] = TaskStatus::Stopped;
        tasks_.Edit(row, [&](Task& t) {
            t.status = TaskStatus::Stopped;
            t.left = left;
            t.temporary.clear();
            t.percent = -1;
        });
        TaskEndedEvent e;
        e.row = row;
        e.id = slot->id;
        e.input = tasks_.Valid(row) ? tasks_.At(row).input : std::string();
        e.status = TaskStatus::Stopped;
        e.output = left;
        e.started = true;
        e.totalPercent = TotalPercent();
        stopMarked_ = true;
        Tell([&](RunListener& l) { l.TaskEnded(e); });
    }
    End(BatchEnd::Stopped);
}

void BatchRun::End(BatchEnd end) {
    // A Stop that came between two tasks ends the run before the next
    // transcoder starts: that task is the one stopped.
    if (end == BatchEnd::Stopped && !stopMarked_) {
        for (; next_ < order_.size(); ++next_) {
            const int row = tasks_.RowOf(order_[next_]);
            if (row < 0)
                continue;
            tasks_.SetStatus(row, TaskStatus::Stopped);
            ended_[order_[next_]] = TaskStatus::Stopped;
            TaskEndedEvent e;
            e.row = row;
            e.id = order_[next_];
            e.input = tasks_.At(row).input;
            e.status = TaskStatus::Stopped;
            e.totalPercent = TotalPercent();
            Tell([&](RunListener& l) { l.TaskEnded(e); });
            break;
        }
    }
    BatchSummary summary;
    summary.end = end;
    summary.tasks = static_cast<int>(order_.size()) + skipped_;
    summary.skipped = skipped_;
    for (const auto& [id, s] : ended_) {
        summary.complete += s == TaskStatus::Complete ? 1 : 0;
        summary.failed += s == TaskStatus::Failed ? 1 : 0;
        summary.stopped += s == TaskStatus::Stopped ? 1 : 0;
    }
    summary.notConverted =
        static_cast<int>(order_.size()) - summary.complete - summary.failed - summary.stopped;
    state_ = TRunState::Idle;
    active_ = false;
    Tell([&](RunListener& l) { l.BatchEnded(summary); });  // last: a listener may let the run go
}
