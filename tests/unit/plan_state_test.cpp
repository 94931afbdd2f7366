// The state files a plan's runs keep beside it: read back as written, refused
// with the line when damaged, the latest record winning over all shards,
// and only the plan's own files read.
#include "engine/plan_state.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/test_support.h"

namespace {

// Builds a state of shard 2 of 5 with three tasks at positions 2, 7 and 12, one Converting, one
// Failed and one Stopped. The values are chosen to strain the writer: paths with a byte that is
// not UTF-8 and a "%", an output name holding a line break, and a segment path with an apostrophe
// and " - ". Later tests start from it, and the refusal test relies on its three tasks to show
// that a refused read leaves its target as it was.
PlanState Sample() {
    PlanState s;
    s.fingerprint = PlanFingerprint("quillon-plan 1\n");
    s.shardIndex = 2;
    s.shardCount = 5;
    TaskRecord converting;
    converting.status = TaskStatus::Converting;
    converting.stamp = 1765272000123;
    converting.output = "/out/caf\xE9 100%.mp4";  // not UTF-8, and a "%"
    converting.temporary = "/out/caf\xE9 100%.converting.mp4";
    // Pieces of a task converted by segments: two done, one not.
    converting.segmentKey = "3f2a9c0d51e8b774";
    // Each segment is {start, end, piece path}. Each end meets the next start (12.5, then 24.04),
    // and the empty path of the last marks the one not done yet.
    converting.segments = {{0, 12.5, "/out/caf\xE9 100%.converting.part1.mp4"},
                           {12.5, 24.04, "/out/it's a - b.part2.mp4"},
                           {24.04, 30, ""}};
    s.tasks[2] = converting;
    TaskRecord failed;
    failed.status = TaskStatus::Failed;
    failed.stamp = 1765272000456;
    failed.output = "/out/line\nbreak.mp4";
    failed.reason = "output shorter than expected: 1.2 of 6.0 s";
    s.tasks[7] = failed;
    TaskRecord stopped;
    stopped.status = TaskStatus::Stopped;
    stopped.stamp = 1765272000789;
    // "/out/" (5) + 251 + ".mp4" (4) makes a 260-character path, which must survive the round trip
    // unshortened.
    stopped.output = "/out/" + std::string(251, 'n') + ".mp4";
    // "/out/" (5) + 243 + ".partial.mp4" (12) also makes 260 characters.
    stopped.left = "/out/" + std::string(243, 'n') + ".partial.mp4";
    s.tasks[12] = stopped;
    return s;
}

}  // namespace

// Writes the sample and reads it back, then compares every field of each record by its task
// position. SCOPED_TRACE names the position of a record that differs.
TEST(PlanState, ReadsBackWhatItWrote) {
    const PlanState s = Sample();
    const std::string text = WritePlanState(s);
    // The writer ends its lines with LF alone; the CR LF variant below shows that reading takes
    // both.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    PlanState back;
    std::string error;
    // ASSERT stops here, so the comparisons never run on a state that failed to read.
    ASSERT_TRUE(ReadPlanState(text, back, error)) << error;
    EXPECT_EQ(back.fingerprint, s.fingerprint);
    EXPECT_EQ(back.shardIndex, 2);
    EXPECT_EQ(back.shardCount, 5);
    ASSERT_EQ(back.tasks.size(), s.tasks.size());
    for (const auto& [position, r] : s.tasks) {
        SCOPED_TRACE(position);
        const TaskRecord& b = back.tasks.at(position);
        EXPECT_EQ(b.status, r.status);
        EXPECT_EQ(b.stamp, r.stamp);
        EXPECT_EQ(b.output, r.output);
        EXPECT_EQ(b.temporary, r.temporary);
        EXPECT_EQ(b.left, r.left);
        EXPECT_EQ(b.reason, r.reason);
        EXPECT_EQ(b.segments, r.segments);
        EXPECT_EQ(b.segmentKey, r.segmentKey);
    }
    // Lines of a later minor version and comments are passed over; CR LF reads.
    std::string later = text;
    // The first " 1\n" is expected to be the version closing the header line, as in the refusal
    // cases' head. It becomes version 1.4 with CR LF endings, followed by a "#" comment and an
    // "owner" line the reader does not know.
    later.replace(later.find(" 1\n"), 3, " 1.4\r\n# note\r\nowner someone\r\n");
    ASSERT_TRUE(ReadPlanState(later, back, error)) << error;
    // All three tasks still read, so lines the reader passes over do not end or drop a task.
    EXPECT_EQ(back.tasks.size(), 3u);
}

