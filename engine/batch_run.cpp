#include "engine/batch_run.h"

#include <algorithm>
#include <cmath>

#include "engine/paths.h"
#include "engine/text_util.h"
#include "engine/time_text.h"
#include "engine/transcoder.h"
#include "platform/file_system.h"

namespace {

int64_t Percent(double part, double whole) {
    return RoundHalfEvenToInt(part / whole * 100.0);
}

}  // namespace

CutArguments CutOptions(const ltvItemData& task) {
    // Within half a millisecond a time is the same time.
    constexpr double kSame = 0.0005;
    CutArguments cut;
    const double start = std::max(0.0, task.CutStartSec);
    if (start > kSame)
        cut.seek = " -ss " + SecondsArgument(start);
    const bool endMoved =
        task.CutEndSec > 0 && (task.LengthSec < 0 || task.CutEndSec < task.LengthSec - kSame);
    if (endMoved)
        cut.length = " -t " + SecondsArgument(task.CutEndSec - start);
    return cut;
}

std::string PlannedOutput(const RunSettings& settings, const std::vector<std::string>& inputs,
                          const std::vector<std::string>& batchOutputs, const ltvItemData& task,
                          int index) {
    OutputNaming naming;
    naming.outputDir = settings.outputDir;
    naming.outputExtension = settings.outputExtension;
    naming.rename = settings.rename;
    naming.inputs = inputs;
    naming.batchOutputs = batchOutputs;
    naming.fileExists = [](const std::string& p) { return FileExists(p); };
    naming.sameFile = [](const std::string& a, const std::string& b) { return SameFile(a, b); };
    return NameOutput(naming, task.OutputName, index);
}

std::string TaskCommandLine(const RunSettings& settings, const ltvItemData& task,
                            const std::string& output) {
    const CutArguments cut = CutOptions(task);
    return ConversionCommandLine(cut.seek, task.InputFile, settings.arguments + cut.length, output);
}

BatchRun::BatchRun(EventLoop& loop, RunView& view, RunSettings settings, TRunState& runState)
    : loop_(loop), view_(view), settings_(std::move(settings)), runState_(runState), pump_(loop) {
    settings_.simultaneous = std::clamp(settings_.simultaneous, 1, 16);
}

BatchRun::~BatchRun() {
    // A run that goes away while tasks convert: their transcoders are killed
    // with the jobs, and their unfinished files go.
    for (auto& slot : running_) {
        slot->job.reset();
        RemoveFile(slot->temporaryPath);
    }
}

void BatchRun::Start() {
    view_.ResetProgress();
    view_.ShowRunFace();
    runState_ = TRunState::Running;
    active_ = true;
    failed_ = 0;
    done_ = 0;
    total_ = 0;
    next_ = 0;
    startFailed_ = false;
    stopMarked_ = false;
    currentBarTask_ = -1;
    batchOutputs_.clear();
    inputs_.clear();
    view_.StartClock();

    count_ = view_.TaskCount();
    for (int i = 0; i < count_; ++i) {
        ltvItemData t;
        view_.ReadTask(i, t);
        total_ += t.CutLengthSec;
        inputs_.push_back(t.InputFile);
    }
    SchedulePump();
}

void BatchRun::RequestStop() {
    if (runState_ != TRunState::Running || !active_)
        return;
    runState_ = TRunState::StopRequested;
    for (auto& slot : running_)
        slot->job->Stop();
}

void BatchRun::SchedulePump() {
    if (!pump_.Active())
        pump_.Start(0, [this] { Pump(); });
}

void BatchRun::Pump() {
    if (!active_)
        return;
    // A message shown while a task starts may let events through; a pump
    // asked for meanwhile runs when this one is done.
    if (pumping_) {
        pumpAgain_ = true;
        return;
    }
    pumping_ = true;
    enum class Finish { None, Stopped, OnError, Completed } finish = Finish::None;
    if (runState_ == TRunState::StopRequested) {
        if (running_.empty())
            finish = Finish::Stopped;
    } else {
        while (!startFailed_ && ConvertingCount() < settings_.simultaneous &&
               next_ < count_ && runState_ == TRunState::Running) {
            if (!StartTask(next_++))
                startFailed_ = true;
        }
        if (running_.empty() && runState_ == TRunState::StopRequested)
            finish = Finish::Stopped;
        else if (running_.empty() && startFailed_)
            finish = Finish::OnError;
        else if (running_.empty() && next_ >= count_)
            finish = Finish::Completed;
    }
    pumping_ = false;
    const bool again = pumpAgain_;
    pumpAgain_ = false;
    switch (finish) {
        case Finish::None:
            if (again)
                SchedulePump();
            return;
        case Finish::Stopped:
            EndStopped();
            return;
        case Finish::OnError:
            EndOnError();
            return;
        case Finish::Completed:
            EndCompleted();
            return;
    }
}

