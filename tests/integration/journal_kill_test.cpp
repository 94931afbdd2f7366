// The task list's journal under a program killed at random moments
// (SIGKILL: nothing of the program runs after it), and a batch killed half
// way restored from its journal and finished.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "engine/batch_run.h"
#include "engine/task_journal.h"
#include "platform/file_system.h"
#include "platform/poll_loop.h"
#include "support/app_dir.h"
#include "support/standin_script.h"
#include "support/test_support.h"

// Handed to posix_spawn so the child inherits the test's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// The argv pointers point into `args`, which outlives the spawn. The call returns -1 when
// posix_spawn fails, and callers assert on that.
pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to /dev/null; standard error stays with the test.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

void Kill(pid_t pid) {
    // waitpid reaps the child after SIGKILL, so it has surely stopped writing before the journal
    // is read.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

// Waits (at most 20 s) until `ready` holds, looking every millisecond.
bool WaitFor(const std::function<bool()>& ready) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // Sorted, so comparisons do not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(JournalKilled, AKillAtAnyMomentLeavesTheOldJournalOrTheNewWhole) {
    TempDir tmp;
    const std::string folder = tmp.path() + "/state/";
    fs::create_directories(folder);
    const std::string journal = folder + "tasks-1-1.qplan";
    // A fixed seed repeats the same kill delays on every run.
    std::mt19937 random(20240611);
    std::set<long> generations;
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const pid_t pid = Spawn({JOURNAL_CHILD, "rewrite", journal});
        ASSERT_GT(pid, 0);
        // Waiting for the first journal makes every kill land after one exists, so each round has
        // something to load.
        ASSERT_TRUE(WaitFor([&] { return FileExists(journal); }));
        // The delay ranges from 0 to 79999 microseconds.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 80000));
        Kill(pid);

        Plan plan;
        std::string error;
        ASSERT_TRUE(LoadPlanFile(journal, plan, error)) << error;
        ASSERT_FALSE(plan.tasks.empty());
        const std::string reason = plan.tasks.front().reason;
        // substr(11) skips the 11 characters of "generation ". For example, "generation 42" gives
        // g = 42, so 300 + 42 % 5 = 302 tasks are expected.
        ASSERT_EQ(reason.rfind("generation ", 0), 0u) << reason;
        const long g = std::stol(reason.substr(11));
        generations.insert(g);
        EXPECT_EQ(plan.tasks.size(), 300u + static_cast<size_t>(g % 5)) << reason;
        // A task whose reason differs from the first would mean the load saw parts of two writes.
        for (const Task& t : plan.tasks)
            ASSERT_EQ(t.reason, reason) << "a journal of two generations";
    }
    // At least two distinct generations show the kills struck at different points.
    EXPECT_GT(generations.size(), 1u) << "the kills all came at the same point";

    // The next start takes the journal and clears what a cut write left.
    std::vector<EarlierJournal> gone = ClaimEarlierJournals(folder);
    ASSERT_EQ(gone.size(), 1u);
    DiscardJournal(gone[0]);
    EXPECT_TRUE(FilesIn(folder).empty()) << FilesIn(folder).front();
}

