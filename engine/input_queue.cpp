/*
 * Runs rounds of adding inputs. Names queued by AddFile, AddFolder and AddName wait in `named_`
 * until Pump looks at up to 256 of them per pass. Look opens folders into their files at the front
 * of that queue, and Take turns each accepted file into a pending task unless the list already
 * holds it or it is arriving, by identity or by path. Flush gives the arrivals to the list in one
 * AddAll and moves their ids to `waiting_`, from which Pump keeps up to `parallel_` probes
 * running. ProbeEnded writes each probe's facts into its task and pumps again; the round ends with
 * AddingEnded once nothing is named, waiting or running, or at once on Cancel.
 */
#include "engine/input_queue.h"

#include <algorithm>

#include "engine/paths.h"
#include "platform/file_system.h"
#include "tasks/input_listing.h"
#include "tasks/named_inputs.h"

// `parallel_` is at least one: with zero, Pump would start no probe, `waiting_` would never empty
// and the round would never end.
InputQueue::InputQueue(EventLoop& loop, std::string transcoderPath, TaskList& tasks,
                       InputSink& sink, int parallel)
    : loop_(loop),
      transcoderPath_(std::move(transcoderPath)),
      tasks_(tasks),
      sink_(sink),
      parallel_(std::max(1, parallel)),
      pump_(loop) {}

InputQueue::~InputQueue() = default;

// While a round is active this returns at once, so reports and counters gather over everything
// queued until EndRound; only the first Queue after an end clears them.
void InputQueue::BeginRound() {
    if (active_)
        return;
    active_ = true;
    done_ = 0;
    total_ = 0;
    transcoderFailure_.clear();
    unreadable_.clear();
    passedOver_.clear();
    added_ = 0;
}

void InputQueue::SetInputTypes(std::vector<std::string> extensions, std::string mask) {
    extensions_ = std::move(extensions);
    mask_ = std::move(mask);
}

// Everything added is looked at when the queue pumps, a slice at a time: a
// list of thousands of files never holds up the window in one go.
void InputQueue::Queue(Named named) {
    named_.push_back(std::move(named));
    BeginRound();
    // The pump runs from the loop with no delay, and only one is pending at a time, so many adds
    // made in one go share a single pass.
    if (!pump_.Active())
        pump_.Start(0, [this] { Pump(); });
}

void InputQueue::AddFile(const std::string& path) {
    ++total_;
    Queue({path, Kind::File});
}

void InputQueue::AddFolder(const std::string& dir) {
    Queue({dir, Kind::Folder});
}

void InputQueue::AddName(const std::string& path) {
    Queue({path, Kind::Name});
}

void InputQueue::Look(const Named& named) {
    const FileKind kind = KindOfFile(named.path);
    if (named.kind == Kind::File) {
        // A file chosen by name is taken whatever its type, but never a
        // named pipe or a device: reading one would wait for ever.
        if (kind == FileKind::Special || kind == FileKind::Directory) {
            // The count AddFile made for this name is taken back, since it gives no task.
            --total_;
            passedOver_.push_back(
                {named.path, kind == FileKind::Directory
                                 ? std::string("it is a folder")
                                 : PassedOverReason(named.path, extensions_, false)});
            return;
        }
        Take(named.path);
        return;
    }
    // A Name that is a directory falls through to the folder listing below, just like a Folder.
    if (named.kind == Kind::Name && kind != FileKind::Directory) {
        if (kind == FileKind::Regular && HasInputExtension(named.path, extensions_)) {
            ++total_;
            Take(named.path);
        } else {
            // A name on the command line or a drop that is not there, or a
            // file of another type, was always passed over quietly; a special
            // file never is.
            passedOver_.push_back({named.path, PassedOverReason(named.path, extensions_, true),
                                   kind != FileKind::Special});
        }
        return;
    }
    std::vector<std::string> names, special;
    std::string error;
    // On failure the folder is reported as its path, a line break and the reason, which is the
    // form AddingEnded promises for `unreadable`.
    if (!ListInputFolder(named.path, mask_, names, error, &special)) {
        unreadable_.push_back(named.path + "\n" + error);
        return;
    }
    // Special files found inside a folder are never quiet, unlike a stray name given on its own.
    for (const std::string& name : special) {
        const std::string path = AddBackslash(named.path) + name;
        passedOver_.push_back({path, PassedOverReason(path, extensions_, false)});
    }
    // The folder's files take its place, in name order.
    const std::string folder = AddBackslash(named.path);
    total_ += static_cast<int>(names.size());
    // Pushing to the front in reverse keeps name order and puts the files before anything queued
    // after the folder: a, b, c are pushed as c, b, a and so come out as a, b, c.
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        named_.push_front({folder + *it, Kind::File});
}

void InputQueue::Take(const std::string& path) {
    Task task = NewTask(path, ProbedFacts(), outputExtension_);
    // Checking by identity catches one file under another spelling or a link; the path is used
    // only when no identity could be read.
    task.hasIdentity = IdentityOf(path, task.identity);
    task.pending = true;
    const FileIdentity* identity = task.hasIdentity ? &task.identity : nullptr;
    const bool arriving =
        identity ? arrivingIds_.count(*identity) != 0 : arrivingPaths_.count(path) != 0;
    // A duplicate is caught whether it arrived earlier in this same pump or is already in the
    // list.
    if (arriving || tasks_.RowOfInput(path, identity) >= 0) {
        --total_;  // listed already, under this name or another
        return;
    }
    if (identity)
        arrivingIds_.insert(*identity);
    else
        arrivingPaths_.insert(path);
    arriving_.push_back(std::move(task));
}