// Each case pairs a text with a piece of the message it must produce. The target starts as
// Sample() with three tasks, so a refused read must not fill it partly.
TEST(PlanState, RefusesDamagedFilesNamingTheLine) {
    const std::string head = "quillon-state 1\nplan abc\nshard 0/2\n";
    struct Case {
        std::string text;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"", "line 1: the file is empty"},
        {"quillon-plan 1\n", "line 1: this is not the state of a Quillon plan"},
        {"quillon-state 2\n", "line 1: it was written by a later Quillon (version 2"},
        {"quillon-state x\n", "line 1: the version cannot be read"},
        {"quillon-state 1\nplan abc\n", "the file names no shard"},
        {"quillon-state 1\nshard 2/2\n", "line 2: \"shard\" is K/N"},
        {head + "task 1\nstatus OK\nend\n", "line 5: the status \"OK\" is none of"},
        {head + "task 1\nstatus Complete\n",
         "the last task has no \"end\": the file was cut short"},
        {head + "task x\n", "line 4: \"task\" is the task's position"},
        {head + "task 1\ntask 2\n", "line 5: \"task\" before the last task's \"end\""},
        {head + "end\n", "line 4: \"end\" without \"task\""},
        {head + "task 1\nstamp -5\nend\n", "line 5: \"stamp\" is a whole number"},
        {head + "task 1\noutput /a%4\nend\n", "line 5: a \"%\" in the value of \"output\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PlanState s = Sample();
        std::string error;
        EXPECT_FALSE(ReadPlanState(c.text, s, error));
        // The message is matched as a substring, so it may say more than the piece given, such as
        // the text after "version 2".
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(s.tasks.size(), 3u);  // left as it was
    }
}

// For each task position, LatestRecords keeps the record with the largest stamp, whatever its
// status or shard count. Position 1: Complete at 100 beats Failed at 50. Position 5: Complete at
// 400 beats Converting at 300. Position 3 appears only once, so Stopped at 10 stands.
TEST(PlanState, TheLatestRecordOfATaskCountsOverAllShards) {
    auto record = [](TaskStatus status, int64_t stamp) {
        TaskRecord r;
        r.status = status;
        r.stamp = stamp;
        return r;
    };
    // Two runs with another shard count, and a run of one shard after them.
    PlanState fourShards, twoShards;
    fourShards.tasks[1] = record(TaskStatus::Complete, 100);
    fourShards.tasks[5] = record(TaskStatus::Converting, 300);
    twoShards.tasks[1] = record(TaskStatus::Failed, 50);
    twoShards.tasks[5] = record(TaskStatus::Complete, 400);
    twoShards.tasks[3] = record(TaskStatus::Stopped, 10);
    // Both orders of the inputs must give the same result, so only the stamps decide and the input
    // order never does.
    for (const auto& order : {std::vector<PlanState>{fourShards, twoShards},
                              std::vector<PlanState>{twoShards, fourShards}}) {
        const auto latest = LatestRecords(order);
        ASSERT_EQ(latest.size(), 3u);
        EXPECT_EQ(latest.at(1).status, TaskStatus::Complete);
        EXPECT_EQ(latest.at(3).status, TaskStatus::Stopped);
        EXPECT_EQ(latest.at(5).status, TaskStatus::Complete);
    }
}