// Two at once, killed once two tasks are Complete and two convert: the
// restored list keeps what was done, the run's temporary files go, and a
// run of the restored list converts only the rest, writing nothing twice.
TEST(JournalKilled, ABatchKilledHalfWayIsRestoredAndFinishedWithoutWritingTwice) {
    TempDir tmp;
    const std::string app = MakeAppDir(tmp, StandinTranscoderPath());
    const std::string record = tmp.file("record.txt");
    const std::string out = tmp.file("out");
    fs::create_directories(out);
    StandinScript script;
    // The 300 ms sleep after the progress line keeps conversions running long enough for the kill
    // to find two Converting.
    script.Convert().Record(record).Chunk(0, "frame=1 time=00:00:05.00 x\r").Sleep(300).Exit(0);
    script.WriteTo(app + kStandinScriptName);
    // The arguments are the mode, the transcoder path, the output folder and the journal, followed
    // by eight inputs.
    std::vector<std::string> args = {JOURNAL_CHILD, "batch", app + "wmaspi.dll", out,
                                     tmp.file("tasks-2-1.qplan")};
    for (int i = 0; i < 8; ++i) {
        const std::string input = tmp.file("c" + std::to_string(i) + ".avi");
        WriteTextFile(input, "video");
        args.push_back(input);
    }
    const pid_t pid = Spawn(args);
    ASSERT_GT(pid, 0);
    Plan plan;
    auto count = [&](TaskStatus s) {
        return std::count_if(plan.tasks.begin(), plan.tasks.end(),
                             [s](const Task& t) { return t.status == s; });
    };
    // A journal caught mid-write may fail to load; WaitFor then just polls again.
    ASSERT_TRUE(WaitFor([&] {
        std::string error;
        return LoadPlanFile(tmp.file("tasks-2-1.qplan"), plan, error) &&
               count(TaskStatus::Complete) >= 2 && count(TaskStatus::Converting) == 2;
    }));
    Kill(pid);
    std::string error;
    // The journal is reloaded because it may have changed between the last poll and the kill.
    ASSERT_TRUE(LoadPlanFile(tmp.file("tasks-2-1.qplan"), plan, error)) << error;
    std::set<std::string> doneBefore;
    for (const Task& t : plan.tasks)
        if (t.status == TaskStatus::Complete)
            doneBefore.insert(t.left);
    // A name containing ".converting" marks a temporary file the killed run left in the output
    // folder.
    int converting = 0;
    for (const std::string& name : FilesIn(out))
        converting += name.find(".converting") != std::string::npos ? 1 : 0;
    EXPECT_GE(converting, 1) << "the kill left no temporary file to clear";

    const RestoreCounts counts = PrepareRestore(plan);
    EXPECT_EQ(counts.complete, static_cast<int>(doneBefore.size()));
    EXPECT_GE(counts.temporariesRemoved, 1);
    for (const std::string& name : FilesIn(out))
        EXPECT_EQ(name.find(".converting"), std::string::npos) << name;

    // The rest, two at once again, in a program of its own.
    const size_t callsBefore = ReadStandinRecord(record).size();
    PollLoop loop;
    TaskList tasks;
    PrepareForList(plan.tasks);
    tasks.AddAll(plan.tasks);
    RunSettings settings;
    settings.transcoderPath = app + "wmaspi.dll";
    settings.outputDir = out;
    settings.outputExtension = ".mp4";
    settings.rename = true;
    settings.simultaneous = 2;
    // With skipComplete, the tasks restored as Complete are skipped, not converted again.
    settings.skipComplete = true;
    struct End : RunListener {
        bool ended = false;
        BatchSummary summary;
        void BatchEnded(const BatchSummary& s) override {
            summary = s;
            ended = true;
        }
    } end;
    BatchRun run(loop, tasks, settings);
    run.AddListener(&end);
    run.Start();
    ASSERT_TRUE(loop.RunUntil([&] { return end.ended; }, 30000));
    // With, say, 3 tasks done before the kill, the run expects 3 skipped, 5 complete and exactly 5
    // new calls recorded.
    EXPECT_EQ(end.summary.skipped, static_cast<int>(doneBefore.size()));
    EXPECT_EQ(end.summary.complete, 8 - static_cast<int>(doneBefore.size()));
    EXPECT_EQ(ReadStandinRecord(record).size() - callsBefore, 8 - doneBefore.size());
    for (const Task& t : tasks.All())
        EXPECT_EQ(t.status, TaskStatus::Complete) << t.input;
    std::vector<std::string> expected;
    for (int i = 0; i < 8; ++i)
        expected.push_back("c" + std::to_string(i) + ".mp4");
    // Eight outputs named after the inputs, with nothing else, show that no task was written
    // twice.
    EXPECT_EQ(FilesIn(out), expected);  // no copy, no temporary or partial file
}