void InputQueue::Flush() {
    if (arriving_.empty())
        return;
    // The paths are copied out first because `arriving_` is moved into AddAll, and each returned
    // id is then paired with the path at the same position.
    std::vector<std::string> paths;
    for (const Task& t : arriving_)
        paths.push_back(t.input);
    const std::vector<uint64_t> ids = tasks_.AddAll(std::move(arriving_));
    // The moved-from vector is cleared so the next pump starts empty.
    arriving_.clear();
    arrivingIds_.clear();
    arrivingPaths_.clear();
    added_ += static_cast<int>(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        waiting_.push_back(Waiting{ids[i], std::move(paths[i])});
}

void InputQueue::Pump() {
    constexpr int kSlice = 256;
    for (int i = 0; i < kSlice && !named_.empty(); ++i) {
        const Named named = std::move(named_.front());
        named_.pop_front();
        Look(named);
    }
    Flush();
    while (static_cast<int>(running_.size()) < parallel_ && !waiting_.empty()) {
        Waiting w = std::move(waiting_.front());
        waiting_.pop_front();
        // A task removed from the list before its probe started counts as done and gets no probe.
        if (tasks_.RowOf(w.id) < 0) {
            ++done_;  // removed from the list meanwhile
            continue;
        }
        auto running = std::make_unique<Running>();
        running->input = std::move(w);
        running->job = std::make_unique<ProbeJob>(loop_, transcoderPath_);
        // The callback keeps only the raw pointer; `running_` owns the Running until ProbeEnded
        // erases it.
        Running* r = running.get();
        running_.push_back(std::move(running));
        r->job->Start(r->input.path,
                      [this, r](const ProbeOutcome& outcome) { ProbeEnded(r, outcome); });
    }
    sink_.AddingProgress(done_, total_);
    // Leftover names get another pass later, so the loop can handle other events between slices.
    // While probes are still running the round stays open, because each ProbeEnded pumps again.
    if (!named_.empty()) {
        if (!pump_.Active())
            pump_.Start(0, [this] { Pump(); });
    } else if (running_.empty() && waiting_.empty()) {
        EndRound();
    }
}

void InputQueue::ProbeEnded(Running* r, const ProbeOutcome& outcome) {
    // Only the first start failure of a round is kept, so it is reported once.
    if (!outcome.started && transcoderFailure_.empty())
        transcoderFailure_ = outcome.error;
    // A file nothing was heard of keeps empty texts.
    ProbedFacts facts = FactsOf(outcome.parsed.lengthText, outcome.parsed.sizeText);
    facts.streams = outcome.parsed.streams;
    tasks_.Edit(tasks_.RowOf(r->input.id), [&](Task& t) {
        t.probe = facts;
        // A fresh probe resets the cut to the whole length it found.
        t.cutStart = 0;
        t.cutEnd = facts.length;
        t.outputExt = outputExtension_;
        t.pending = false;
    });
    // The id is copied out before the erase below destroys `r` and its ProbeJob.
    const uint64_t id = r->input.id;
    ++done_;
    // The probe that called here goes now; nothing of it is used below.
    running_.erase(std::find_if(running_.begin(), running_.end(),
                                [r](const auto& p) { return p.get() == r; }));
    sink_.Probed(id, outcome);
    // Pumping again starts the next waiting probe, or ends the round when nothing is left.
    if (!pump_.Active())
        pump_.Start(0, [this] { Pump(); });
}

void InputQueue::Cancel() {
    if (!active_)
        return;
    pump_.Stop();
    named_.clear();
    // Tasks already taken are added to the list first so they can be removed along with the
    // waiting ones; names not yet looked at are simply dropped.
    Flush();
    std::vector<int> rows;
    auto drop = [&](uint64_t id) {
        const int row = tasks_.RowOf(id);
        if (row >= 0)
            rows.push_back(row);
    };
    for (auto& r : running_) {
        r->job->Cancel();
        drop(r->input.id);
    }
    for (const Waiting& w : waiting_)
        drop(w.id);
    running_.clear();
    waiting_.clear();
    // The rows are sorted ascending before they are removed.
    std::sort(rows.begin(), rows.end());
    tasks_.RemoveRows(rows);
    EndRound();
}

void InputQueue::EndRound() {
    active_ = false;
    // The reports are copied and the members reset before the sink hears of them, and `active_` is
    // already false. A Queue made from inside AddingEnded therefore starts a fresh round and
    // cannot lose its own reports.
    const std::string failure = transcoderFailure_;
    const std::vector<std::string> unreadable = unreadable_;
    const std::vector<PassedOver> passedOver = passedOver_;
    const int added = added_;
    transcoderFailure_.clear();
    unreadable_.clear();
    passedOver_.clear();
    added_ = 0;
    sink_.AddingEnded(failure, unreadable, passedOver, added);
}
