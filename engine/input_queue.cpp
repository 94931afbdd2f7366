#include "engine/input_queue.h"

#include <algorithm>

#include "engine/paths.h"
#include "platform/file_system.h"
#include "tasks/input_listing.h"

InputQueue::InputQueue(EventLoop& loop, std::string transcoderPath, TaskList& tasks,
                       InputSink& sink, int parallel)
    : loop_(loop),
      transcoderPath_(std::move(transcoderPath)),
      tasks_(tasks),
      sink_(sink),
      parallel_(std::max(1, parallel)),
      pump_(loop) {}

InputQueue::~InputQueue() = default;

bool InputQueue::Queued(const Waiting& w) const {
    return w.hasIdentity ? queuedIds_.count(w.identity) != 0 : queuedPaths_.count(w.path) != 0;
}

void InputQueue::Unqueue(const Waiting& w) {
    if (w.hasIdentity)
        queuedIds_.erase(w.identity);
    else
        queuedPaths_.erase(w.path);
}

void InputQueue::BeginRound() {
    if (active_)
        return;
    active_ = true;
    done_ = 0;
    total_ = 0;
    transcoderFailure_.clear();
    unreadable_.clear();
}

void InputQueue::AddFile(const std::string& path) {
    Waiting w;
    w.path = path;
    w.hasIdentity = IdentityOf(path, w.identity);
    if (Queued(w) || tasks_.RowOfInput(path, w.hasIdentity ? &w.identity : nullptr) >= 0)
        return;
    if (w.hasIdentity)
        queuedIds_.insert(w.identity);
    else
        queuedPaths_.insert(path);
    waiting_.push_back(std::move(w));
    BeginRound();
    ++total_;
    if (!pump_.Active())
        pump_.Start(0, [this] { Pump(); });
}

void InputQueue::AddFolder(const std::string& dir, const std::string& mask) {
    std::vector<std::string> names;
    std::string error;
    if (!ListInputFolder(dir, mask, names, error)) {
        // A round of its own when nothing else is added, so that the folder
        // is reported.
        BeginRound();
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
        Waiting w = std::move(waiting_.front());
        waiting_.pop_front();
        auto running = std::make_unique<Running>();
        Task task = NewTask(w.path, ProbedFacts(), outputExtension_);
        task.hasIdentity = w.hasIdentity;
        task.identity = w.identity;
        task.pending = true;
        running->id = tasks_.Add(std::move(task));
        running->input = std::move(w);
        running->job = std::make_unique<ProbeJob>(loop_, transcoderPath_);
        Running* r = running.get();
        running_.push_back(std::move(running));
        r->job->Start(r->input.path,
                      [this, r](const ProbeOutcome& outcome) { ProbeEnded(r, outcome); });
    }
    sink_.AddingProgress(done_, total_);
    if (running_.empty() && waiting_.empty())
        EndRound();
}

void InputQueue::ProbeEnded(Running* r, const ProbeOutcome& outcome) {
    if (!outcome.started && transcoderFailure_.empty())
        transcoderFailure_ = outcome.error;
    // A file nothing was heard of keeps empty texts.
    const ProbedFacts facts = FactsOf(outcome.parsed.lengthText, outcome.parsed.sizeText);
    tasks_.Edit(tasks_.RowOf(r->id), [&](Task& t) {
        t.probe = facts;
        t.cutStart = 0;
        t.cutEnd = facts.length;
        t.outputExt = outputExtension_;
        t.pending = false;
    });
    const uint64_t id = r->id;
    Unqueue(r->input);
    ++done_;
    // The probe that called here goes now; nothing of it is used below.
    running_.erase(std::find_if(running_.begin(), running_.end(),
                                [r](const auto& p) { return p.get() == r; }));
    sink_.Probed(id, outcome);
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
    std::vector<int> rows;
    for (auto& r : running) {
        r->job->Cancel();
        const int row = tasks_.RowOf(r->id);
        if (row >= 0)
            rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    tasks_.RemoveRows(rows);
    queuedIds_.clear();
    queuedPaths_.clear();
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
