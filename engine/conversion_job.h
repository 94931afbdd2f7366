// One conversion: the transcoder run on one task, its text read by lines for
// the encoder position and kept for the reason of a failure, then the output
// checked (output_check.h), and the verdict given (task_end.h). Driven by the
// child's events; Stop never waits.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/console_text.h"
#include "engine/output_check.h"
#include "engine/task_end.h"
#include "platform/child_process.h"
#include "platform/event_loop.h"

// How long a conversion may print nothing before it is given up: ffmpeg
// writes its statistics twice a second, so a transcoder that says nothing
// for two minutes is stuck (on an input that never ends, a device, a lock).
inline constexpr int kConversionSilenceLimitMs = 120000;

struct ConversionRequest {
    std::string commandLine;    // whole, naming the temporary output last
    std::string temporaryPath;  // the output as the transcoder writes it
    double expectedLength = -1;  // seconds; negative: not compared
    // The stream kinds the output must hold whatever the transcoder says it
    // writes (its "Output #0" report always counts as well): video when the
    // input has a picture (a known frame size) and the profile keeps it
    // (StreamsKept); audio likewise once the input's sound is known.
    StreamKinds expectedStreams;
    // The output is checked (output_check.h) before it is Complete. Off for
    // what is only a part of a task's output (the pieces and the sound of a
    // task converted by segments): the joined output is checked whole, and
    // a check of each part would cost more than the part itself.
    bool checkOutput = true;
};

struct ConversionOutcome {
    TaskVerdict verdict;
    std::string log;  // the last lines of the transcoder's text
};

class ConversionJob {
public:
    struct Events {
        std::function<void(std::string_view bytes)> chunk;  // text as read
        std::function<void(double seconds)> position;       // a new, larger position
        // The transcoder has ended well and its output is being measured:
        // the job needs no more than a short probe from here on.
        std::function<void()> measuring;
        // Once, from the loop; may destroy the job.
        std::function<void(const ConversionOutcome&)> ended;
    };

    ConversionJob(EventLoop& loop, std::string transcoderPath,
                  int silenceLimitMs = kConversionSilenceLimitMs);
    ~ConversionJob();

    // Starts the transcoder. False when it cannot be started: `error` says
    // why and `pipeFailed` what failed; no event follows.
    bool Start(const ConversionRequest& request, Events events, std::string& error,
               bool& pipeFailed);
    // Asks the transcoder to end; the job ends as stopped when it has.
    void Stop();
    bool Active() const { return active_; }
    double Position() const { return position_; }

private:
    void Line(std::string_view line);
    void Silent();
    void ChildEnded(const ChildExit& exit);
    void Checked(const OutputCheckOutcome& check);
    void Finish(const TaskVerdict& verdict);

    EventLoop& loop_;
    std::string transcoderPath_;
    int silenceLimitMs_;
    ConversionRequest request_;
    Events events_;
    std::unique_ptr<ChildProcess> child_;
    std::unique_ptr<OutputCheckJob> check_;
    LoopTimer finishTimer_;
    LoopTimer silence_;
    LineSplitter lines_;
    ConsoleReader reader_;
    TextTail tail_;      // every line, for the log
    TextTail messages_;  // ffmpeg's own words only, for the reason
    std::string writeFailure_;
    double position_ = 0;
    bool stopRequested_ = false;
    bool silent_ = false;
    bool active_ = false;
};

// The stream kinds a profile's switches keep of an input that has both:
// video unless "-vn", audio unless "-an".
StreamKinds StreamsKept(const std::string& arguments);
