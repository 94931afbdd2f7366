// Adding inputs without blocking the window: the files to add wait in a
// queue and are probed one after another (or a few at once), each by an
// event-driven probe; the rows keep the order of adding. The window shows
// the count and can cancel; a transcoder that stays silent holds up only its
// own file, for the probe's silence limit.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/probe_job.h"
#include "platform/event_loop.h"

// Where added inputs go: the task list.
class InputSink {
public:
    virtual ~InputSink() = default;
    // True when a row holds this input (exact text).
    virtual bool IsListed(const std::string& path) const = 0;
    // Appends a row for the input, still without its probe's texts; returns
    // an id that stays with the row however the list changes.
    virtual uint64_t AppendPending(const std::string& path) = 0;
    // The probe of that row has ended; the row may have been removed meanwhile.
    virtual void Probed(uint64_t id, const std::string& path, const ProbeOutcome& outcome) = 0;
    // A row whose probe was cancelled: it goes.
    virtual void Dropped(uint64_t id) = 0;
    // done of total inputs of this round of adding handled so far.
    virtual void AddingProgress(int done, int total) = 0;
    // The queue has run empty (or was cancelled). `transcoderFailure`: why
    // the transcoder could not be started, when it could not (said once a
    // round); `unreadable`: folders that could not be listed, with the reason.
    virtual void AddingEnded(const std::string& transcoderFailure,
                             const std::vector<std::string>& unreadable) = 0;
};

class InputQueue {
public:
    InputQueue(EventLoop& loop, std::string transcoderPath, InputSink& sink, int parallel = 1);
    ~InputQueue();

    // Queues one file unless a row or the queue already holds it.
    void AddFile(const std::string& path);
    // Queues the matching files directly inside a folder (see
    // ListInputFolder), in name order; a folder that cannot be listed is
    // reported when the round ends.
    void AddFolder(const std::string& dir, const std::string& mask);
    // Drops what waits and ends the probes under way; AddingEnded follows
    // at once.
    void Cancel();

    bool Active() const { return active_; }
    int Done() const { return done_; }
    int Total() const { return total_; }

private:
    struct Running {
        uint64_t id = 0;
        std::string path;
        std::unique_ptr<ProbeJob> job;
    };
    void Pump();
    void ProbeEnded(Running* running, const ProbeOutcome& outcome);
    void EndRound();

    EventLoop& loop_;
    std::string transcoderPath_;
    InputSink& sink_;
    int parallel_;
    LoopTimer pump_;
    std::deque<std::string> waiting_;
    std::set<std::string> queued_;  // waiting or being probed
    std::vector<std::unique_ptr<Running>> running_;
    std::vector<std::string> unreadable_;
    std::string transcoderFailure_;
    int done_ = 0;
    int total_ = 0;
    bool active_ = false;
};
