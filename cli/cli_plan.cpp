#include "cli/cli_plan.h"

#include <unordered_set>

#include "cli/cli_options.h"
#include "engine/output_names.h"
#include "engine/paths.h"
#include "platform/file_system.h"

namespace {

std::string FolderOf(const std::string& path) {
    return path.substr(0, path.size() - ExtractFileName(path).size());
}

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

}  // namespace

void FixPlanOutputs(Plan& plan) {
    const PlanSettings& s = plan.settings;
    OutputPlanner planner({s.outputDir, s.outputExtension, s.rename},
                          FolderSnapshotLookup(s.outputDir));
    for (const Task& t : plan.tasks) {
        FileIdentity identity = t.identity;
        const bool known = t.hasIdentity || IdentityOf(t.input, identity);
        planner.AddInput(t.input, known ? &identity : nullptr);
    }
    for (size_t i = 0; i < plan.tasks.size(); ++i) {
        Task& t = plan.tasks[i];
        t.output = planner.Name(t.outputName, static_cast<int>(i));
        std::string name = ExtractFileName(t.output);
        name.resize(name.size() - s.outputExtension.size());
        t.outputName = name;
        t.outputExt = s.outputExtension;
        t.outputFixed = true;
    }
}

std::vector<int> ShareOf(const Plan& plan, int shardIndex, int shardCount) {
    std::vector<int> share;
    for (int i = 0; i < static_cast<int>(plan.tasks.size()); ++i)
        if (InShard(i, shardIndex, shardCount))
            share.push_back(i);
    return share;
}

ShareStart TakeUpShare(const Plan& plan, const std::vector<int>& share,
                       const std::map<int, TaskRecord>& latest, bool redo) {
    ShareStart start;
    std::unordered_set<std::string> planned;
    for (const Task& t : plan.tasks) {
        planned.insert(t.output);
        planned.insert(t.input);
    }
    for (const int position : share) {
        const auto it = latest.find(position);
        if (it == latest.end())
            continue;
        const TaskRecord& r = it->second;
        const Task& t = plan.tasks[static_cast<size_t>(position)];
        if (r.status == TaskStatus::Complete && !redo && FileExists(t.output))
            start.complete.insert(position);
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
    lastError_ = error;
}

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
    Record(position, std::move(r));
    if (e.status != TaskStatus::Complete)
        return;
    const auto before = earlier_.find(position);
    if (before == earlier_.end() || before->second.status != TaskStatus::Stopped)
        return;
    const std::string& partial = before->second.left;
    if (!partial.empty() && partial != e.output && FileExists(partial) && RemoveFile(partial) &&
        note_)
        note_("Removed " + Quoted(partial) + ", the partial file an earlier run left.");
    earlier_.erase(before);
}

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

PlanReport ReportOf(const Plan& plan, const std::map<int, TaskRecord>& latest) {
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
            if (r.status != TaskStatus::Complete) {
                row.segments = static_cast<int>(r.segments.size());
                for (const SegmentRecord& piece : r.segments)
                    row.segmentsDone += !piece.file.empty() && FileExists(piece.file) ? 1 : 0;
            }
            switch (r.status) {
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
    report.exitCode = report.complete == total ? kExitComplete
                      : report.failed > 0      ? kExitFailed
                                               : kExitNotDone;
    return report;
}
