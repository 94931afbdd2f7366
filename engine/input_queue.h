// Adding inputs without blocking the window: each file to add becomes a task
// of the list at once, in the order of adding (many added together are told
// to the list in one step), marked as being probed; the tasks are probed a
// few at once, each by an event-driven probe, and get their facts when their
// probe ends. One file is listed once, however it is named (another
// spelling, a link): the queue knows it by its identity. A transcoder that
// stays silent holds up only its own file, for the probe's silence limit.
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

// A name that gave no task, and why ("there is no such file or folder", "it
// is a named pipe (FIFO), not a file", "not a video file of an accepted
// type (...)"). `quiet` for a name that is not there or a file of another
// type, named among others: telling it only matters when nothing at all was
// added.
struct PassedOver {
    std::string path;
    std::string reason;
    bool quiet = false;
};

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
    // round); `unreadable`: folders that could not be listed, with the reason
    // after a line break; `passedOver`: what was named but gives no task;
    // `added`: how many tasks the round added.
    virtual void AddingEnded(const std::string& transcoderFailure,
                             const std::vector<std::string>& unreadable,
                             const std::vector<PassedOver>& passedOver, int added) = 0;
};

class InputQueue {
public:
    InputQueue(EventLoop& loop, std::string transcoderPath, TaskList& tasks, InputSink& sink,
               int parallel = 1);
    ~InputQueue();

    // The extension new tasks record (the profile's, with its dot).
    void SetOutputExtension(std::string extension) { outputExtension_ = std::move(extension); }

    // The accepted input extensions (with their dots, lower case) and the
    // folder mask built from them.
    void SetInputTypes(std::vector<std::string> extensions, std::string mask);

    // Queues one file unless the list or the queue already holds it.
    void AddFile(const std::string& path);
    // Queues the matching files directly inside a folder (see
    // ListInputFolder), in name order; a folder that cannot be listed is
    // reported when the round ends.
    void AddFolder(const std::string& dir);
    // A name as the command line or a drop gives it: a folder is added as
    // above, a file when its extension is accepted; anything else is passed
    // over.
    void AddName(const std::string& path);
    // Ends the probes under way and drops what waits: the tasks not yet
    // probed go. AddingEnded follows at once.
    void Cancel();

    bool Active() const { return active_; }

private:
    enum class Kind { File, Folder, Name };
    struct Named {
        std::string path;
        Kind kind = Kind::File;
    };
    struct Waiting {
        uint64_t id = 0;
        std::string path;
    };
    void Queue(Named named);
    void Look(const Named& named);
    struct Running {
        Waiting input;
        std::unique_ptr<ProbeJob> job;
    };
    void BeginRound();
    void Take(const std::string& path);  // one named file: listed already, or arriving
    void Flush();                        // the files taken since the last pump become tasks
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
    std::vector<std::string> extensions_;
    std::string mask_;
    std::deque<Named> named_;     // added, not yet looked at
    std::vector<Task> arriving_;  // looked at, not yet in the list
    // What arrives: by identity, and by path for what has none.
    std::set<FileIdentity> arrivingIds_;
    std::unordered_set<std::string> arrivingPaths_;
    std::deque<Waiting> waiting_;  // in the list, waiting for its probe
    std::vector<std::unique_ptr<Running>> running_;
    std::vector<std::string> unreadable_;
    std::vector<PassedOver> passedOver_;
    int added_ = 0;
    std::string transcoderFailure_;
    int done_ = 0;
    int total_ = 0;
    bool active_ = false;
};
