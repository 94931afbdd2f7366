// What the runs of a plan have done: the state files beside a plan file.
//
// A plan (plan_file.h) is written once and never changed by its runs. Each
// run of a share of it (quillon-cli --plan PLAN --shard K/N) keeps its own
// state file, "<plan>.state-K-of-N" in the plan's folder, so that shards
// running at once never write one file. The file is replaced whole and
// atomically every time a record changes: a run killed at any moment leaves
// the previous state or the new one. A text of lines like the plan's:
//
//   quillon-state 1
//   # any line beginning with "#" is a comment
//   plan 3f2a9c0d51e8b774
//   shard 1/4
//   task 5
//   status Converting
//   stamp 1765272000123
//   output /shared/converted/clip05.mp4
//   temporary /shared/converted/clip05.converting.mp4
//   left
//   reason
//   end
//
// "plan" is the fingerprint of the plan's text (PlanFingerprint): a state
// file whose fingerprint is not the plan's belongs to another plan of that
// name and is not read for it. "shard" is K/N of the run that writes the
// file. One block from "task" (the task's position in the plan) to "end"
// for every task the run has started, as it was recorded last:
//
//   status     Converting when its transcoder was about to start (a task
//              still Converting in a run that has ended was cut off: the
//              program was killed), then Complete, Failed or Stop
//   stamp      when it was recorded, in milliseconds since 1970 (UTC); the
//              latest record of a task over all state files is the one
//              that counts
//   output     the planned output
//   temporary  the file the transcoder writes until the task is Complete,
//              recorded before the transcoder starts; empty once the task
//              has ended (the run renamed or removed it)
//   left       the file the task left: its output when Complete, a
//              stopped task's partial file
//   reason     why it failed
//   handed-over 1
//              (status Stop) the task's pieces are shared by the shards:
//              the pieces this shard took are done, and the shard that
//              finishes the last one joins them
//   segment-key, segment START END FILE
//              a task converted by segments: what its pieces are encoded
//              with, and one line a piece (FILE "-" while it is not done),
//              so that a run after a kill encodes only the missing pieces
//
// Values are escaped as the plan's (EscapePlanValue); unknown keys are
// passed over and a later major version is refused, as for plans.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/task.h"

inline constexpr int kPlanStateVersion = 1;
inline constexpr const char* kPlanStateMagic = "quillon-state";

struct TaskRecord {
    TaskStatus status = TaskStatus::Converting;
    int64_t stamp = 0;  // milliseconds since 1970 (UTC)
    std::string output;
    std::string temporary;
    std::string left;
    std::string reason;
    // The pieces of a task converted by segments (Task::segments) and what
    // they were encoded with; empty for none.
    std::vector<SegmentRecord> segments;
    std::string segmentKey;
    // Its pieces are shared by the shards, and this shard's are done.
    bool handedOver = false;
};

struct PlanState {
    std::string fingerprint;  // of the plan's text
    int shardIndex = 0;
    int shardCount = 1;
    std::map<int, TaskRecord> tasks;  // by the task's position in the plan
};

// A short text that tells one plan's text from another's (64 bits of
// FNV-1a, in hexadecimal).
std::string PlanFingerprint(std::string_view planText);

// "<plan>.state-K-of-N" beside the plan.
std::string PlanStatePath(const std::string& planPath, int shardIndex, int shardCount);

// The time now as a record's stamp.
int64_t RecordStampNow();

std::string WritePlanState(const PlanState& state);
// False, with a message naming the line, for a text that is not a state
// file, a later major version or a line that cannot be read; `state` is then
// left as it was.
bool ReadPlanState(std::string_view text, PlanState& state, std::string& error);

// Written atomically (ReplaceFileContent).
bool SavePlanState(const std::string& path, const PlanState& state, std::string& error);

// Every state file of the plan at `planPath` whose fingerprint is
// `fingerprint`. A file that cannot be read or is no state file is told in
// `problems` (with its name) and left out; so is a file of another plan.
std::vector<PlanState> LoadPlanStates(const std::string& planPath, const std::string& fingerprint,
                                      std::vector<std::string>& problems);

// The latest record of every task over several states (the later stamp
// wins; on a tie, the state read later).
std::map<int, TaskRecord> LatestRecords(const std::vector<PlanState>& states);

// The tasks of a plan as its runs left them (a plan opened in the window):
// a task recorded Complete whose output is there is Complete with it (one
// whose output is gone stays to be converted); Failed and Stop keep their
// reason and the file they left; a task whose run recorded only its start
// stays as the plan has it (with the pieces it recorded, when it was
// converted by segments, as a stopped task keeps them). The number of tasks
// changed.
int ApplyLatestRecords(std::vector<Task>& tasks, const std::map<int, TaskRecord>& latest);
