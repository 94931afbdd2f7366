#include "engine/probe_job.h"

#include "engine/transcoder.h"

ProbeJob::ProbeJob(EventLoop& loop, std::string transcoderPath, int silenceLimitMs)
    : loop_(loop),
      transcoderPath_(std::move(transcoderPath)),
      silenceLimitMs_(silenceLimitMs),
      silence_(loop),
      deliver_(loop) {}

ProbeJob::~ProbeJob() = default;

void ProbeJob::Start(const std::string& path, Done done) {
    Cancel();
    path_ = path;
    outcome_ = ProbeOutcome{};
    done_ = std::move(done);
    active_ = true;
    child_ = std::make_unique<ChildProcess>(loop_);
    ChildProcess::Events events;
    events.output = [this](std::string_view bytes) {
        outcome_.report.append(bytes);
        silence_.Start(silenceLimitMs_, [this] {
            outcome_.silent = true;
            child_->Stop(0);
        });
    };
    events.ended = [this](const ChildExit& exit) { Ended(exit); };
    std::string error;
    if (!child_->Start(transcoderPath_, ProbeCommandLine(path), std::move(events), error)) {
        outcome_.error = error;
        // From the loop, like every other end.
        deliver_.Start(0, [this] { Ended(ChildExit{}); });
        return;
    }
    outcome_.started = true;
    silence_.Start(silenceLimitMs_, [this] {
        outcome_.silent = true;
        child_->Stop(0);
    });
}

void ProbeJob::Ended(const ChildExit&) {
    silence_.Stop();
    deliver_.Stop();
    if (!outcome_.report.empty())
        outcome_.parsed = ParseProbeReport(outcome_.report, path_);
    active_ = false;
    Done done = std::move(done_);
    done_ = nullptr;
    // The child has been collected; it goes when the next probe starts or
    // the job goes (it may be the caller of this very function).
    const ProbeOutcome outcome = std::move(outcome_);
    if (done)
        done(outcome);
}

void ProbeJob::Cancel() {
    silence_.Stop();
    deliver_.Stop();
    done_ = nullptr;
    active_ = false;
    child_.reset();  // a child still running is killed with its group
}
