/*
 * Runs one transcoder conversion on the event loop and turns its end into a verdict. Start
 * launches the child. Each output chunk rearms the silence timer, goes to the chunk event, and is
 * cut into lines that Line sorts with ConsoleReader into position updates, kept messages and the
 * log tail. When the child ends, ChildEnded flushes the last line and asks JudgeChildEnd. If that
 * gives no verdict, the output is probed by OutputCheckJob and Checked asks JudgeOutput. Finish
 * hands over the outcome as its very last step.
 */
#include "engine/conversion_job.h"

#include <vector>

#include "engine/time_text.h"
#include "engine/transcoder_options.h"
#include "platform/command_line.h"
#include "platform/file_system.h"

namespace {

// The inputs a command line names, in order: each word after "-i".
std::vector<std::string> InputsOf(const std::string& commandLine) {
    const std::vector<std::string> words = SplitCommandLine(commandLine);
    std::vector<std::string> inputs;
    // The word after "-i" is taken and skipped whatever it reads. A trailing "-i" with no word
    // after it is ignored.
    for (size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == "-i")
            inputs.push_back(words[++i]);
    return inputs;
}

}  // namespace

StreamKinds StreamsKept(const std::string& arguments) {
    // Both kinds start as kept, and a "-vn" or "-an" switch drops one. Skipping the value of an
    // option that takes one means a value spelled like a switch is not read as one.
    StreamKinds kept;
    kept.video = kept.audio = true;
    const std::vector<std::string> words = SplitCommandLine(arguments);
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string name = OptionName(words[i]);
        if (name == "vn")
            kept.video = false;
        else if (name == "an")
            kept.audio = false;
        else if (OptionTakesValue(name) == 1)
            ++i;  // its value, whatever it reads
    }
    return kept;
}

ConversionJob::ConversionJob(EventLoop& loop, std::string transcoderPath, int silenceLimitMs)
    : loop_(loop),
      transcoderPath_(std::move(transcoderPath)),
      silenceLimitMs_(silenceLimitMs),
      finishTimer_(loop),
      silence_(loop) {}

ConversionJob::~ConversionJob() = default;

bool ConversionJob::Start(const ConversionRequest& request, Events events, std::string& error,
                          bool& pipeFailed) {
    // Every per-run reader is rebuilt, so a restarted job carries no text or state from an earlier
    // run.
    request_ = request;
    events_ = std::move(events);
    lines_ = LineSplitter{};
    // The temporary path is the only output name, matching a command line that names the temporary
    // output last.
    reader_ = ConsoleReader(InputsOf(request.commandLine), {request.temporaryPath});
    tail_ = TextTail{};
    messages_ = TextTail{};
    writeFailure_.clear();
    position_ = 0;
    stopRequested_ = false;
    silent_ = false;
    child_ = std::make_unique<ChildProcess>(loop_);
    ChildProcess::Events childEvents;
    childEvents.output = [this](std::string_view bytes) {
        // Any bytes at all rearm the limit, so Silent fires only after silenceLimitMs_ with no
        // output.
        silence_.Start(silenceLimitMs_, [this] { Silent(); });
        if (events_.chunk)
            events_.chunk(bytes);
        lines_.Feed(bytes, [this](std::string_view line) { Line(line); });
    };
    childEvents.ended = [this](const ChildExit& exit) { ChildEnded(exit); };
    // On failure child_ is dropped and active_ is not set, so a later Stop does nothing.
    if (!child_->Start(transcoderPath_, request.commandLine, std::move(childEvents), error)) {
        pipeFailed = child_->PipeFailed();
        child_.reset();
        return false;
    }
    active_ = true;
    // Armed here too, so a child that never prints is still stopped.
    silence_.Start(silenceLimitMs_, [this] { Silent(); });
    return true;
}

