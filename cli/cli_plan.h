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
#include "engine/batch_run.h"
#include "engine/plan_state.h"
#include "engine/run_events.h"

// Names every task's output as one run of the whole list would (one
// OutputPlanner over all inputs, one listing of the output folder, before
// anything is written) and fixes it (Task::outputFixed): every run of the
// plan, in any shard, subset or order, writes these names.
void FixPlanOutputs(Plan& plan);

// What shard K of N takes of a plan, in plan order: whole tasks, and of a
// task whose pieces the plan lays out (Task::piecesFixed), some pieces. The
// plan's work is counted out in units, a task converted whole one unit and
// a laid-out task one unit a piece, and unit u goes to shard u mod N: a long
// task's pieces spread over the shards as tasks do.
struct ShareItem {
    int position = 0;
    std::vector<int> pieces;  // the task's pieces (from 0) this shard encodes; empty: all
};
std::vector<ShareItem> ShareOf(const Plan& plan, int shardIndex, int shardCount);

// The file whose creation claims the join of the plan's task at
// `position`: "<plan>.join-<position>", holding the claiming shard's "K/N".
std::string JoinClaimPath(const std::string& planPath, int position);

// A task's pieces as the plan lays them out, with the file of every piece
// a shard's state records done (encoded with the plan's switches, and there).
std::vector<SegmentRecord> PiecesDone(const Task& planTask, int position,
                                      const std::vector<PlanState>& states);

// The pieces of the plan's tasks that the shards share, read from their
// state files when this run's pieces are done, and the join claimed by
// creating the task's JoinClaimPath.
class PlanPieceExchange : public PieceExchange {
public:
    PlanPieceExchange(std::string planPath, std::string fingerprint, const Plan& plan,
                      int shardIndex, int shardCount);
    void SetPosition(uint64_t id, int position) { positionOf_[id] = position; }

    Elsewhere PiecesElsewhere(uint64_t id, const Task& task) override;
    bool ClaimJoin(uint64_t id) override;
    void ReleaseJoin(uint64_t id) override;

private:
    std::vector<PlanState> States() const;

    std::string planPath_;
    std::string fingerprint_;
    const Plan& plan_;
    std::string shard_;  // "K/N"
    int64_t since_;      // when this run started
    std::map<uint64_t, int> positionOf_;
};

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
// A task whose pieces are shared is taken up from this shard's own records
// (`own`): another shard's temporary may be a file it writes now.
ShareStart TakeUpShare(const Plan& plan, const std::vector<ShareItem>& share,
                       const std::map<int, TaskRecord>& latest,
                       const std::map<int, TaskRecord>& own, bool redo);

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
// its start and no end (it runs now, or its program was killed). A task
// whose pieces the shards share counts the pieces done over all of them;
// while no shard converts it or failed it, it is stopped with the pieces
// missing.
PlanReport ReportOf(const Plan& plan, const std::vector<PlanState>& states);
