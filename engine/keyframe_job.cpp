/*
 * Runs the transcoder's keyframe listing as a child process and hands the gathered times to `done`
 * once. Start resets the outcome, reader and line splitter, starts the child and arms the silence
 * timer; each chunk of output re-arms the timer and is split into lines for the reader. A failed
 * start and the child's end both reach Ended through the zero-delay `deliver_` timer, which
 * flushes the last line, clears `active_` and calls `done` last.
 */
#include "engine/keyframe_job.h"

KeyframeJob::KeyframeJob(EventLoop& loop, std::string transcoderPath, int silenceLimitMs)
    : loop_(loop),
      transcoderPath_(std::move(transcoderPath)),
      silenceLimitMs_(silenceLimitMs),
      silence_(loop),
      deliver_(loop) {}

KeyframeJob::~KeyframeJob() = default;

void KeyframeJob::Start(const std::string& input, Done done) {
    outcome_ = KeyframeOutcome{};
    reader_ = KeyframeReader{};
    lines_ = LineSplitter{};
    done_ = std::move(done);
    active_ = true;
    child_ = std::make_unique<ChildProcess>(loop_);
    // Each output chunk restarts this timer, so only a pause of `silenceLimitMs_` stops the child.
    auto silent = [this] { child_->Stop(0); };
    ChildProcess::Events events;
    events.output = [this, silent](std::string_view bytes) {
        silence_.Start(silenceLimitMs_, silent);
        lines_.Feed(bytes, [this](std::string_view line) { reader_.Line(line); });
    };
    // From a clean stack: the child that calls here may go with the job.
    events.ended = [this](const ChildExit&) { deliver_.Start(0, [this] { Ended(); }); };
    std::string error;
    if (!child_->Start(transcoderPath_, KeyframeCommandLine(input), std::move(events), error)) {
        outcome_.error = error;
        // A failed start is also delivered from the loop, so `done` never runs inside Start.
        deliver_.Start(0, [this] { Ended(); });
        return;
    }
    outcome_.started = true;
    silence_.Start(silenceLimitMs_, silent);
}

void KeyframeJob::Stop() {
    if (!active_)
        return;
    // The stop is recorded before it is asked for; `done` still arrives through the child's end.
    outcome_.stopped = true;
    if (child_ && child_->Running())
        child_->Stop();
}

void KeyframeJob::Ended() {
    silence_.Stop();
    deliver_.Stop();
    // Flush hands the reader a last line that has no line break after it.
    lines_.Flush([this](std::string_view line) { reader_.Line(line); });
    outcome_.times = reader_.Times();
    active_ = false;
    Done done = std::move(done_);
    done_ = nullptr;
    // Both `done` and the outcome are moved into locals, so the job may be destroyed inside the
    // call.
    const KeyframeOutcome outcome = std::move(outcome_);
    if (done)
        done(outcome);  // last: may destroy this job
}
