#include "engine/input_queue.h"

#include <algorithm>

#include "engine/paths.h"
#include "tasks/input_listing.h"

InputQueue::InputQueue(EventLoop& loop, std::string transcoderPath, InputSink& sink, int parallel)
    : loop_(loop),
      transcoderPath_(std::move(transcoderPath)),
      sink_(sink),
      parallel_(std::max(1, parallel)),
      pump_(loop) {}

InputQueue::~InputQueue() = default;

void InputQueue::AddFile(const std::string& path) {
    if (queued_.count(path) != 0 || sink_.IsListed(path))
        return;
    queued_.insert(path);
    waiting_.push_back(path);
    if (!active_) {
        active_ = true;
        done_ = 0;
        total_ = 0;
        transcoderFailure_.clear();
        unreadable_.clear();
    }
    ++total_;
    if (!pump_.Active())
        pump_.Start(0, [this] { Pump(); });
}

void InputQueue::AddFolder(const std::string& dir, const std::string& mask) {
    std::vector<std::string> names;
    std::string error;
    if (!ListInputFolder(dir, mask, names, error)) {
        if (!active_) {
            // A round of its own, so that the folder is reported.
            active_ = true;
            done_ = total_ = 0;
            transcoderFailure_.clear();
            unreadable_.clear();
        }
        unreadable_.push_back(dir + "\n" + error);
        if (!pump_.Active())
            pump_.Start(0, [this] { Pump(); });
        return;
    }
    const std::string folder = AddBackslash(dir);
    for (const auto& name : names)
        AddFile(folder + name);
}

void InputQueue::Pump() {
    while (static_cast<int>(running_.size()) < parallel_ && !waiting_.empty()) {
        const std::string path = waiting_.front();
        waiting_.pop_front();
        if (sink_.IsListed(path)) {
            // Listed meanwhile by another way of adding.
            queued_.erase(path);
            ++done_;
            continue;
        }
        auto running = std::make_unique<Running>();
        running->path = path;
        running->id = sink_.AppendPending(path);
        running->job = std::make_unique<ProbeJob>(loop_, transcoderPath_);
        Running* r = running.get();
        running_.push_back(std::move(running));
        r->job->Start(path, [this, r](const ProbeOutcome& outcome) { ProbeEnded(r, outcome); });
    }
    sink_.AddingProgress(done_, total_);
    if (running_.empty() && waiting_.empty())
        EndRound();
}

void InputQueue::ProbeEnded(Running* r, const ProbeOutcome& outcome) {
    if (!outcome.started && transcoderFailure_.empty())
        transcoderFailure_ = outcome.error;
    sink_.Probed(r->id, r->path, outcome);
    queued_.erase(r->path);
    ++done_;
    // The probe that called here goes now; nothing of it is used below.
    running_.erase(std::find_if(running_.begin(), running_.end(),
                                [r](const auto& p) { return p.get() == r; }));
    if (!pump_.Active())
        pump_.Start(0, [this] { Pump(); });
}

void InputQueue::Cancel() {
    if (!active_)
        return;
    pump_.Stop();
    waiting_.clear();
    auto running = std::move(running_);
    running_.clear();
    for (auto& r : running) {
        r->job->Cancel();
        sink_.Dropped(r->id);
    }
    queued_.clear();
    EndRound();
}

void InputQueue::EndRound() {
    active_ = false;
    const std::string failure = transcoderFailure_;
    const std::vector<std::string> unreadable = unreadable_;
    transcoderFailure_.clear();
    unreadable_.clear();
    sink_.AddingEnded(failure, unreadable);
}