void ConversionJob::Line(std::string_view line) {
    tail_.Add(line);
    switch (reader_.Read(line)) {
        case LineKind::Report:
            return;  // the names and tags of the input and output: the user's text
        case LineKind::Status: {
            double seconds = 0;
            // Only a larger position is reported, so a repeated or smaller time never moves
            // progress backwards.
            if (ParseEncoderPosition(line, seconds) && seconds > position_) {
                position_ = seconds;
                if (events_.position)
                    events_.position(position_);
            }
            return;
        }
        case LineKind::Message:
            messages_.Add(line);
            // Only the first write-failure line is kept.
            if (writeFailure_.empty() && IsWriteFailureLine(line))
                writeFailure_ = std::string(line);
            return;
    }
}

void ConversionJob::Silent() {
    // Does nothing once the child has ended or a stop is under way. silent_ later tells
    // ChildEndFacts that the child was stopped for silence.
    if (!child_ || !child_->Running() || stopRequested_)
        return;
    silent_ = true;
    child_->Stop();
}

void ConversionJob::Stop() {
    if (!active_ || stopRequested_)
        return;
    // Setting stopRequested_ also keeps Silent from stopping the child a second time.
    stopRequested_ = true;
    if (child_ && child_->Running())
        child_->Stop();
    // While the output is being checked, the conversion has already ended
    // on its own: its verdict stands.
}

void ConversionJob::ChildEnded(const ChildExit& exit) {
    silence_.Stop();
    // Flushed first, so a last line without a break still reaches tail_, messages_ and
    // writeFailure_ before the facts are gathered.
    lines_.Flush([this](std::string_view line) { Line(line); });
    ChildEndFacts facts;
    facts.stopRequested = stopRequested_;
    facts.silentForMs = silent_ ? silenceLimitMs_ : 0;
    facts.exit = exit;
    facts.failureLine = FailureLine(messages_.Lines());
    facts.writeFailureLine = writeFailure_;
    facts.outputSize = FileSize(request_.temporaryPath);
    if (const auto verdict = JudgeChildEnd(facts)) {
        // From a clean stack: the child that called here goes with the job.
        finishTimer_.Start(0, [this, v = *verdict] { Finish(v); });
        return;
    }
    // Without a check, Complete also goes through the timer, away from the child's callback.
    if (!request_.checkOutput) {
        finishTimer_.Start(0, [this] { Finish(TaskVerdict{TaskEnd::Complete, {}}); });
        return;
    }
    if (events_.measuring)
        events_.measuring();
    check_ = std::make_unique<OutputCheckJob>(loop_, transcoderPath_);
    check_->Start(request_.temporaryPath,
                  [this](const OutputCheckOutcome& check) { Checked(check); });
}

void ConversionJob::Checked(const OutputCheckOutcome& check) {
    OutputFacts facts;
    facts.checked = check.started;
    facts.silent = check.silent;
    facts.exit = check.exit;
    facts.opened = check.report.opened;
    // An empty length text gives -1, a length not known.
    facts.length = check.report.lengthText.empty() ? -1 : ParseTimeText(check.report.lengthText);
    facts.streams = check.report.streams;
    facts.error = check.report.error;
    // What the transcoder said it writes, and what the run expects.
    StreamKinds expected = request_.expectedStreams;
    // The "Output #0" block can only add kinds to what the request expects, never remove them.
    if (const ReportBlock* written = reader_.Block(true, 0)) {
        expected.video = expected.video || written->streams.video;
        expected.audio = expected.audio || written->streams.audio;
    }
    Finish(JudgeOutput(facts, request_.expectedLength, expected));
}

void ConversionJob::Finish(const TaskVerdict& verdict) {
    active_ = false;
    silence_.Stop();
    ConversionOutcome outcome;
    outcome.verdict = verdict;
    outcome.log = tail_.Text();
    // events_ is moved out and cleared before the call, so nothing reaches a receiver that has
    // already been told of the end.
    auto ended = std::move(events_.ended);
    events_ = Events{};
    if (ended)
        ended(outcome);  // last: the receiver may destroy this job
}
