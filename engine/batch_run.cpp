#include "engine/batch_run.h"

#include <algorithm>
#include <cmath>

#include "engine/paths.h"
#include "engine/text_util.h"
#include "engine/time_text.h"
#include "platform/file_system.h"

namespace {

int64_t Percent(double part, double whole) {
    return RoundHalfEvenToInt(part / whole * 100.0);
}

}  // namespace

std::string CutOptions(const ltvItemData& task) {
    std::string options;
    if (task.CutStartSec != task.FullStartSec)
        options += " -ss " + task.CutStartText;
    if (task.CutLengthSec != task.LengthSec) {
        const int64_t whole = RoundHalfEvenToInt(task.CutLengthSec);
        if (whole == 0 && task.CutLengthSec > 0) {
            // A cut shorter than half a second: "-t 0" would give an empty file.
            const int64_t tenths = std::max<int64_t>(1, RoundHalfEvenToInt(task.CutLengthSec * 10));
            options += " -t 0." + IntToStr(tenths);
        } else {
            options += " -t " + IntToStr(whole);
        }
    }
    return options;
}

std::string NameOutput(
    const RunSettings& settings, const ltvItemData& task, int index,
    const std::vector<std::string>& inputs,
    const std::function<bool(const std::string&)>& fileExists,
    const std::function<bool(const std::string&, const std::string&)>& sameFile) {
    const std::string dir = AddBackslash(settings.outputDir);
    const std::string& ext = settings.outputExtension;
    auto reachesInput = [&](const std::string& path) {
        for (const auto& in : inputs)
            if (path == in || sameFile(path, in))
                return true;
        return false;
    };
    const std::string plain = dir + task.OutputName + ext;
    if (!(settings.rename && fileExists(plain)) && !reachesInput(plain))
        return plain;
    const std::string base = dir + task.OutputName + "_" + IntToStr(index + 1);
    auto taken = [&](const std::string& path) {
        return reachesInput(path) || (settings.rename && fileExists(path));
    };
    if (!taken(base + ext))
        return base + ext;
    for (int k = 2;; ++k) {
        const std::string candidate = base + "_" + IntToStr(k) + ext;
        if (!taken(candidate))
            return candidate;
    }
}

bool ParseEncoderPosition(const std::string& chunk, double& seconds) {
    size_t p = chunk.rfind("time=");
    while (p != std::string::npos) {
        const size_t start = p + 5;
        const size_t end = chunk.find_first_of(" \r\n", start);
        if (end != std::string::npos &&
            ParsePositionText(std::string_view(chunk).substr(start, end - start), seconds))
            return true;
        if (p == 0)
            break;
        p = chunk.rfind("time=", p - 1);
    }
    return false;
}

TaskEnd ClassifyTaskEnd(bool stopRequested, const ChildExit& exit) {
    if (stopRequested)
        return TaskEnd::Stopped;
    if (exit.kind == ChildExit::Kind::Exited && exit.code == 0)
        return TaskEnd::Complete;
    return TaskEnd::Failed;
}

BatchRun::BatchRun(RunView& view, RunSettings settings, int& runState)
    : view_(view),
      settings_(std::move(settings)),
      runState_(runState),
      transcoder_(settings_.transcoderPath) {}

void BatchRun::RequestStop() {
    if (runState_ != kRunRunning)
        return;
    runState_ = kRunStopRequested;
    transcoder_.Kill();
}

void BatchRun::Run() {
    view_.ResetProgress();
    view_.ShowRunFace();
    runState_ = kRunRunning;
    failed_ = 0;
    double done = 0;
    double total = 0;
    view_.StartClock();

    const int count = view_.TaskCount();
    for (int i = 0; i < count; ++i) {
        ltvItemData t;
        view_.ReadTask(i, t);
        total += t.CutLengthSec;
    }
    for (int i = 0; i < count; ++i) {
        view_.ProcessMessages();
        // A Stop that came between two tasks ends the run before the next
        // transcoder starts.
        if (runState_ == kRunStopRequested) {
            EndStopped(i);
            return;
        }
        if (ConvertTask(i, total, done) == Outcome::EndRun)
            return;
    }
    view_.StopClock();
    if (runState_ == kRunStopRequested) {
        // Stop came after the last task had finished: nothing to cancel, but
        // no completion action either.
        view_.ShowCancelled();
        view_.ShowIdleFace();
        runState_ = kRunIdle;
        return;
    }
    if (view_.TurnOffChosen()) {
        view_.PowerOff();
        runState_ = kRunIdle;
        view_.CloseMainWindow();
        return;
    }
    if (view_.ExitChosen()) {
        runState_ = kRunIdle;
        view_.CloseMainWindow();
        return;
    }
    view_.ShowCompleted(failed_, count);
    if (view_.OpenDirChosen())
        view_.OpenOutputFolder();
    runState_ = kRunIdle;
    view_.ShowIdleFace();
}

