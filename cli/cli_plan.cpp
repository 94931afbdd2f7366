/*
 * Runs a quillon-cli plan from start to report. FixPlanOutputs names every output once. ShareOf
 * splits tasks and pieces among shards by counting units. PlanStateKeeper turns run events into
 * this shard's state file, while PlanPieceExchange reads every shard's state file to find pieces
 * encoded elsewhere and claims a shared task's join with a claim file. TakeUpShare, run as a share
 * starts, and ReportOf, run over all shards, read the same records. Run task ids reach plan
 * positions only through SetPosition, so events for an id never mapped are ignored.
 */
#include "cli/cli_plan.h"

#include <cmath>
#include <unordered_set>

#include "cli/cli_options.h"
#include "engine/output_names.h"
#include "engine/paths.h"
#include "engine/segments.h"
#include "engine/text_util.h"
#include "platform/file_system.h"

namespace {

// Returns the path up to the part ExtractFileName gives, keeping any trailing separator: if that
// part of "/out/a.mkv" is "a.mkv", the result is "/out/".
std::string FolderOf(const std::string& path) {
    return path.substr(0, path.size() - ExtractFileName(path).size());
}

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

}  // namespace

// Every input is added before any name is asked for, so clashes are settled across the whole list
// against one snapshot of the output folder, as a single run would see it.
void FixPlanOutputs(Plan& plan) {
    const PlanSettings& s = plan.settings;
    OutputPlanner planner({s.outputDir, s.outputExtension, s.rename},
                          FolderSnapshotLookup(s.outputDir));
    for (const Task& t : plan.tasks) {
        // A task's recorded identity is used as is; otherwise it is read from the input, and when
        // neither gives one the planner gets null.
        FileIdentity identity = t.identity;
        const bool known = t.hasIdentity || IdentityOf(t.input, identity);
        planner.AddInput(t.input, known ? &identity : nullptr);
    }
    for (size_t i = 0; i < plan.tasks.size(); ++i) {
        Task& t = plan.tasks[i];
        // The position keeps the planner's choice tied to this task, so the same list always names
        // alike.
        t.output = planner.Name(t.outputName, static_cast<int>(i));
        std::string name = ExtractFileName(t.output);
        // The planned name is taken to end in the plan's output extension; cutting its length
        // leaves the bare name.
        name.resize(name.size() - s.outputExtension.size());
        t.outputName = name;
        t.outputExt = s.outputExtension;
        t.outputFixed = true;
    }
}

// Example with N=2: A whole, B in three pieces, C whole count as units 0, 1-3 and 4. Shard 0 gets
// A, piece 1 of B and C; shard 1 gets pieces 0 and 2 of B.
std::vector<ShareItem> ShareOf(const Plan& plan, int shardIndex, int shardCount) {
    std::vector<ShareItem> share;
    int unit = 0;
    for (int i = 0; i < static_cast<int>(plan.tasks.size()); ++i) {
        const int pieces = static_cast<int>(plan.tasks[static_cast<size_t>(i)].segments.size());
        if (pieces == 0) {
            if (InShard(unit++, shardIndex, shardCount))
                share.push_back({i, {}});
            continue;
        }
        ShareItem item{i, {}};
        for (int k = 0; k < pieces; ++k)
            if (InShard(unit++, shardIndex, shardCount))
                item.pieces.push_back(k);
        // A laid-out task none of whose units fall to this shard is left out of its share.
        if (item.pieces.empty())
            continue;
        // Holding every piece (always so with N=1) is written as an empty list, the same as a
        // whole task.
        if (static_cast<int>(item.pieces.size()) == pieces)
            item.pieces.clear();
        share.push_back(std::move(item));
    }
    return share;
}

std::string JoinClaimPath(const std::string& planPath, int position) {
    return planPath + ".join-" + IntToStr(position);
}

