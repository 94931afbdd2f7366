// quillon-cli's plans: the outputs of a whole list fixed once, a share of a
// plan taken up again from the state its runs left, the state kept while a
// share runs, and the report over all shards.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/plan_file.h"
#include "engine/plan_state.h"
#include "engine/run_events.h"

// Names every task's output as one run of the whole list would (one
// OutputPlanner over all inputs, one listing of the output folder, before
// anything is written) and fixes it (Task::outputFixed): every run of the
// plan, in any shard, subset or order, writes these names.
void FixPlanOutputs(Plan& plan);

// The positions of the plan that shard K of N takes, in plan order.
std::vector<int> ShareOf(const Plan& plan, int shardIndex, int shardCount);

// What a share finds when it starts: the tasks Complete already (recorded
// Complete by this plan and their output in place), and the temporary files
// that runs of this plan killed in the middle left behind. A temporary is
// removed only when the latest record of a task of the share names it while
// Converting, it is a file in its output's folder, and it is no planned
// output and no input of the plan.
struct ShareStart {
    std::set<int> complete;
    std::vector<std::string> removed;  // stale temporaries, removed
    std::vector<std::string> kept;     // stale temporaries that could not be removed, with why
};
ShareStart TakeUpShare(const Plan& plan, const std::vector<int>& share,
                       const std::map<int, TaskRecord>& latest, bool redo);

// Keeps a share's state file while it runs: a task's temporary name before
// its transcoder starts, then how it ended. Every change replaces the file
// at once. When a task that an earlier run of the plan left stopped ends
// Complete, the partial file that run recorded for it goes.
class PlanStateKeeper : public RunListener {
public:
    // `state`: the share's own state as read (or a new one); `earlier`: the
    // latest record of every task over all the plan's state files; `note`
    // tells the user of a state that cannot be written or a file removed.
    PlanStateKeeper(std::string path, PlanState state, std::map<int, TaskRecord> earlier,
                    std::function<void(const std::string&)> note);

    // The run's task `id` is the plan's task at `position`.
    void SetPosition(uint64_t id, int position) { positionOf_[id] = position; }
    // Writes the state now.
    bool Save(std::string& error);
    const PlanState& State() const { return state_; }

    void TaskStarting(const TaskStartedEvent& e) override;
    void TaskEnded(const TaskEndedEvent& e) override;
    void SegmentsChanged(int row, uint64_t id, const std::vector<SegmentRecord>& segments,
                         const std::string& key) override;

private:
    void Record(int position, TaskRecord record);

    std::string path_;
    PlanState state_;
    std::map<int, TaskRecord> earlier_;
    std::function<void(const std::string&)> note_;
    std::map<uint64_t, int> positionOf_;
    std::string lastError_;
};

// One task of the report over all shards.
struct ReportRow {
    int position = 0;
    std::string input;
    std::string status;  // Complete, Failed, Stop, Converting, Not converted
    std::string reason;
    std::string output;  // the planned output
    std::string left;    // the file the task left, when it left one
    // A task converted by segments not joined yet: its pieces, those done.
    int segments = 0;
    int segmentsDone = 0;
};

struct PlanReport {
    std::vector<ReportRow> rows;
    int complete = 0, failed = 0, stopped = 0, converting = 0, notConverted = 0;
    int exitCode = 0;  // 0 every task Complete, 1 some Failed, else kExitNotDone
};

// Complete only with the output in place; Converting when a run recorded
// its start and no end (it runs now, or its program was killed).
PlanReport ReportOf(const Plan& plan, const std::map<int, TaskRecord>& latest);