// A task whose output is only being measured leaves its place to the next.
int BatchRun::ConvertingCount() const {
    int n = 0;
    for (const auto& slot : running_)
        n += slot->measuring ? 0 : 1;
    return n;
}

const BatchRun::Slot* BatchRun::FirstConverting() const {
    for (const auto& slot : running_)
        if (!slot->measuring)
            return slot.get();
    return nullptr;
}

bool BatchRun::NameTaken(const std::string& path) const {
    if (PathExists(path))
        return true;
    for (const auto& in : inputs_)
        if (path == in || SameFile(path, in))
            return true;
    for (const auto& out : batchOutputs_)
        if (path == out)
            return true;
    for (const auto& slot : running_)
        if (path == slot->temporaryPath)
            return true;
    return false;
}

bool BatchRun::StartTask(int index) {
    ltvItemData t;
    view_.ReadTask(index, t);
    t.StatusText = kStatusConverting;
    view_.WriteTask(index, kFieldStatus, t);
    if (FirstConverting() == nullptr) {
        currentBarTask_ = index;
        view_.ShowConvertingFile(ExtractFileName(t.InputFile));
    }

    auto slot = std::make_unique<Slot>();
    slot->index = index;
    slot->finalPath = PlannedOutput(settings_, inputs_, batchOutputs_, t, index);
    slot->temporaryPath =
        TemporaryOutputName(slot->finalPath, [this](const std::string& p) { return NameTaken(p); });
    slot->cutLength = t.CutLengthSec;
    batchOutputs_.push_back(slot->finalPath);

    ConversionRequest request;
    request.commandLine = TaskCommandLine(settings_, t, slot->temporaryPath);
    request.temporaryPath = slot->temporaryPath;
    request.expectedLength = ExpectedOutputLength(t);
    request.expectedStreams.video = !t.SizeText.empty() && StreamsKept(settings_.arguments).video;

    slot->job = std::make_unique<ConversionJob>(loop_, settings_.transcoderPath);
    Slot* s = slot.get();
    ConversionJob::Events events;
    events.chunk = [this](std::string_view bytes) { view_.ShowChunk(std::string(bytes)); };
    events.position = [this, s](double seconds) { TaskPosition(*s, seconds); };
    events.measuring = [this, s] {
        s->measuring = true;
        if (s->index == currentBarTask_) {
            // A converted task is a full bar, whatever the last position printed.
            view_.ShowCurrentProgress(100);
            ReleaseBar(*s);
        }
        SchedulePump();
    };
    events.ended = [this, index](const ConversionOutcome& outcome) { TaskEnded(index, outcome); };
    std::string error;
    bool pipeFailed = false;
    if (!slot->job->Start(request, std::move(events), error, pipeFailed)) {
        t.StatusText = kStatusFailed;
        view_.WriteTask(index, kFieldStatus, t);
        ++failed_;
        const std::string reason =
            (pipeFailed ? "cannot create the pipe: " : "cannot start " + settings_.transcoderPath + ": ") + error;
        view_.SetTaskReport(index, reason, "");
        if (pipeFailed)
            view_.ShowPlainMessage("Error On CreatePipe()\n" + error);
        else
            view_.ShowPlainMessage("Error on CreateProcess()\n" + settings_.transcoderPath + "\n" +
                                   error);
        return false;
    }
    view_.ShowTaskOutput(index, slot->finalPath);
    running_.push_back(std::move(slot));
    if (currentBarTask_ < 0)
        currentBarTask_ = index;
    return true;
}

void BatchRun::TaskPosition(Slot& slot, double seconds) {
    slot.position = seconds;
    if (slot.index == currentBarTask_ && slot.cutLength != 0)
        view_.ShowCurrentProgress(Percent(seconds, slot.cutLength));
    if (settings_.simultaneous > 1 && slot.cutLength > 0)
        view_.ShowTaskProgress(
            slot.index, static_cast<int>(std::clamp<int64_t>(Percent(seconds, slot.cutLength), 0, 100)));
    ShowTotal();
    view_.ShowTaskPosition(slot.index, seconds);
}

void BatchRun::ShowTotal() {
    if (total_ == 0)
        return;
    double sum = done_;
    for (const auto& slot : running_)
        sum += slot->cutLength > 0 ? std::min(slot->position, slot->cutLength) : slot->position;
    view_.ShowTotalProgress(Percent(sum, total_));
}