// Starts from the plan's own piece files, keeping only those that are this task's and non-empty.
// Then it fills each gap from the first state whose record has the same segment key and piece
// count, with start and end within half a millisecond.
std::vector<SegmentRecord> PiecesDone(const Task& planTask, int position,
                                      const std::vector<PlanState>& states) {
    std::vector<SegmentRecord> pieces = planTask.segments;
    auto usable = [&](const std::string& file) {
        return PieceFileOfTask(planTask, planTask.output, file) && FileSize(file) > 0;
    };
    for (SegmentRecord& piece : pieces)
        if (!usable(piece.file))
            piece.file.clear();
    for (const PlanState& state : states) {
        const auto it = state.tasks.find(position);
        if (it == state.tasks.end() || it->second.segmentKey != planTask.segmentKey ||
            it->second.segments.size() != pieces.size())
            continue;
        for (size_t i = 0; i < pieces.size(); ++i) {
            const SegmentRecord& r = it->second.segments[i];
            if (pieces[i].file.empty() && std::abs(r.start - pieces[i].start) < 0.0005 &&
                std::abs(r.end - pieces[i].end) < 0.0005 && usable(r.file))
                pieces[i].file = r.file;
        }
    }
    return pieces;
}

// The plan is held by reference and must outlive the exchange. since_ lets ClaimJoin tell a join
// done during this run from an older Complete record.
PlanPieceExchange::PlanPieceExchange(std::string planPath, std::string fingerprint,
                                     const Plan& plan, int shardIndex, int shardCount)
    : planPath_(std::move(planPath)),
      fingerprint_(std::move(fingerprint)),
      plan_(plan),
      shard_(IntToStr(shardIndex) + "/" + IntToStr(shardCount)),
      since_(RecordStampNow()) {}

std::vector<PlanState> PlanPieceExchange::States() const {
    std::vector<std::string> problems;
    // Problems found while loading are dropped here; unreadable states just add no pieces.
    return LoadPlanStates(planPath_, fingerprint_, problems);
}

// An id never given a position yields an empty Elsewhere. Otherwise files has one entry per
// planned piece, empty where no shard has it.
PieceExchange::Elsewhere PlanPieceExchange::PiecesElsewhere(uint64_t id, const Task&) {
    Elsewhere there;
    const auto it = positionOf_.find(id);
    if (it == positionOf_.end())
        return there;
    const int position = it->second;
    const std::vector<PlanState> states = States();
    for (const SegmentRecord& piece :
         PiecesDone(plan_.tasks[static_cast<size_t>(position)], position, states))
        there.files.push_back(piece.file);
    // Only other shards' failures are reported; when several failed, the last state read wins.
    for (const PlanState& state : states) {
        const std::string shard = IntToStr(state.shardIndex) + "/" + IntToStr(state.shardCount);
        const auto r = state.tasks.find(position);
        if (shard != shard_ && r != state.tasks.end() && r->second.status == TaskStatus::Failed)
            there.failure = "shard " + shard + ": " + r->second.reason;
    }
    return there;
}

bool PlanPieceExchange::ClaimJoin(uint64_t id) {
    const auto it = positionOf_.find(id);
    if (it == positionOf_.end())
        return false;
    const int position = it->second;
    const std::string claim = JoinClaimPath(planPath_, position);
    std::string error, holder;
    // Creating the file exclusively is the claim itself: only one shard can create it.
    if (!CreateFileExclusive(claim, error)) {
        // A claim this shard left when it was killed is its own to take
        // again; another shard's is not.
        if (!ReadWholeFile(claim, holder, error) || holder != shard_)
            return false;
    }
    // Writing "K/N" marks the holder, so a rerun of this same shard can retake a claim it left
    // behind.
    if (!ReplaceFileContent(claim, shard_, error)) {
        RemoveFile(claim);
        return false;
    }
    // Joined meanwhile by a shard that released the claim since.
    const std::map<int, TaskRecord> latest = LatestRecords(States());
    const auto r = latest.find(position);
    if (r != latest.end() && r->second.status == TaskStatus::Complete && r->second.stamp >= since_ &&
        FileExists(plan_.tasks[static_cast<size_t>(position)].output)) {
        RemoveFile(claim);
        return false;
    }
    return true;
}

void PlanPieceExchange::ReleaseJoin(uint64_t id) {
    const auto it = positionOf_.find(id);
    if (it != positionOf_.end())
        RemoveFile(JoinClaimPath(planPath_, it->second));
}

