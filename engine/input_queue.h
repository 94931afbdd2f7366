// Adding inputs without blocking the window: the files to add wait in a
// queue and are probed a few at once, each by an event-driven probe; each
// becomes a task of the list when its probe starts (so the list keeps the
// order of adding) and gets its facts when the probe ends. One file is
// listed once, however it is named (another spelling, a link): the queue
// knows it by its identity. A transcoder that stays silent holds up only its
// own file, for the probe's silence limit.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/probe_job.h"
#include "engine/task_list.h"
#include "platform/event_loop.h"

// Who hears of the adding: the window, quillon-cli.
class InputSink {
public:
    virtual ~InputSink() = default;
    // The probe of task `id` has ended and its facts are in the list (the
    // task may have been removed meanwhile).
    virtual void Probed(uint64_t id, const ProbeOutcome& outcome) = 0;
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
    InputQueue(EventLoop& loop, std::string transcoderPath, TaskList& tasks, InputSink& sink,
               int parallel = 1);
    ~InputQueue();

    // The extension new tasks record (the profile's, with its dot).
    void SetOutputExtension(std::string extension) { outputExtension_ = std::move(extension); }

    // Queues one file unless the list or the queue already holds it.
    void AddFile(const std::string& path);
    // Queues the matching files directly inside a folder (see
    // ListInputFolder), in name order; a folder that cannot be listed is
    // reported when the round ends.
    void AddFolder(const std::string& dir, const std::string& mask);
    // Drops what waits and ends the probes under way (their tasks go);
    // AddingEnded follows at once.
    void Cancel();

    bool Active() const { return active_; }
    int Done() const { return done_; }
    int Total() const { return total_; }

private:
    struct Waiting {
        std::string path;
        bool hasIdentity = false;
        FileIdentity identity;
    };
    struct Running {
        uint64_t id = 0;
        Waiting input;
        std::unique_ptr<ProbeJob> job;
    };
    bool Queued(const Waiting& w) const;
    void Unqueue(const Waiting& w);
    void BeginRound();
    void Pump();
    void ProbeEnded(Running* running, const ProbeOutcome& outcome);
    void EndRound();

    EventLoop& loop_;
    std::string transcoderPath_;
    TaskList& tasks_;
    InputSink& sink_;
    int parallel_;
    std::string outputExtension_;
    LoopTimer pump_;
    std::deque<Waiting> waiting_;
    // Waiting or being probed: by identity, and by path for what has none.
    std::set<FileIdentity> queuedIds_;
    std::unordered_set<std::string> queuedPaths_;
    std::vector<std::unique_ptr<Running>> running_;
    std::vector<std::string> unreadable_;
    std::string transcoderFailure_;
    int done_ = 0;
    int total_ = 0;
    bool active_ = false;
};
