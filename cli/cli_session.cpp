/*
 * Keeps a CliTask copy of each task in the list and updates it from the adding's and the run's
 * events, passing each change to the reporter when one is set. TakeList must build the copies once
 * adding has ended; later events find their task by id, and events whose id is not among the
 * copies are dropped. While a batch runs, a one-second timer sends the total percent to the
 * reporter's Tick. Summary counts the copies by outcome and derives the exit code from them.
 */
#include "cli/cli_session.h"

#include <algorithm>
#include <cstdio>

#include "cli/cli_options.h"
#include "engine/text_util.h"

namespace {

double SecondsBetween(CliClock::time_point a, CliClock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

}  // namespace

// A stop wins over everything else, so a stopped run with failures still exits with kExitStopped.
int ExitCodeOf(const CliSummary& s) {
    if (s.stopRequested)
        return kExitStopped;
    if (s.drained)
        return kExitDrained;
    if (s.failed > 0)
        return kExitFailed;
    return s.passedOver > 0 ? kExitPassedOver : kExitComplete;
}

CliSession::CliSession(EventLoop& loop) : loop_(loop), tick_(loop) {}

void CliSession::TakeList() {
    // Any earlier copies are dropped, along with their skipped, started and ended flags.
    tasks_.clear();
    for (const Task& t : list_.All()) {
        CliTask c;
        c.id = t.id;
        c.input = t.input;
        c.status = t.status;
        c.length = t.CutLength();
        tasks_.push_back(std::move(c));
    }
}

CliTask* CliSession::Find(uint64_t id) {
    const auto it =
        std::find_if(tasks_.begin(), tasks_.end(), [id](const CliTask& t) { return t.id == id; });
    return it == tasks_.end() ? nullptr : &*it;
}

void CliSession::AddingProgress(int done, int total) {
    if (reporter_)
        reporter_->AddingProgress(done, total);
}

void CliSession::AddingEnded(const std::string& transcoderFailure,
                             const std::vector<std::string>& unreadable,
                             const std::vector<PassedOver>& passedOver, int) {
    // The inputs were listed beforehand (ListInputs tells what it passes
    // over); what is still passed over here changed meanwhile.
    for (const PassedOver& p : passedOver)
        Note("Passed over \"" + p.path + "\": " + p.reason + ".");
    for (const std::string& folder : unreadable) {
        // A folder entry may carry a second part after its first newline, printed after the
        // sentence.
        const auto cut = folder.find('\n');
        Note("The folder \"" + folder.substr(0, cut) + "\" cannot be listed. " +
             (cut == std::string::npos ? "" : folder.substr(cut + 1)));
    }
    if (!transcoderFailure.empty())
        Note("The transcoder cannot be started. " + transcoderFailure);
    addingDone_ = true;
}

void CliSession::LeftoversRemoved(const std::vector<std::string>& files) {
    for (const std::string& file : files)
        Note("Removed " + file + ": a run that ended without finishing it left it.");
}

void CliSession::BatchStarted(int) {
    runStart_ = CliClock::now();
    totalPercent_ = 0;
    // Each tick calls TickLater again to schedule the next one, until BatchEnded stops the timer.
    TickLater();
}

void CliSession::TickLater() {
    tick_.Start(1000, [this] {
        if (reporter_)
            reporter_->Tick(totalPercent_);
        TickLater();
    });
}

void CliSession::TaskStarted(const TaskStartedEvent& e) {
    CliTask* t = Find(e.id);
    if (!t)
        return;
    t->status = TaskStatus::Converting;
    t->output = e.output;
    t->length = e.length;
    t->started = true;
    t->startTime = CliClock::now();
    if (reporter_)
        reporter_->TaskStarted(*t);
    // What its output leaves out, and why.
    if (const Task* task = list_.Find(e.id)) {
        for (const std::string& note : SplitLines(task->notes))
            Note(t->input + ": " + note);
    }
}

void CliSession::TaskProgress(const TaskProgressEvent& e) {
    // A negative total means the event carries none, so the last known total stays.
    if (e.totalPercent >= 0)
        totalPercent_ = static_cast<int>(std::clamp<int64_t>(e.totalPercent, 0, 100));
    CliTask* t = Find(e.id);
    // An event marked converted moves only the total, not the task's own line.
    if (!t || e.converted)
        return;
    t->position = e.position;
    // The percent comes from seconds: position 30 of length 120 gives 25, and a length of 0 gives
    // -1, unknown.
    const int percent =
        t->length > 0 ? static_cast<int>(std::clamp(e.position / t->length * 100.0, 0.0, 100.0))
                      : -1;
    // The reporter is told only when the whole percent changes, so many events within one percent
    // produce one report.
    if (percent == t->percent)
        return;
    t->percent = percent;
    if (reporter_)
        reporter_->TaskProgress(*t, totalPercent_);
}

void CliSession::TaskEnded(const TaskEndedEvent& e) {
    // A task ending as Stopped leaves the total percent as it was.
    if (e.status != TaskStatus::Stopped && e.totalPercent >= 0)
        totalPercent_ = static_cast<int>(std::clamp<int64_t>(e.totalPercent, 0, 100));
    CliTask* t = Find(e.id);
    if (!t)
        return;
    if (e.startFailure != StartFailure::None) {
        Note(e.startFailure == StartFailure::Pipe ? "Error On CreatePipe() " + e.startError
                                                  : "Error on CreateProcess() " + e.startError);
        // It could not be started: it is told as started, then as ended.
        t->started = true;
        t->startTime = CliClock::now();
        if (reporter_)
            reporter_->TaskStarted(*t);
    }
    t->status = e.status;
    t->reason = e.reason;
    t->handedOver = e.handedOver;
    // With no output named, the name given at start stays and outputLeft stays false.
    if (!e.output.empty()) {
        t->output = e.output;
        t->outputLeft = true;
    }
    t->ended = true;
    t->endTime = CliClock::now();
    if (reporter_)
        reporter_->TaskEnded(*t);
}

void CliSession::TellSkipped() {
    for (const CliTask& t : tasks_)
        if (t.skipped && reporter_)
            reporter_->TaskSkipped(t);
}

void CliSession::BatchEnded(const BatchSummary& summary) {
    if (summary.end == BatchEnd::Stopped)
        stopRequested_ = true;
    if (summary.end == BatchEnd::Drained)
        drained_ = true;
    tick_.Stop();
    runEnd_ = CliClock::now();
    runDone_ = true;
    if (reporter_)
        reporter_->BatchEnded(Summary());
}

void CliSession::EndWithoutRun(bool drained) {
    // The copies take the list's own statuses, so tasks still Ready count as not converted.
    TakeList();
    (drained ? drained_ : stopRequested_) = true;
    runDone_ = true;
    if (reporter_)
        reporter_->BatchEnded(Summary());
}

void CliSession::Note(const std::string& text) {
    if (reporter_)
        reporter_->Note(text);
    else
        std::fprintf(stderr, "quillon-cli: %s\n", text.c_str());
}

CliSummary CliSession::Summary() const {
    CliSummary s;
    s.total = static_cast<int>(tasks_.size());
    for (const CliTask& t : tasks_) {
        // Skipped and handed-over tasks are counted before their status, so each task lands in
        // exactly one count.
        if (t.skipped) {
            ++s.skipped;
            continue;
        }
        if (t.handedOver) {
            ++s.handedOver;
            continue;
        }
        switch (t.status) {
            case TaskStatus::Complete:
                ++s.complete;
                break;
            case TaskStatus::Failed:
                ++s.failed;
                break;
            case TaskStatus::Stopped:
                ++s.stopped;
                break;
            default:
                ++s.notConverted;
        }
    }
    // A default time means the run never started and elapsed stays 0; a run still going is
    // measured to now.
    if (runStart_ != CliClock::time_point{})
        s.elapsed = SecondsBetween(runStart_,
                                   runEnd_ == CliClock::time_point{} ? CliClock::now() : runEnd_);
    s.stopRequested = stopRequested_;
    s.drained = drained_;
    s.passedOver = passedOver_;
    s.exitCode = ExitCodeOf(s);
    return s;
}
