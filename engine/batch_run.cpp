#include "engine/batch_run.h"

#include <algorithm>
#include <cmath>

#include "engine/output_claims.h"
#include "engine/paths.h"
#include "engine/profile_check.h"
#include "engine/segments.h"
#include "engine/task_arguments.h"
#include "engine/task_end.h"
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
        slot->scan.reset();
        if (slot->part == Part::Whole)
            KeepPartial(slot->finalPath, slot->temporaryPath);
    }
    for (auto& p : pieces_) {
        RemovePieceFiles(*p);
        if (p->joiner && settings_.exchange)
            settings_.exchange->ReleaseJoin(p->id);
        if (!settings_.keepSegments)
            for (const std::string& file : p->kept)
                RemoveFile(file);
        KeepPartial(p->finalPath, p->temporaryPath);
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
    for (auto& slot : running_) {
        if (slot->job)
            slot->job->Stop();
        if (slot->scan)
            slot->scan->Stop();
    }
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
    // The pieces of tasks already started go first: a task ends sooner, and
    // a drain lets the started tasks finish.
    while (!startFailed_ && (state_ == TRunState::Running || state_ == TRunState::DrainRequested) &&
           ConvertingCount() < settings_.simultaneous) {
        if (StartPiece())
            continue;
        if (state_ != TRunState::Running || next_ >= order_.size())
            break;
        if (!StartTask(next_++))
            startFailed_ = true;
    }
    // A task whose pieces no longer run and that is stopped, failed or can
    // start nothing more ends now.
    for (size_t i = 0; i < pieces_.size();) {
        Pieces& p = *pieces_[i];
        const bool halted = p.failed || p.stopped || p.handedOver ||
                            state_ == TRunState::StopRequested || startFailed_;
        if (p.runningJobs == 0 && halted) {
            EndPieces(p.id, p.failed ? TaskEnd::Failed : TaskEnd::Stopped, p.reason, p.log);
            i = 0;
            continue;
        }
        ++i;
    }
    pumping_ = false;
    const bool again = pumpAgain_;
    pumpAgain_ = false;
    if (!running_.empty() || !pieces_.empty()) {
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

    // A long task is cut into pieces when the setting asks for it and the
    // profile and the container allow it.
    std::string notes;
    TaskCommandLine(settings_, task, slot->temporaryPath, &notes);
    // Pieces a plan laid out are the task's pieces, whatever the setting.
    const bool fixedPieces = task.piecesFixed && !task.segments.empty();
    const double pieceLength =
        fixedPieces ? task.segments.front().end - task.segments.front().start
                    : SegmentLengthFor(settings_.segmentLength, task.CutLength(),
                                       settings_.simultaneous);
    const std::string whole =
        pieceLength > 0 ? WholeReason(settings_.arguments, settings_.outputExtension, task) : "";
    if (fixedPieces && (!whole.empty() || !SegmentsCoverCut(task.segments, task))) {
        // Converting it whole, or cut otherwise, here could write its output
        // beside another shard doing the same: it fails, and its pieces stay.
        RemoveFile(slot->temporaryPath);
        ReleaseClaim(slot->temporaryPath);
        planner_->Release(slot->temporaryPath);
        EndUnstarted(row, id, task.input,
                     whole.empty() ? "the pieces its plan lays out do not cover its part"
                                   : "its plan cuts it into pieces that cannot be joined: " + whole,
                     StartFailure::None, "");
        return true;
    }
    if (pieceLength > 0 && !whole.empty())
        notes += "converted whole, not by segments: " + whole + "\n";
    const bool segmented = pieceLength > 0 && whole.empty();
    if (!segmented && !task.segments.empty()) {
        // Pieces an earlier run left are of no use to a whole conversion.
        Task old = task;
        if (old.output.empty())
            old.output = slot->finalPath;
        RemoveSegmentFiles(old);
        tasks_.Edit(row, [](Task& t) {
            t.segments.clear();
            t.segmentKey.clear();
        });
    }
    tasks_.Edit(row, [&](Task& t) { t.notes = notes; });

    Slot* s = slot.get();
    TaskStartedEvent e;
    e.row = row;
    e.id = id;
    e.input = task.input;
    e.output = slot->finalPath;
    e.temporary = slot->temporaryPath;
    e.length = slot->cutLength;
    Tell([&](RunListener& l) { l.TaskStarting(e); });
    if (segmented) {
        auto owned = std::make_unique<Pieces>();
        Pieces& p = *owned;
        p.id = id;
        p.task = task;
        p.finalPath = slot->finalPath;
        p.temporaryPath = slot->temporaryPath;
        p.cutLength = slot->cutLength;
        p.pieceLength = pieceLength;
        p.key = SegmentKey(settings_.arguments, settings_.outputExtension, task);
        pieces_.push_back(std::move(owned));
        // Pieces an earlier run finished (stopped, drained, killed) are
        // taken as they are when they were encoded with the same switches
        // and cut; others go.
        const bool covered = SegmentsCoverCut(task.segments, task);
        if (!task.segments.empty() && (task.segmentKey != p.key || !covered)) {
            Task old = task;
            if (old.output.empty())
                old.output = slot->finalPath;
            RemoveSegmentFiles(old);
            // A plan's pieces stay laid out as it made them; only what was
            // encoded with other switches goes.
            p.task.segments.clear();
            if (fixedPieces && covered)
                for (const SegmentRecord& r : task.segments)
                    p.task.segments.push_back({r.start, r.end, {}});
            tasks_.Edit(row, [&](Task& t) {
                t.segments = p.task.segments;
                t.segmentKey.clear();
            });
        }
        if (!p.task.segments.empty()) {
            std::vector<SegmentSpan> spans;
            std::vector<std::string> done;
            int earlier = 0;
            for (const SegmentRecord& r : p.task.segments) {
                spans.push_back({r.start, r.end});
                const bool there = PieceFileOfTask(task, slot->finalPath, r.file) &&
                                   FileSize(r.file) > 0;
                done.push_back(there ? r.file : std::string());
                earlier += there ? 1 : 0;
            }
            if (earlier > 0)
                tasks_.Edit(row, [&](Task& t) {
                    t.notes += "resumed: " + IntToStr(earlier) + " of " +
                               IntToStr(static_cast<int64_t>(spans.size())) +
                               " segments were converted by an earlier run\n";
                });
            SetUpPieces(p, spans, done);
            tasks_.SetOutput(row, slot->finalPath);
            Tell([&](RunListener& l) { l.TaskStarted(e); });
            return true;
        }
        p.runningJobs = 1;
        slot->part = Part::Keyframes;
        slot->scan = std::make_unique<KeyframeJob>(loop_, settings_.transcoderPath);
        slot->scan->Start(
            task.input, [this, s](const KeyframeOutcome& outcome) { KeyframesRead(*s, outcome); });
    } else {
        std::string error;
        bool pipeFailed = false;
        if (!LaunchWhole(*slot, task, error, pipeFailed)) {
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
    }
    tasks_.SetOutput(row, slot->finalPath);
    running_.push_back(std::move(slot));
    Tell([&](RunListener& l) { l.TaskStarted(e); });
    return true;
}

// Starts the transcoder on the whole task in `slot`.
bool BatchRun::LaunchWhole(Slot& slot, const Task& task, std::string& error, bool& pipeFailed) {
    ConversionRequest request;
    request.commandLine = TaskCommandLine(settings_, task, slot.temporaryPath);
    request.temporaryPath = slot.temporaryPath;
    request.expectedLength = ExpectedOutputLength(task);
    request.expectedStreams.video = task.probe.width > 0 && StreamsKept(settings_.arguments).video;
    slot.part = Part::Whole;
    slot.job = std::make_unique<ConversionJob>(loop_, settings_.transcoderPath);
    Slot* s = &slot;
    const uint64_t id = slot.id;
    ConversionJob::Events events;
    events.position = [this, s](double seconds) { TaskPosition(*s, seconds); };
    events.measuring = [this, s] { TaskConverted(*s); };
    events.ended = [this, id](const ConversionOutcome& outcome) { TaskEnded(id, outcome); };
    pipeFailed = false;
    if (slot.job->Start(request, std::move(events), error, pipeFailed))
        return true;
    slot.job.reset();
    return false;
}

BatchRun::Pieces* BatchRun::PiecesOf(uint64_t id) {
    for (auto& p : pieces_)
        if (p->id == id)
            return p.get();
    return nullptr;
}

// The keyframes of a task converted by segments are known: its pieces are
// planned and named, and wait for free slots; a task that cannot be cut
// converts whole in the slot that read them.
void BatchRun::KeyframesRead(Slot& slot, const KeyframeOutcome& outcome) {
    Pieces* p = PiecesOf(slot.id);
    if (!p)
        return;
    const Task& task = p->task;
    const double start = std::max(0.0, task.cutStart);
    const double end = start + p->cutLength;
    std::vector<SegmentSpan> spans;
    if (!outcome.stopped && state_ != TRunState::StopRequested)
        spans = PlanSegments(outcome.times, start, end, p->pieceLength);
    if (outcome.stopped || state_ == TRunState::StopRequested) {
        --p->runningJobs;
        p->stopped = true;
    } else if (spans.size() < 2) {
        // Nothing to cut at (no keyframes read, or none where a cut would
        // go): the task converts whole, in this slot.
        const uint64_t id = slot.id;
        const Task whole = task;
        const std::string why = outcome.started
                                    ? "no keyframe to cut at"
                                    : "its keyframes could not be read: " + outcome.error;
        pieces_.erase(std::find_if(pieces_.begin(), pieces_.end(),
                                   [id](const auto& q) { return q->id == id; }));
        const int row = tasks_.RowOf(id);
        tasks_.Edit(row,
                    [&](Task& t) { t.notes += "converted whole, not by segments: " + why + "\n"; });
        std::string error;
        bool pipeFailed = false;
        if (!LaunchWhole(slot, whole, error, pipeFailed)) {
            startFailed_ = true;
            TaskVerdict failed{TaskEnd::Failed,
                               (pipeFailed ? "cannot create the pipe: "
                                           : "cannot start " + settings_.transcoderPath + ": ") +
                                   error};
            ConversionOutcome o;
            o.verdict = failed;
            TaskEnded(id, o);
        }
        SchedulePump();
        return;
    } else {
        --p->runningJobs;
        SetUpPieces(*p, spans, std::vector<std::string>(spans.size()));
    }
    // The slot that read them goes now (its job called here).
    const Slot* gone = &slot;
    running_.erase(std::find_if(running_.begin(), running_.end(),
                                [gone](const auto& r) { return r.get() == gone; }));
    SchedulePump();
}

// The pieces of `p` named and claimed (those in `done`, not empty, were
// converted by an earlier run and are taken as they are), the sound's file
// and the concat list; the task records them.
void BatchRun::SetUpPieces(Pieces& p, const std::vector<SegmentSpan>& spans,
                           const std::vector<std::string>& done) {
    const Task& task = p.task;
    p.spans = spans;
    const int n = static_cast<int>(spans.size());
    p.files.assign(n, std::string());
    p.position.assign(n, 0);
    p.state.assign(n, PieceState::Waiting);
    p.shared = !task.piecesHere.empty();
    for (int i = 0; i < n && !p.failed; ++i) {
        if (!done[i].empty()) {
            p.files[i] = done[i];
            p.state[i] = PieceState::Done;
            p.kept.push_back(done[i]);
            planner_->Take(done[i]);
            continue;
        }
        if (p.shared && std::find(task.piecesHere.begin(), task.piecesHere.end(), i) ==
                            task.piecesHere.end()) {
            p.state[i] = PieceState::Elsewhere;
            continue;
        }
        ClaimPiece(p, SegmentFileName(p.temporaryPath, i + 1), p.files[i]);
    }
    // The sound is encoded beside the pictures; for shared pieces, only by
    // the run that joins them.
    p.soundCommand = SoundCommandLine(settings_.arguments, settings_.outputExtension, task, "");
    if (p.soundCommand.empty())
        p.soundState = PieceState::Done;
    if (!p.shared)
        PrepareJoin(p);
    const int finished =
        static_cast<int>(std::count(p.state.begin(), p.state.end(), PieceState::Done));
    tasks_.Edit(tasks_.RowOf(p.id), [&](Task& t) {
        t.notes += "converted by segments: " + IntToStr(n) + " pieces of about " +
                   OneDecimal(p.cutLength / n) + " s, joined\n";
        p.notes = t.notes;
        t.notes += "segments converted: " + IntToStr(finished) + " of " + IntToStr(n) + "\n";
    });
    RecordSegments(p);
}

// The sound's file and the concat list claimed: the join can be made once
// every piece is done.
void BatchRun::PrepareJoin(Pieces& p) {
    if (!p.failed && p.soundState == PieceState::Waiting && p.sound.empty() &&
        ClaimPiece(p, SoundFileName(p.temporaryPath), p.sound))
        p.soundCommand =
            SoundCommandLine(settings_.arguments, settings_.outputExtension, p.task, p.sound);
    if (!p.failed && p.list.empty())
        ClaimPiece(p, ConcatListName(p.temporaryPath), p.list);
}

// A task whose pieces are shared, every piece of this run's done: the
// pieces other runs finished are taken, and when none is missing and this
// run claims the join, it encodes the sound and joins. Otherwise the task
// is handed over. False when it is handed over.
bool BatchRun::TakeOverJoin(Pieces& p) {
    const int n = static_cast<int>(p.spans.size());
    PieceExchange::Elsewhere there;
    if (settings_.exchange)
        there = settings_.exchange->PiecesElsewhere(p.id, p.task);
    int missing = 0;
    for (int i = 0; i < n; ++i) {
        if (p.state[i] != PieceState::Elsewhere)
            continue;
        const std::string file = i < static_cast<int>(there.files.size()) ? there.files[i] : "";
        if (!file.empty() && PieceFileOfTask(p.task, p.finalPath, file) && FileSize(file) > 0) {
            p.files[i] = file;
            p.state[i] = PieceState::Done;
            p.kept.push_back(file);
            planner_->Take(file);
        } else {
            ++missing;
        }
    }
    const int here = n - missing;
    if (missing == 0 && settings_.exchange && settings_.exchange->ClaimJoin(p.id)) {
        p.joiner = true;
        PrepareJoin(p);
        RecordSegments(p);
        return true;
    }
    p.handedOver = true;
    p.reason = IntToStr(here) + " of " + IntToStr(n) + " segments done; " +
               (missing > 0 ? "the shard that finishes the last one joins them"
                              : "another shard joins them") +
               (there.failure.empty() ? "" : " (it failed: " + there.failure + ")");
    return false;
}

// Claims a piece's file under `name`, or the next free name after it
// ("<name>_2<ext>", ...): a name an earlier run's file holds is passed over.
bool BatchRun::ClaimPiece(Pieces& p, const std::string& name, std::string& claimed) {
    const std::string ext = ExtractFileExt(ExtractFileName(name));
    const std::string stem = name.substr(0, name.size() - ext.size());
    std::string error;
    for (int k = 1; k < 100; ++k) {
        const std::string candidate = k == 1 ? name : stem + "_" + IntToStr(k) + ext;
        if (NameTaken(candidate))
            continue;
        planner_->Take(candidate);
        if (ClaimTemporary(candidate, error)) {
            p.claimed.push_back(candidate);
            claimed = candidate;
            return true;
        }
        if (!PathExists(candidate))
            break;  // the folder refuses it
    }
    p.failed = true;
    p.reason = "cannot write in the output folder: " + name + ": " + error;
    return false;
}

// The task records its pieces and those done (a journal or a plan's state
// keeps them for a run after this one).
void BatchRun::RecordSegments(Pieces& p) {
    std::vector<SegmentRecord> records;
    for (size_t i = 0; i < p.spans.size(); ++i)
        records.push_back({p.spans[i].start, p.spans[i].end,
                           p.state[i] == PieceState::Done ? p.files[i] : std::string()});
    const int row = tasks_.RowOf(p.id);
    tasks_.Edit(row, [&](Task& t) {
        t.segments = records;
        t.segmentKey = p.key;
    });
    Tell([&](RunListener& l) { l.SegmentsChanged(row, p.id, records, p.key); });
}

// Starts the next piece waiting of the earliest task converted by segments:
// its sound first, then its pictures in order, then the join when all are
// done. False when none waits.
bool BatchRun::StartPiece() {
    for (auto& owned : pieces_) {
        Pieces& p = *owned;
        if (p.failed || p.stopped || p.handedOver || p.spans.empty() || p.joining)
            continue;
        const Task& task = p.task;
        if (p.soundState == PieceState::Waiting && !p.sound.empty()) {
            p.soundState = PieceState::Running;
            StartPieceJob(p, Part::Sound, -1, p.soundCommand, p.sound, ExpectedOutputLength(task),
                          false);
            return true;
        }
        const int n = static_cast<int>(p.spans.size());
        for (int i = 0; i < n; ++i) {
            if (p.state[i] != PieceState::Waiting)
                continue;
            p.state[i] = PieceState::Running;
            StartPieceJob(p, Part::Segment, i,
                          SegmentCommandLine(settings_.arguments, settings_.outputExtension, task,
                                             p.spans[i], i + 1 == n, p.files[i]),
                          p.files[i], p.spans[i].Length(), true);
            return true;
        }
        const bool ownDone = std::none_of(p.state.begin(), p.state.end(), [](PieceState st) {
            return st == PieceState::Waiting || st == PieceState::Running;
        });
        if (ownDone && p.shared && !p.joiner) {
            if (TakeOverJoin(p))
                return StartPiece();  // the sound, or the join
            continue;
        }
        const bool allDone = p.soundState == PieceState::Done &&
                             std::all_of(p.state.begin(), p.state.end(),
                                         [](PieceState st) { return st == PieceState::Done; });
        if (allDone) {
            std::vector<std::string> names;
            for (const std::string& f : p.files)
                names.push_back(ExtractFileName(f));
            std::string error;
            if (!ReplaceFileContent(p.list, ConcatList(names, p.spans), error)) {
                p.failed = true;
                p.reason = "cannot write " + p.list + ": " + error;
                continue;
            }
            p.joining = true;
            StartPieceJob(
                p, Part::Join, -1,
                JoinCommandLine(settings_.arguments, task, p.list, p.sound, p.temporaryPath,
                                p.spans.front().start),
                p.temporaryPath, ExpectedOutputLength(task), task.probe.width > 0);
            return true;
        }
    }
    return false;
}

bool BatchRun::StartPieceJob(Pieces& p, Part part, int index, const std::string& commandLine,
                             const std::string& output, double expectedLength, bool video) {
    auto slot = std::make_unique<Slot>();
    slot->id = p.id;
    slot->part = part;
    slot->index = index;
    slot->finalPath = p.finalPath;
    slot->temporaryPath = output;
    slot->cutLength = part == Part::Segment ? p.spans[index].Length() : p.cutLength;
    ConversionRequest request;
    request.commandLine = commandLine;
    request.temporaryPath = output;
    request.expectedLength = expectedLength;
    request.expectedStreams.video = video;
    // The joined output is checked as any task's output; its parts are not.
    request.checkOutput = part == Part::Join;
    slot->job = std::make_unique<ConversionJob>(loop_, settings_.transcoderPath);
    Slot* s = slot.get();
    ConversionJob::Events events;
    events.position = [this, s](double seconds) { PiecePosition(*s, seconds); };
    events.measuring = [this, s] {
        s->measuring = true;
        if (s->part == Part::Join)
            TaskConverted(*s);
        SchedulePump();
    };
    events.ended = [this, s](const ConversionOutcome& outcome) { PieceEnded(s, outcome); };
    std::string error;
    bool pipeFailed = false;
    if (!slot->job->Start(request, std::move(events), error, pipeFailed)) {
        p.failed = true;
        p.reason = (pipeFailed ? "cannot create the pipe: "
                               : "cannot start " + settings_.transcoderPath + ": ") +
                   error;
        startFailed_ = true;
        return false;
    }
    ++p.runningJobs;
    running_.push_back(std::move(slot));
    return true;
}

double BatchRun::PiecesPosition(const Pieces& p) const {
    double sum = 0;
    for (size_t i = 0; i < p.spans.size(); ++i)
        sum += p.state[i] == PieceState::Done ? p.spans[i].Length()
                                              : std::clamp(p.position[i], 0.0, p.spans[i].Length());
    return sum;
}

void BatchRun::PiecePosition(Slot& slot, double seconds) {
    Pieces* p = PiecesOf(slot.id);
    if (!p || slot.part != Part::Segment)
        return;  // the sound and the join are quick beside the pictures
    p->position[slot.index] = seconds;
    TellTaskProgress(p->id, PiecesPosition(*p), p->cutLength);
}

void BatchRun::TellTaskProgress(uint64_t id, double position, double cutLength) {
    const int row = tasks_.RowOf(id);
    TaskProgressEvent e;
    e.row = row;
    e.id = id;
    e.position = position;
    e.percent = cutLength != 0 ? Percent(position, cutLength) : -1;
    e.totalPercent = TotalPercent();
    if (settings_.simultaneous > 1 && cutLength > 0)
        tasks_.SetPercent(row, static_cast<int>(std::clamp<int64_t>(e.percent, 0, 100)));
    Tell([&](RunListener& l) { l.TaskProgress(e); });
}

void BatchRun::PieceEnded(Slot* slot, const ConversionOutcome& outcome) {
    auto it = std::find_if(running_.begin(), running_.end(),
                           [slot](const auto& r) { return r.get() == slot; });
    Pieces* p = PiecesOf(slot->id);
    if (it == running_.end() || !p)
        return;
    const Part part = slot->part;
    const int index = slot->index;
    // The job that called here goes now; nothing of it is used below.
    running_.erase(it);
    --p->runningJobs;
    const TaskEnd end = outcome.verdict.end;
    if (part == Part::Join) {
        EndPieces(p->id, end, outcome.verdict.reason, outcome.log);
        SchedulePump();
        return;
    }
    const int n = static_cast<int>(p->spans.size());
    if (end == TaskEnd::Complete) {
        if (part == Part::Segment) {
            p->state[index] = PieceState::Done;
            // A piece done outlives the run: no later run takes it for a
            // dead run's leftover.
            const std::string& file = p->files[index];
            ReleaseClaim(file);
            p->claimed.erase(std::remove(p->claimed.begin(), p->claimed.end(), file),
                             p->claimed.end());
            p->kept.push_back(file);
            RecordSegments(*p);
            const int done =
                static_cast<int>(std::count(p->state.begin(), p->state.end(), PieceState::Done));
            tasks_.Edit(tasks_.RowOf(p->id), [&](Task& t) {
                t.notes = p->notes + "segments converted: " + IntToStr(done) + " of " +
                          IntToStr(n) + "\n";
            });
            TellTaskProgress(p->id, PiecesPosition(*p), p->cutLength);
        } else {
            p->soundState = PieceState::Done;
        }
    } else if (end == TaskEnd::Failed && !p->failed && !p->stopped) {
        // The task fails with the piece's reason; its other pieces stop.
        p->failed = true;
        p->reason =
            (part == Part::Segment ? "segment " + IntToStr(index + 1) + " of " + IntToStr(n) + ": "
                                   : std::string("the sound: ")) +
            outcome.verdict.reason;
        p->log = outcome.log;
        for (auto& r : running_)
            if (r->id == p->id && r->job)
                r->job->Stop();
    } else if (end == TaskEnd::Stopped && !p->failed) {
        p->stopped = true;
    }
    SchedulePump();
}

void BatchRun::RemovePieceFiles(Pieces& p) {
    for (const std::string& name : p.claimed) {
        RemoveFile(name);
        ReleaseClaim(name);
        if (planner_)
            planner_->Release(name);
    }
    p.claimed.clear();
}

// A task converted by segments ends: its pieces go, and its output is
// named (or kept, or removed) as any task's.
void BatchRun::EndPieces(uint64_t id, TaskEnd end, const std::string& reason,
                         const std::string& log) {
    auto it =
        std::find_if(pieces_.begin(), pieces_.end(), [id](const auto& q) { return q->id == id; });
    if (it == pieces_.end())
        return;
    std::unique_ptr<Pieces> p = std::move(*it);
    pieces_.erase(it);
    RemovePieceFiles(*p);
    // A stopped task keeps the pieces it finished for the next run (when a
    // journal or a plan's state remembers them); a task Complete or failed
    // needs them no more; but pieces shared with other runs stay until the
    // task is Complete (a shard run again after a failure encodes only what
    // is missing).
    const bool keep = settings_.keepSegments &&
                      (end == TaskEnd::Stopped || (p->shared && end == TaskEnd::Failed));
    if (!keep) {
        for (const std::string& file : p->kept) {
            RemoveFile(file);
            planner_->Release(file);
        }
        p->kept.clear();
        const int row = tasks_.RowOf(id);
        tasks_.Edit(row, [](Task& t) {
            t.segments.clear();
            t.segmentKey.clear();
        });
        Tell([&](RunListener& l) { l.SegmentsChanged(row, id, {}, {}); });
    }
    FinishTask(id, p->finalPath, p->temporaryPath, p->cutLength, end, reason, log,
               p->handedOver && !p->failed);
    // The end is recorded: the join is free for another run.
    if (p->joiner && settings_.exchange)
        settings_.exchange->ReleaseJoin(id);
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
        if (slot->part == Part::Whole)
            sum += slot->cutLength > 0 ? std::min(slot->position, slot->cutLength) : slot->position;
    for (const auto& p : pieces_)
        sum += PiecesPosition(*p);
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
    e.position = slot.part == Part::Join ? slot.cutLength : slot.position;
    e.percent = 100;
    e.converted = true;
    e.totalPercent = TotalPercent();
    Tell([&](RunListener& l) { l.TaskProgress(e); });
    SchedulePump();
}

// A stopped task's file, or the file of a task whose run goes away, is kept
// under a partial name when the transcoder wrote anything; the name it was
// kept under, or empty.
std::string BatchRun::KeepPartial(const std::string& finalPath, const std::string& temporaryPath) {
    std::string error;
    std::string kept;
    if (FileSize(temporaryPath) > 0) {
        const std::string partial =
            PartialOutputName(finalPath, [this](const std::string& p) { return NameTaken(p); });
        if (RenameFile(temporaryPath, partial, error))
            kept = partial;
    }
    if (kept.empty())
        RemoveFile(temporaryPath);
    ReleaseClaim(temporaryPath);
    return kept;
}

// Names the output of an ended task: a Complete one gets its final name, a
// failed one's file goes, a stopped one's is kept as a partial file. `left`
// is the file that stays; the return is why naming failed (the task then
// fails).
std::string BatchRun::FinishFiles(const std::string& finalPath, const std::string& temporaryPath,
                                  uint64_t id, TaskEnd& end, std::string& left) {
    std::string error;
    switch (end) {
        case TaskEnd::Complete: {
            std::string target = finalPath;
            // A file that appeared under the chosen name meanwhile is not
            // replaced when renaming is chosen (a name a plan fixed is the
            // name, whatever is there).
            const Task* task = tasks_.Find(id);
            const bool fixed = task && task->outputFixed;
            if (settings_.rename && !fixed && PathExists(target)) {
                auto taken = [this](const std::string& p) { return NameTaken(p); };
                const std::string ext = ExtractFileExt(target);
                const std::string stem = target.substr(0, target.size() - ext.size());
                for (int k = 2; taken(target); ++k)
                    target = stem + "_" + IntToStr(k) + ext;
            }
            if (RenameFile(temporaryPath, target, error)) {
                planner_->Take(target);
                left = target;
                return {};
            }
            // The converted file stays where it is, under its temporary name,
            // and the reason names it: nothing the transcoder made is lost.
            end = TaskEnd::Failed;
            if (FileSize(temporaryPath) > 0) {
                left = temporaryPath;
                return "cannot name the output " + target + ": " + error +
                       "; the converted file is kept as " + temporaryPath;
            }
            return "cannot name the output " + target + ": " + error;
        }
        case TaskEnd::Failed:
            RemoveFile(temporaryPath);
            return {};
        case TaskEnd::Stopped:
            left = KeepPartial(finalPath, temporaryPath);
            return {};
    }
    return {};
}

void BatchRun::TaskEnded(uint64_t id, const ConversionOutcome& outcome) {
    auto it = std::find_if(running_.begin(), running_.end(),
                           [id](const auto& s) { return s->id == id && s->part == Part::Whole; });
    if (it == running_.end())
        return;
    const std::string finalPath = (*it)->finalPath;
    const std::string temporaryPath = (*it)->temporaryPath;
    const double cutLength = (*it)->cutLength;
    // The job that called here goes now; nothing of it is used below.
    running_.erase(it);
    FinishTask(id, finalPath, temporaryPath, cutLength, outcome.verdict.end, outcome.verdict.reason,
               outcome.log);
}

void BatchRun::FinishTask(uint64_t id, const std::string& finalPath,
                          const std::string& temporaryPath, double cutLength, TaskEnd end,
                          std::string reason, const std::string& log, bool handedOver) {
    std::string left;
    const std::string fileReason = FinishFiles(finalPath, temporaryPath, id, end, left);
    // Whatever stays under the temporary name is the user's now: no later
    // run may take it for a dead run's leftover.
    ReleaseClaim(temporaryPath);
    planner_->Release(temporaryPath);
    if (!fileReason.empty())
        reason = fileReason;
    if (end == TaskEnd::Stopped && !handedOver)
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
    e.reason = end == TaskEnd::Failed || handedOver ? reason : std::string();
    e.handedOver = handedOver;
    // What the output leaves out heads the log.
    e.log = (tasks_.Valid(row) ? tasks_.At(row).notes : std::string()) + log;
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
        slot->scan.reset();
    }
    // A task converted by segments leaves the pieces it finished, when they
    // are kept for the next run, and nothing else.
    for (auto& p : pieces_) {
        RemovePieceFiles(*p);
        if (p->joiner && settings_.exchange)
            settings_.exchange->ReleaseJoin(p->id);
        if (!settings_.keepSegments)
            for (const std::string& file : p->kept)
                RemoveFile(file);
        auto holder = std::make_unique<Slot>();
        holder->id = p->id;
        holder->finalPath = p->finalPath;
        holder->temporaryPath = p->temporaryPath;
        running.push_back(std::move(holder));
    }
    pieces_.clear();
    for (auto& slot : running) {
        if (slot->part != Part::Whole)
            continue;
        const std::string left = KeepPartial(slot->finalPath, slot->temporaryPath);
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
