// The check of a converted output before it is called Complete: one run of
// the transcoder, below the normal priority so that the conversions running
// beside it keep the processor, which opens the output twice and decodes its
// first second and its last second to nothing. Every line it prints carries
// its level ("[info] ", "[error] "), so that its report on the output (the
// length, the streams) and its errors are told apart from any text the
// output's names and tags hold.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/console_text.h"
#include "platform/child_process.h"
#include "platform/event_loop.h"

// How long the check may print nothing before it is given up. It prints the
// output's report at once and then only errors, so this bounds the decoding
// of two seconds on a machine that is busy converting.
inline constexpr int kOutputCheckSilenceLimitMs = 120000;

// The check's command line for `output`:
//   -hide_banner -nostdin -nostats -loglevel level+info
//   -threads 1 -skip_loop_filter all -i OUT
//   -sseof -1 -threads 1 -skip_loop_filter all -i OUT
//   -map 0:V? -map 0:a? -t 1 -f null -   -map 1:V? -map 1:a? -f null -
// (the first second of every video stream that is not an attached picture
// and every audio stream, then the last second of each, decoded on one
// thread each).
std::string OutputCheckCommandLine(const std::string& output);

// What the check's text says of the output.
struct OutputCheckReport {
    bool opened = false;     // the output's report ("Input #0") was printed
    std::string lengthText;  // its duration as printed ("00:00:08.00", "N/A"); empty when none
    StreamKinds streams;     // the streams it holds
    // The first line at the level "error" or above (the output could not be
    // read, or a part of it did not decode), without its level tag; empty
    // when there is none.
    std::string error;
};

// Reads the whole text of a check of `output`.
OutputCheckReport ReadOutputCheck(std::string_view text, const std::string& output);

// The level tag of a line, after the "[name @ 0x...] " prefixes of the part
// of ffmpeg that wrote it: "error" for "[h264 @ 0x55] [error] ...". The line
// without the tag goes to `rest`. Empty (and `rest` the whole line) when the
// line carries none (a name's line after a line break, say).
std::string_view LevelOfLine(std::string_view line, std::string& rest);

struct OutputCheckOutcome {
    bool started = false;  // false: the transcoder could not be started
    std::string error;     // why it could not (when !started)
    bool silent = false;   // given up after the silence limit
    ChildExit exit;        // how the check ended
    OutputCheckReport report;
};

class OutputCheckJob {
public:
    using Done = std::function<void(const OutputCheckOutcome&)>;

    OutputCheckJob(EventLoop& loop, std::string transcoderPath,
                   int silenceLimitMs = kOutputCheckSilenceLimitMs);
    ~OutputCheckJob();
    OutputCheckJob(const OutputCheckJob&) = delete;
    OutputCheckJob& operator=(const OutputCheckJob&) = delete;

    // Starts checking `output`. `done` comes once, from the loop (also when
    // the transcoder cannot be started), unless the job goes first; it may
    // destroy the job.
    void Start(const std::string& output, Done done);

private:
    void Ended(const ChildExit& exit);
    void Silent();

    EventLoop& loop_;
    std::string transcoderPath_;
    int silenceLimitMs_;
    std::unique_ptr<ChildProcess> child_;
    LoopTimer silence_;
    LoopTimer deliver_;
    std::string output_;
    std::string text_;
    OutputCheckOutcome outcome_;
    Done done_;
};