// The per-file bar leaves a task that converts no more: it follows the
// earliest task still converting, or waits at 0 for the next one.
void BatchRun::ReleaseBar(const Slot& slot) {
    currentBarTask_ = -1;
    for (const auto& other : running_) {
        if (other.get() == &slot || other->measuring)
            continue;
        currentBarTask_ = other->index;
        ltvItemData t;
        view_.ReadTask(other->index, t);
        view_.ShowConvertingFile(ExtractFileName(t.InputFile));
        if (other->cutLength != 0)
            view_.ShowCurrentProgress(Percent(other->position, other->cutLength));
        return;
    }
    if (next_ < count_ && runState_ == TRunState::Running)
        view_.ShowCurrentProgress(0);
}

std::string BatchRun::FinishFiles(Slot& slot, TaskEnd& end) {
    std::string error;
    switch (end) {
        case TaskEnd::Complete: {
            std::string target = slot.finalPath;
            // A file that appeared under the chosen name meanwhile is not
            // replaced when renaming is chosen.
            if (settings_.rename && PathExists(target)) {
                auto taken = [this](const std::string& p) { return NameTaken(p); };
                const std::string ext = ExtractFileExt(target);
                const std::string stem = target.substr(0, target.size() - ext.size());
                for (int k = 2; taken(target); ++k)
                    target = stem + "_" + IntToStr(k) + ext;
            }
            if (RenameFile(slot.temporaryPath, target, error)) {
                view_.ShowTaskOutput(slot.index, target);
                return {};
            }
            RemoveFile(slot.temporaryPath);
            end = TaskEnd::Failed;
            return "cannot name the output " + target + ": " + error;
        }
        case TaskEnd::Failed:
            RemoveFile(slot.temporaryPath);
            return {};
        case TaskEnd::Stopped:
            if (FileSize(slot.temporaryPath) > 0) {
                const std::string partial = PartialOutputName(
                    slot.finalPath, [this](const std::string& p) { return NameTaken(p); });
                if (RenameFile(slot.temporaryPath, partial, error))
                    view_.ShowTaskOutput(slot.index, partial);
                else
                    RemoveFile(slot.temporaryPath);
            } else {
                RemoveFile(slot.temporaryPath);
            }
            return {};
    }
    return {};
}

void BatchRun::TaskEnded(int index, const ConversionOutcome& outcome) {
    auto it = std::find_if(running_.begin(), running_.end(),
                           [index](const auto& s) { return s->index == index; });
    if (it == running_.end())
        return;
    Slot& slot = **it;
    TaskEnd end = outcome.verdict.end;
    std::string reason = outcome.verdict.reason;
    const std::string fileReason = FinishFiles(slot, end);
    if (!fileReason.empty())
        reason = fileReason;

    ltvItemData t;
    view_.ReadTask(index, t);
    t.StatusText = end == TaskEnd::Complete  ? kStatusComplete
                   : end == TaskEnd::Failed ? kStatusFailed
                                            : kStatusStop;
    view_.WriteTask(index, kFieldStatus, t);
    view_.SetTaskReport(index, end == TaskEnd::Failed ? reason : std::string(), outcome.log);
    if (settings_.simultaneous > 1)
        view_.ShowTaskProgress(index, -1);

    if (index == currentBarTask_)
        ReleaseBar(slot);
    const double cutLength = slot.cutLength;
    // The job that called here goes now; nothing of it is used below.
    running_.erase(it);
    if (end == TaskEnd::Stopped) {
        stopMarked_ = true;
    } else {
        if (end == TaskEnd::Failed)
            ++failed_;
        done_ += cutLength;
    }
    if (end != TaskEnd::Stopped)
        ShowTotal();
    SchedulePump();
}

void BatchRun::EndStopped() {
    // A Stop that came between two tasks ends the run before the next
    // transcoder starts: that task is the one stopped.
    if (!stopMarked_ && next_ < count_) {
        ltvItemData t;
        view_.ReadTask(next_, t);
        t.StatusText = kStatusStop;
        view_.WriteTask(next_, kFieldStatus, t);
    }
    view_.StopClock();
    view_.ShowCancelled();
    view_.ShowIdleFace();
    runState_ = TRunState::Idle;
    Ended();
}

void BatchRun::EndOnError() {
    view_.StopClock();
    view_.ShowIdleFace();
    runState_ = TRunState::Idle;
    Ended();
}

void BatchRun::EndCompleted() {
    view_.StopClock();
    if (settings_.turnOff) {
        view_.PowerOff();
        runState_ = TRunState::Idle;
        view_.CloseMainWindow();
        Ended();
        return;
    }
    if (settings_.exitAfter) {
        runState_ = TRunState::Idle;
        view_.CloseMainWindow();
        Ended();
        return;
    }
    view_.ShowCompleted(failed_, count_);
    if (settings_.openDir)
        view_.OpenOutputFolder();
    runState_ = TRunState::Idle;
    view_.ShowIdleFace();
    Ended();
}

void BatchRun::Ended() {
    active_ = false;
    view_.RunEnded();  // last: the window may let the run go
}
