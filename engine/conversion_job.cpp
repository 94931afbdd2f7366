#include "engine/conversion_job.h"

#include "engine/time_text.h"
#include "platform/file_system.h"

ConversionJob::ConversionJob(EventLoop& loop, std::string transcoderPath)
    : loop_(loop), transcoderPath_(std::move(transcoderPath)), finishTimer_(loop) {}

ConversionJob::~ConversionJob() = default;

bool ConversionJob::Start(const ConversionRequest& request, Events events, std::string& error,
                          bool& pipeFailed) {
    request_ = request;
    events_ = std::move(events);
    lines_ = LineSplitter{};
    tail_ = TextTail{};
    writeFailure_.clear();
    position_ = 0;
    stopRequested_ = false;
    child_ = std::make_unique<ChildProcess>(loop_);
    ChildProcess::Events childEvents;
    childEvents.output = [this](std::string_view bytes) {
        if (events_.chunk)
            events_.chunk(bytes);
        lines_.Feed(bytes, [this](std::string_view line) { Line(line); });
    };
    childEvents.ended = [this](const ChildExit& exit) { ChildEnded(exit); };
    if (!child_->Start(transcoderPath_, request.commandLine, std::move(childEvents), error)) {
        pipeFailed = child_->PipeFailed();
        child_.reset();
        return false;
    }
    active_ = true;
    return true;
}

void ConversionJob::Line(std::string_view line) {
    tail_.Add(line);
    if (writeFailure_.empty() && IsWriteFailureLine(line))
        writeFailure_ = std::string(line);
    double seconds = 0;
    if (ParseEncoderPosition(line, seconds) && seconds > position_) {
        position_ = seconds;
        if (events_.position)
            events_.position(position_);
    }
}

void ConversionJob::Stop() {
    if (!active_ || stopRequested_)
        return;
    stopRequested_ = true;
    if (child_ && child_->Running())
        child_->Stop();
    // While the output is being measured, the conversion has already ended
    // on its own: its verdict stands.
}

void ConversionJob::ChildEnded(const ChildExit& exit) {
    lines_.Flush([this](std::string_view line) { Line(line); });
    ChildEndFacts facts;
    facts.stopRequested = stopRequested_;
    facts.exit = exit;
    facts.failureLine = FailureLine(tail_.Lines());
    facts.writeFailureLine = writeFailure_;
    facts.outputSize = FileSize(request_.temporaryPath);
    if (const auto verdict = JudgeChildEnd(facts)) {
        // From a clean stack: the child that called here goes with the job.
        finishTimer_.Start(0, [this, v = *verdict] { Finish(v); });
        return;
    }
    if (events_.measuring)
        events_.measuring();
    measure_ = std::make_unique<ProbeJob>(loop_, transcoderPath_);
    measure_->Start(request_.temporaryPath, [this](const ProbeOutcome& probe) {
        const double measured =
            probe.started && !probe.silent ? ParseTimeText(probe.parsed.lengthText) : -1;
        Finish(JudgeOutputLength(request_.expectedLength, measured));
    });
}

void ConversionJob::Finish(const TaskVerdict& verdict) {
    active_ = false;
    ConversionOutcome outcome;
    outcome.verdict = verdict;
    outcome.log = tail_.Text();
    auto ended = std::move(events_.ended);
    events_ = Events{};
    if (ended)
        ended(outcome);  // last: the receiver may destroy this job
}
