// The keyframe times of an input's picture, read by the transcoder listing
// the picture's packets ("-c copy -f framecrc": nothing is decoded, so a
// long file is read at the speed of the disk). Driven by the child's
// events, like ProbeJob; a transcoder silent for the limit is stopped.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/console_text.h"
#include "engine/segments.h"
#include "platform/child_process.h"
#include "platform/event_loop.h"

inline constexpr int kKeyframeSilenceLimitMs = 120000;

struct KeyframeOutcome {
    bool started = false;       // false: the transcoder could not be started
    std::string error;          // why not
    bool stopped = false;       // Stop was asked for
    std::vector<double> times;  // the keyframes, seconds, ascending
};

class KeyframeJob {
public:
    using Done = std::function<void(const KeyframeOutcome&)>;

    KeyframeJob(EventLoop& loop, std::string transcoderPath,
                int silenceLimitMs = kKeyframeSilenceLimitMs);
    ~KeyframeJob();

    // Starts reading `input`'s keyframes; `done` comes once, from the loop,
    // and may destroy the job.
    void Start(const std::string& input, Done done);
    // Asks the transcoder to end; `done` comes with `stopped`.
    void Stop();
    bool Active() const { return active_; }

private:
    void Ended();

    EventLoop& loop_;
    std::string transcoderPath_;
    int silenceLimitMs_;
    std::unique_ptr<ChildProcess> child_;
    LoopTimer silence_;
    LoopTimer deliver_;
    LineSplitter lines_;
    KeyframeReader reader_;
    KeyframeOutcome outcome_;
    Done done_;
    bool active_ = false;
};