BatchRun::Outcome BatchRun::ConvertTask(int index, double total, double& done) {
    ltvItemData t;
    view_.ReadTask(index, t);
    t.StatusText = kStatusConverting;
    view_.WriteTask(index, 2, t);
    view_.ShowConvertingFile(ExtractFileName(t.InputFile));

    std::vector<std::string> inputs;
    for (int i = 0; i < view_.TaskCount(); ++i) {
        ltvItemData other;
        view_.ReadTask(i, other);
        inputs.push_back(other.InputFile);
    }
    const std::string output = NameOutput(
        settings_, t, index, inputs, [](const std::string& p) { return FileExists(p); },
        [](const std::string& a, const std::string& b) { return SameFile(a, b); });
    const std::string commandLine =
        ConversionCommandLine(t.InputFile, settings_.arguments + CutOptions(t), output);

    const auto started = transcoder_.Start(commandLine);
    if (started != Transcoder::StartResult::Started) {
        t.StatusText = kStatusFailed;
        view_.WriteTask(index, 2, t);
        if (started == Transcoder::StartResult::PipeFailed)
            view_.ShowPlainMessage("Error On CreatePipe()\n" + transcoder_.LastError());
        else
            view_.ShowPlainMessage("Error on CreateProcess()\n" + settings_.transcoderPath + "\n" +
                                   transcoder_.LastError());
        EndOnError();
        return Outcome::EndRun;
    }

    double position = 0;
    int chunks = 0;
    std::string chunk;
    for (;;) {
        view_.ProcessMessages();
        const auto r = transcoder_.Read(chunk, settings_.readSliceMs);
        if (r == ChildProcess::ReadResult::End)
            break;
        if (r == ChildProcess::ReadResult::Timeout)
            continue;
        view_.ShowChunk(chunk);
        // The first two chunks of a task are the transcoder's banner.
        double seconds = 0;
        if (chunks >= 2 && ParseEncoderPosition(chunk, seconds) && seconds > position) {
            position = seconds;
            if (t.CutLengthSec != 0)
                view_.ShowCurrentProgress(Percent(position, t.CutLengthSec));
            if (total != 0)
                view_.ShowTotalProgress(Percent(done + position, total));
        }
        ++chunks;
    }
    const bool stopRequested = runState_ == kRunStopRequested;
    const ChildExit exit = stopRequested ? (transcoder_.Kill(), ChildExit{}) : transcoder_.Finish();

    switch (ClassifyTaskEnd(stopRequested, exit)) {
        case TaskEnd::Stopped:
            EndStopped(index);
            return Outcome::EndRun;
        case TaskEnd::Failed:
            ++failed_;
            t.StatusText = kStatusFailed;
            break;
        case TaskEnd::Complete:
            t.StatusText = kStatusComplete;
            // A converted task is a full bar, whatever the last position printed.
            view_.ShowCurrentProgress(100);
            break;
    }
    done += t.CutLengthSec;
    view_.WriteTask(index, 2, t);
    if (total != 0)
        view_.ShowTotalProgress(Percent(done, total));
    if (index + 1 < view_.TaskCount())
        view_.ShowCurrentProgress(0);
    return Outcome::Next;
}

void BatchRun::EndStopped(int index) {
    view_.StopClock();
    ltvItemData t;
    view_.ReadTask(index, t);
    t.StatusText = kStatusStop;
    view_.WriteTask(index, 2, t);
    view_.ShowCancelled();
    view_.ShowIdleFace();
    runState_ = kRunIdle;
}

void BatchRun::EndOnError() {
    view_.StopClock();
    view_.ShowIdleFace();
    runState_ = kRunIdle;
}