// Every planned input and output goes into a set, so a temporary that shares a name with one of
// them is never removed.
ShareStart TakeUpShare(const Plan& plan, const std::vector<ShareItem>& share,
                       const std::map<int, TaskRecord>& latest,
                       const std::map<int, TaskRecord>& own, bool redo) {
    ShareStart start;
    std::unordered_set<std::string> planned;
    for (const Task& t : plan.tasks) {
        planned.insert(t.output);
        planned.insert(t.input);
    }
    for (const ShareItem& item : share) {
        const int position = item.position;
        const auto it = latest.find(position);
        if (it == latest.end())
            continue;
        const Task& t = plan.tasks[static_cast<size_t>(position)];
        // A Complete task is still examined below; with --redo, or when its output is gone, it is
        // left out of complete.
        if (it->second.status == TaskStatus::Complete && !redo && FileExists(t.output))
            start.complete.insert(position);
        const auto mine = own.find(position);
        // A shared task with no record of this shard's own keeps its temporary, which another
        // shard may be writing.
        if (!item.pieces.empty() && mine == own.end())
            continue;
        const TaskRecord& r = item.pieces.empty() ? it->second : mine->second;
        if (r.status != TaskStatus::Converting || r.temporary.empty() ||
            planned.count(r.temporary) || FolderOf(r.temporary) != FolderOf(t.output) ||
            !FileExists(r.temporary))
            continue;
        if (RemoveFile(r.temporary))
            start.removed.push_back(r.temporary);
        else
            start.kept.push_back(r.temporary);
    }
    return start;
}

PlanStateKeeper::PlanStateKeeper(std::string path, PlanState state,
                                 std::map<int, TaskRecord> earlier,
                                 std::function<void(const std::string&)> note)
    : path_(std::move(path)),
      state_(std::move(state)),
      earlier_(std::move(earlier)),
      note_(std::move(note)) {}

bool PlanStateKeeper::Save(std::string& error) {
    return SavePlanState(path_, state_, error);
}

// Each record gets a fresh stamp and rewrites the whole state file at once. LatestRecords and
// ClaimJoin compare these stamps across shards.
void PlanStateKeeper::Record(int position, TaskRecord record) {
    record.stamp = RecordStampNow();
    state_.tasks[position] = std::move(record);
    std::string error;
    if (Save(error)) {
        lastError_.clear();
        return;
    }
    // Told once until it can be written again.
    if (error != lastError_ && note_)
        note_("The state file " + Quoted(path_) + " cannot be written. " + error +
              " A later run may convert again what this one converts.");
    // Clearing lastError_ on success lets a later failure be told again, even with the same
    // message.
    lastError_ = error;
}

// Recording Converting with the temporary before the transcoder runs lets TakeUpShare find the
// file if this program is killed.
void PlanStateKeeper::TaskStarting(const TaskStartedEvent& e) {
    const auto it = positionOf_.find(e.id);
    if (it == positionOf_.end())
        return;
    TaskRecord r;
    r.status = TaskStatus::Converting;
    r.output = e.output;
    r.temporary = e.temporary;
    Record(it->second, std::move(r));
}

void PlanStateKeeper::TaskEnded(const TaskEndedEvent& e) {
    const auto it = positionOf_.find(e.id);
    if (it == positionOf_.end())
        return;
    const int position = it->second;
    // A task stopped before its transcoder started wrote nothing.
    if (!e.started && e.startFailure == StartFailure::None)
        return;
    // The output and finished pieces carry over from the starting record; left is the file the
    // task actually left.
    TaskRecord r;
    const auto current = state_.tasks.find(position);
    if (current != state_.tasks.end()) {
        r.output = current->second.output;
        // The pieces a stopped task finished stay recorded for the next run.
        r.segments = current->second.segments;
        r.segmentKey = current->second.segmentKey;
    }
    r.status = e.status;
    r.left = e.output;
    r.reason = e.reason;
    r.handedOver = e.handedOver;
    Record(position, std::move(r));
    if (e.status != TaskStatus::Complete)
        return;
    // Only a task an earlier run left Stopped has a partial file to delete. Erasing the entry
    // makes this happen once.
    const auto before = earlier_.find(position);
    if (before == earlier_.end() || before->second.status != TaskStatus::Stopped)
        return;
    const std::string& partial = before->second.left;
    if (!partial.empty() && partial != e.output && FileExists(partial) && RemoveFile(partial) &&
        note_)
        note_("Removed " + Quoted(partial) + ", the partial file an earlier run left.");
    earlier_.erase(before);
}