// LoadPlanStates reads the files named after the plan, keeps only those whose fingerprint matches,
// and reports the rest as problems instead of failing the whole load.
TEST(PlanState, OnlyThePlansOwnStateFilesAreRead) {
    TempDir tmp;
    const std::string plan = tmp.file("batch.plan");
    const std::string fingerprint = PlanFingerprint("the plan's text");
    // One trailing space changes the fingerprint, so any edit to the plan's text marks older state
    // as another plan's.
    EXPECT_NE(fingerprint, PlanFingerprint("the plan's text "));
    PlanState mine = Sample();
    mine.fingerprint = fingerprint;
    std::string error;
    ASSERT_TRUE(SavePlanState(PlanStatePath(plan, 2, 5), mine, error)) << error;
    // The state path is the plan path plus ".state-K-of-N": here "batch.plan.state-2-of-5".
    EXPECT_EQ(PlanStatePath(plan, 2, 5), plan + ".state-2-of-5");
    PlanState other = Sample();
    // Keeps Sample's own fingerprint, not this plan's, so the load reports the file as belonging
    // to another plan.
    other.shardIndex = 0;
    ASSERT_TRUE(SavePlanState(PlanStatePath(plan, 0, 5), other, error)) << error;
    // Not state files of this plan: a replacement under way, another plan's
    // state, a file of another name.
    WriteTextFile(plan + ".state-1-of-5.tmp123", WritePlanState(mine));
    WriteTextFile(tmp.file("other.plan.state-1-of-5"), WritePlanState(mine));
    WriteTextFile(plan + ".state-3-of-5", "damaged");

    std::vector<std::string> problems;
    const std::vector<PlanState> states = LoadPlanStates(plan, fingerprint, problems);
    // Of the files written, only the shard 2 file is both named after this plan and carries its
    // fingerprint.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].shardIndex, 2);
    // Exactly two problems are expected, for shards 0 and 3. The ".tmp123" file and the other
    // plan's file are passed over without a problem.
    ASSERT_EQ(problems.size(), 2u);
    // Sorted so the checks do not depend on the order of reporting; after sorting, the shard 0
    // message is expected first.
    std::sort(problems.begin(), problems.end());
    EXPECT_NE(problems[0].find("state-0-of-5\" belongs to another plan"), std::string::npos)
        << problems[0];
    EXPECT_NE(problems[1].find("state-3-of-5\" cannot be used: line 1"), std::string::npos)
        << problems[1];
}

// A plan opened in the window shows what its runs did, and only what still
// holds: a Complete task whose output is gone is converted again.
TEST(PlanState, TheLatestRecordsShowInThePlansTasks) {
    TempDir tmp;
    const std::string there = tmp.file("there.mp4"), gone = tmp.file("gone.mp4");
    WriteTextFile(there, "converted");
    // Each record is written in its field order: status, stamp, output, temporary, left, reason,
    // segments, segmentKey.
    const struct {
        const char* what;
        TaskRecord record;
        std::string output;
        TaskStatus status;
        std::string left;
    } cases[] = {
        {"Complete, its output there", {TaskStatus::Complete, 1, there, "", there, "", {}, ""}, there,
         TaskStatus::Complete, there},
        {"Complete, its output gone", {TaskStatus::Complete, 1, gone, "", gone, "", {}, ""}, gone,
         TaskStatus::Ready, ""},
        {"Failed", {TaskStatus::Failed, 1, gone, "", "", "bad input", {}, ""}, gone, TaskStatus::Failed,
         ""},
        {"Stop, a partial file kept", {TaskStatus::Stopped, 1, gone, "", there, "", {}, ""}, gone,
         TaskStatus::Stopped, there},
        {"Stop, with pieces of segments done",
         {TaskStatus::Stopped, 1, gone, "", "", "", {{0, 2, there}, {2, 4, ""}}, "k"},
         gone, TaskStatus::Stopped, ""},
        {"only its start (cut off)", {TaskStatus::Converting, 1, gone, tmp.file("x"), "", "", {}, ""},
         gone, TaskStatus::Ready, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A single task at position 0; the record at position 5 matches no task and must be passed
        // over without harm.
        std::vector<Task> tasks(1);
        tasks[0].output = c.output;
        ApplyLatestRecords(tasks, {{0, c.record}, {5, c.record}});  // 5: no such task
        EXPECT_EQ(tasks[0].status, c.status);
        EXPECT_EQ(tasks[0].left, c.left);
        // The reason is carried over only from a Failed record; every other outcome leaves it
        // empty.
        EXPECT_EQ(tasks[0].reason, c.record.status == TaskStatus::Failed ? "bad input" : "");
        // Pieces of a task converted by segments serve the next run.
        EXPECT_EQ(tasks[0].segments, c.record.segments);
    }
}
