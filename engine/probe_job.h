// One probe: the transcoder run with only an input, its report read as it
// comes, and the input's duration and frame size cut out of it. Driven by
// the child's events; a transcoder that stays silent for the silence limit
// is stopped and the probe ends with what it heard.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/probe.h"
#include "platform/child_process.h"
#include "platform/event_loop.h"

inline constexpr int kProbeSilenceLimitMs = 30000;

struct ProbeOutcome {
    bool started = false;   // false: the transcoder could not be started
    std::string error;      // why it could not (when !started)
    bool silent = false;    // given up after the silence limit
    std::string report;     // everything it printed
    ProbeResult parsed;     // the texts cut from the report (empty when nothing was heard)
};

class ProbeJob {
public:
    using Done = std::function<void(const ProbeOutcome&)>;

    ProbeJob(EventLoop& loop, std::string transcoderPath, int silenceLimitMs = kProbeSilenceLimitMs);
    ~ProbeJob();

    // Starts probing `path`. `done` comes once, from the loop (also when the
    // transcoder cannot be started), unless the job is cancelled or destroyed
    // first. `done` may destroy the job.
    void Start(const std::string& path, Done done);
    // Ends the probe now; `done` does not come.
    void Cancel();
    bool Active() const { return active_; }

private:
    void Ended(const ChildExit& exit);

    EventLoop& loop_;
    std::string transcoderPath_;
    int silenceLimitMs_;
    std::unique_ptr<ChildProcess> child_;
    LoopTimer silence_;
    LoopTimer deliver_;
    std::string path_;
    ProbeOutcome outcome_;
    Done done_;
    bool active_ = false;
};