// The row argument is not used. Pieces are stored only on a record TaskStarting made.
void PlanStateKeeper::SegmentsChanged(int, uint64_t id, const std::vector<SegmentRecord>& segments,
                                      const std::string& key) {
    const auto it = positionOf_.find(id);
    if (it == positionOf_.end())
        return;
    const auto current = state_.tasks.find(it->second);
    if (current == state_.tasks.end())
        return;  // recorded only once the task has started
    TaskRecord r = current->second;
    r.segments = segments;
    r.segmentKey = key;
    Record(it->second, std::move(r));
}

PlanReport ReportOf(const Plan& plan, const std::vector<PlanState>& states) {
    const std::map<int, TaskRecord> latest = LatestRecords(states);
    PlanReport report;
    for (int i = 0; i < static_cast<int>(plan.tasks.size()); ++i) {
        const Task& t = plan.tasks[static_cast<size_t>(i)];
        ReportRow row;
        row.position = i;
        row.input = t.input;
        row.output = t.output;
        const auto it = latest.find(i);
        if (it == latest.end()) {
            row.status = "Not converted";
            ++report.notConverted;
        } else {
            const TaskRecord& r = it->second;
            row.reason = r.reason;
            row.left = r.left;
            TaskStatus status = r.status;
            // A shared task counts pieces over all shards through PiecesDone, which checks the
            // files. Its own record's pieces are checked here with FileExists.
            const bool shared = !t.segments.empty();
            if (r.status != TaskStatus::Complete) {
                const std::vector<SegmentRecord> pieces =
                    shared ? PiecesDone(t, i, states) : r.segments;
                row.segments = static_cast<int>(pieces.size());
                // PiecesDone names only pieces that are there.
                for (const SegmentRecord& piece : pieces)
                    row.segmentsDone +=
                        !piece.file.empty() && (shared || FileExists(piece.file)) ? 1 : 0;
            }
            if (shared && r.status != TaskStatus::Complete) {
                // Over the shards that share its pieces: one that failed it,
                // else one converting it, else it waits for the others.
                bool failed = false, converting = false;
                for (const PlanState& state : states) {
                    const auto mine = state.tasks.find(i);
                    if (mine == state.tasks.end())
                        continue;
                    if (mine->second.status == TaskStatus::Failed && !failed) {
                        failed = true;
                        row.reason = "shard " + IntToStr(state.shardIndex) + "/" +
                                     IntToStr(state.shardCount) + ": " + mine->second.reason;
                    }
                    converting = converting || mine->second.status == TaskStatus::Converting;
                }
                // Failure outranks Converting, which outranks Stopped. With two shards, one
                // Converting and one Failed, the row shows Failed with the failing shard's reason.
                status = failed       ? TaskStatus::Failed
                         : converting ? TaskStatus::Converting
                                      : TaskStatus::Stopped;
                if (status == TaskStatus::Stopped)
                    row.reason = "the shards that have the missing segments have not finished "
                                 "them; the one that finishes the last joins the task";
            }
            switch (status) {
                case TaskStatus::Complete:
                    if (FileExists(t.output)) {
                        row.status = StatusText(TaskStatus::Complete);
                        ++report.complete;
                    } else {
                        row.status = "Not converted";
                        row.reason = "it was Complete, but " + t.output + " is gone";
                        row.left.clear();
                        ++report.notConverted;
                    }
                    break;
                case TaskStatus::Failed:
                    row.status = StatusText(TaskStatus::Failed);
                    ++report.failed;
                    break;
                case TaskStatus::Stopped:
                    row.status = StatusText(TaskStatus::Stopped);
                    ++report.stopped;
                    break;
                // Reached for Converting and for any other status not listed above.
                default:
                    row.status = StatusText(TaskStatus::Converting);
                    row.reason =
                        "its run recorded the start and no end: it runs now, or its "
                        "program was killed";
                    ++report.converting;
            }
        }
        report.rows.push_back(std::move(row));
    }
    const int total = static_cast<int>(plan.tasks.size());
    // An empty plan counts as all Complete and exits 0. Otherwise one Failed task gives 1, and
    // anything else unfinished gives kExitNotDone.
    report.exitCode = report.complete == total ? kExitComplete
                      : report.failed > 0      ? kExitFailed
                                               : kExitNotDone;
    return report;
}
