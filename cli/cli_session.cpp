#include "cli/cli_session.h"

#include <algorithm>
#include <cstdio>

#include "tasks/named_inputs.h"

namespace {

double SecondsBetween(CliClock::time_point a, CliClock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int ExitCodeOf(const CliSummary& s) {
    if (s.stopRequested)
        return 130;
    return s.failed > 0 ? 1 : 0;
}

CliSession::CliSession(EventLoop& loop, std::string outputExtension)
    : loop_(loop), outputExtension_(std::move(outputExtension)), tick_(loop) {}

bool CliSession::IsListed(const std::string& path) const {
    return std::any_of(tasks_.begin(), tasks_.end(),
                       [&](const CliTask& t) { return t.record.InputFile == path; });
}

uint64_t CliSession::AppendPending(const std::string& path) {
    CliTask t;
    t.row.caption = path;
    t.record.InputFile = path;
    tasks_.push_back(std::move(t));
    return tasks_.size() - 1;
}

void CliSession::Probed(uint64_t id, const std::string& path, const ProbeOutcome& outcome) {
    if (id < tasks_.size())
        WriteField(static_cast<int>(id), kFieldAll,
                   AddedTask(path, outcome.parsed, outputExtension_));
}

std::string CliSession::Caption(int row) const {
    return tasks_[static_cast<size_t>(row)].row.caption;
}

void CliSession::SetCaption(int row, const std::string& text) {
    tasks_[static_cast<size_t>(row)].row.caption = text;
}

std::string CliSession::SubItem(int row, int index) const {
    return tasks_[static_cast<size_t>(row)].row.sub[static_cast<size_t>(index)];
}

void CliSession::SetSubItem(int row, int index, const std::string& text) {
    tasks_[static_cast<size_t>(row)].row.sub[static_cast<size_t>(index)] = text;
}

void CliSession::WriteField(int index, int selector, const ltvItemData& record) {
    if (index < 0 || index >= TaskCount())
        return;
    WriteItemData(*this, index, selector, record);
    ReadItemData(*this, index, kFieldAll, tasks_[static_cast<size_t>(index)].record);
}

void CliSession::AddingProgress(int done, int total) {
    if (reporter_)
        reporter_->AddingProgress(done, total);
}

void CliSession::AddingEnded(const std::string& transcoderFailure,
                             const std::vector<std::string>& unreadable) {
    for (const std::string& folder : unreadable) {
        const auto cut = folder.find('\n');
        Note("The folder \"" + folder.substr(0, cut) + "\" cannot be listed. " +
             (cut == std::string::npos ? "" : folder.substr(cut + 1)));
    }
    if (!transcoderFailure.empty())
        Note("The transcoder cannot be started. " + transcoderFailure);
    addingDone_ = true;
}

void CliSession::ReadTask(int index, ltvItemData& record) const {
    ReadItemData(*this, index, kFieldAll, record);
}

void CliSession::WriteTask(int index, int selector, const ltvItemData& record) {
    if (index < 0 || index >= TaskCount())
        return;
    WriteField(index, selector, record);
    if (selector != kFieldAll && selector != kFieldStatus)
        return;
    CliTask& t = tasks_[static_cast<size_t>(index)];
    const std::string& status = t.record.StatusText;
    if (status == kStatusConverting) {
        t.startTime = CliClock::now();
        return;  // told once its output has a name
    }
    if (status != kStatusComplete && status != kStatusFailed && status != kStatusStop)
        return;
    if (!t.started && status == kStatusStop) {
        End(t);  // stopped before its transcoder started: no report follows
        return;
    }
    if (!t.started)
        Announce(t);      // it could not be started
    t.endPending = true;  // its report follows
}

void CliSession::SetTaskReport(int index, const std::string& reason, const std::string&) {
    if (index < 0 || index >= TaskCount())
        return;
    CliTask& t = tasks_[static_cast<size_t>(index)];
    t.reason = reason;
    if (t.endPending)
        End(t);
}

void CliSession::ShowTaskOutput(int index, const std::string& path) {
    if (index < 0 || index >= TaskCount())
        return;
    CliTask& t = tasks_[static_cast<size_t>(index)];
    t.output = path;
    t.outputLeft = t.started;  // the second naming tells the file that stays
    if (!t.started && t.record.StatusText == kStatusConverting)
        Announce(t);
}

void CliSession::ShowTaskPosition(int index, double seconds) {
    if (index < 0 || index >= TaskCount())
        return;
    CliTask& t = tasks_[static_cast<size_t>(index)];
    t.position = seconds;
    const double length = t.record.CutLengthSec;
    const int percent =
        length > 0 ? static_cast<int>(std::clamp(seconds / length * 100.0, 0.0, 100.0)) : -1;
    if (percent == t.percent)
        return;
    t.percent = percent;
    if (reporter_)
        reporter_->TaskProgress(t, totalPercent_);
}

void CliSession::ShowTotalProgress(int64_t percent) {
    totalPercent_ = static_cast<int>(std::clamp<int64_t>(percent, 0, 100));
}

void CliSession::Announce(CliTask& t) {
    t.started = true;
    if (t.startTime == CliClock::time_point{})
        t.startTime = CliClock::now();
    if (reporter_)
        reporter_->TaskStarted(t);
}

void CliSession::End(CliTask& t) {
    t.endPending = false;
    t.ended = true;
    t.endTime = CliClock::now();
    if (reporter_)
        reporter_->TaskEnded(t);
}

void CliSession::StartClock() {
    runStart_ = CliClock::now();
    TickLater();
}

void CliSession::TickLater() {
    tick_.Start(1000, [this] {
        if (reporter_)
            reporter_->Tick(totalPercent_);
        TickLater();
    });
}

void CliSession::StopClock() {
    tick_.Stop();
    runEnd_ = CliClock::now();
}

void CliSession::ShowPlainMessage(const std::string& text) {
    std::string line = text;
    std::replace(line.begin(), line.end(), '\n', ' ');
    Note(line);
}

void CliSession::Note(const std::string& text) {
    if (reporter_)
        reporter_->Note(text);
    else
        std::fprintf(stderr, "quillon-cli: %s\n", text.c_str());
}

void CliSession::Abandon() {
    stopRequested_ = true;
    for (CliTask& t : tasks_) {
        if (t.record.StatusText != kStatusConverting)
            continue;
        ltvItemData stopped = t.record;
        stopped.StatusText = kStatusStop;
        WriteField(static_cast<int>(&t - tasks_.data()), kFieldStatus, stopped);
        if (!t.started)
            Announce(t);
        End(t);
    }
    RunEnded();
}

void CliSession::RunEnded() {
    for (CliTask& t : tasks_)
        if (t.endPending)
            End(t);
    tick_.Stop();
    if (runEnd_ == CliClock::time_point{})
        runEnd_ = CliClock::now();
    runDone_ = true;
    if (reporter_)
        reporter_->BatchEnded(Summary());
}

CliSummary CliSession::Summary() const {
    CliSummary s;
    s.total = TaskCount();
    for (const CliTask& t : tasks_) {
        const std::string& status = t.record.StatusText;
        if (status == kStatusComplete)
            ++s.complete;
        else if (status == kStatusFailed)
            ++s.failed;
        else if (status == kStatusStop)
            ++s.stopped;
        else
            ++s.notConverted;
    }
    if (runStart_ != CliClock::time_point{})
        s.elapsed = SecondsBetween(runStart_,
                                   runEnd_ == CliClock::time_point{} ? CliClock::now() : runEnd_);
    s.stopRequested = stopRequested_;
    s.exitCode = ExitCodeOf(s);
    return s;
}
