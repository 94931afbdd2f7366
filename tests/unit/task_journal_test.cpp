// The task list's journal: when it is written, what a list restored from it
// looks like, whose journal a starting program may take, and the plan a
// saved list becomes.
#include "engine/task_journal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "engine/plan_file.h"
#include "platform/file_system.h"
#include "platform/poll_loop.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Every task in these tests has the same 10 s, 320x240 probe and a .mp4 output, so only its input
// differs.
Task Listed(const std::string& input) {
    return NewTask(input, FactsOf("00:00:10.00", "320x240"), ".mp4");
}

// Fails the test with the loader's own error text when the file cannot be read as a plan.
Plan Load(const std::string& path) {
    Plan plan;
    std::string error;
    EXPECT_TRUE(LoadPlanFile(path, plan, error)) << error;
    return plan;
}

// Members are built in the order they are declared, so tmp exists before path is made from it, and
// loop, tasks and path exist before journal is built from them.
struct Kept {
    TempDir tmp;
    PollLoop loop;
    TaskList tasks;
    std::string path = tmp.file("tasks-1-1.qplan");
    TaskJournal journal;
    explicit Kept(int intervalMs = 30)
        : journal(loop, tasks, path, [] { return PlanSettings{"Film", {}, "-c copy", "/out", ".mp4", false}; },
                  intervalMs) {}
    // Runs the loop until nothing waits to be written.
    void Settle() {
        // Returns once the journal has nothing left to write, or after 10 s at most.
        loop.RunUntil([this] { return !journal.Waiting(); }, 10000);
    }
};

}  // namespace

// Which changes go to the disk at once, which after the interval, and
// which not at all.
TEST(TaskJournal, WritesAtOnceOnlyWhatARunThatDiesWouldNeed) {
    // Each change is applied to a fresh two-task list whose journal has just been flushed.
    struct Case {
        const char* name;
        std::function<void(TaskList&)> change;
        int atOnce;      // writes right after the change, before the loop runs
        int afterwards;  // writes once the interval has passed
    };
    // Only a task becoming Converting with its temporary file named is written at once; everything
    // else in the list waits for the interval, and a percentage is never written.
    const Case cases[] = {
        {"a task added", [](TaskList& l) { l.Add(Listed("/in/c.avi")); }, 0, 1},
        {"a task removed", [](TaskList& l) { l.Remove(0); }, 0, 1},
        {"a task moved", [](TaskList& l) { l.Swap(0, 1); }, 0, 1},
        {"a new name", [](TaskList& l) { l.Edit(0, [](Task& t) { t.outputName = "x"; }); }, 0, 1},
        {"a status", [](TaskList& l) { l.SetStatus(1, TaskStatus::Failed); }, 0, 1},
        {"a percentage (not in the journal)", [](TaskList& l) { l.SetPercent(0, 40); }, 0, 0},
        {"a transcoder about to start",
         [](TaskList& l) {
             l.Edit(0, [](Task& t) {
                 t.status = TaskStatus::Converting;
                 t.temporary = "/out/a.converting.mp4";
             });
         },
         1, 1},
        {"a task leaving the list while it is probed",
         [](TaskList& l) { l.Edit(0, [](Task& t) { t.pending = true; }); }, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Kept k;
        k.tasks.AddAll({Listed("/in/a.avi"), Listed("/in/b.avi")});
        // This Flush puts the two added tasks on the disk and leaves nothing waiting, so the
        // counts below measure only the change.
        ASSERT_TRUE(k.journal.Flush());
        const int before = k.journal.Writes();
        c.change(k.tasks);
        EXPECT_EQ(k.journal.Writes() - before, c.atOnce);
        k.Settle();
        EXPECT_EQ(k.journal.Writes() - before, c.afterwards);
        // Whatever was written is the list as it is.
        const Plan plan = Load(k.path);
        // A pending task is in the list but not in the journal, so the file is compared with the
        // tasks that are not pending.
        int listed = 0;
        for (const Task& t : k.tasks.All())
            listed += t.pending ? 0 : 1;
        EXPECT_EQ(static_cast<int>(plan.tasks.size()), listed);
    }
}

TEST(TaskJournal, AConversionsEndIsOnTheDiskAsSoonAsItsFileIsNamed) {
    // With a one-minute interval, anything found on the disk in this test must have been written
    // at once.
    Kept k(/*intervalMs=*/60000);  // nothing comes from the timer here
    k.tasks.Add(Listed("/in/a.avi"));
    k.tasks.Edit(0, [](Task& t) {
        t.status = TaskStatus::Converting;
        t.temporary = "/out/a.converting.mp4";
    });
    EXPECT_EQ(Load(k.path).tasks.at(0).temporary, "/out/a.converting.mp4");
    k.tasks.Edit(0, [](Task& t) {
        t.status = TaskStatus::Complete;
        t.left = "/out/a.mp4";
        t.temporary.clear();
    });
    // The task's end (Complete, its output named, no temporary) is on the disk without running the
    // loop, together with the settings' profile name.
    const Plan plan = Load(k.path);
    EXPECT_EQ(plan.tasks.at(0).status, TaskStatus::Complete);
    EXPECT_EQ(plan.tasks.at(0).left, "/out/a.mp4");
    EXPECT_EQ(plan.tasks.at(0).temporary, "");
    EXPECT_EQ(plan.settings.profileName, "Film");
}

// A list of thousands added one by one is written a few times, however
// fast it comes.
TEST(TaskJournal, FiveThousandAdditionsAreWrittenAFewTimes) {
    constexpr int kInterval = 20;
    Kept k(kInterval);
    const auto start = std::chrono::steady_clock::now();
    int added = 0;
    LoopTimer feed(k.loop);
    // Each timer tick adds 25 tasks and rearms the timer for 1 ms later, so the 5000 tasks arrive
    // over 200 ticks while the loop also runs the journal's timer.
    std::function<void()> more = [&] {
        for (int i = 0; i < 25 && added < 5000; ++i, ++added)
            k.tasks.Add(Listed("/in/clip " + std::to_string(added) + ".avi"));
        if (added < 5000)
            feed.Start(1, more);
    };
    feed.Start(0, more);
    ASSERT_TRUE(k.loop.RunUntil([&] { return added == 5000; }, 60000));
    // Writes whatever the last interval left waiting, so the file holds all 5000 tasks.
    k.journal.Flush();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    // At most one write per interval of the elapsed time, plus two; a run of 400 ms allows 22
    // writes.
    EXPECT_LE(k.journal.Writes(), ms / kInterval + 2) << "over " << ms << " ms";
    EXPECT_EQ(Load(k.path).tasks.size(), 5000u);
}

TEST(TaskJournal, ANormalCloseRemovesItOrKeepsItMarked) {
    // Close(false) removes the journal; Close(true) keeps it and marks it closed.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        Kept k;
        k.tasks.Add(Listed("/in/a.avi"));
        k.journal.Close(keep);
        EXPECT_EQ(FileExists(k.path), keep);
        if (keep) {
            EXPECT_TRUE(Load(k.path).closed);
        }
        // After Close the journal writes no more, so the file stays as Close left it even once the
        // loop has run.
        k.tasks.Add(Listed("/in/b.avi"));  // nothing is written after the close
        k.Settle();
        EXPECT_EQ(FileExists(k.path), keep);
    }
    // Closing with keep set but no tasks still leaves no file.
    Kept empty;  // an empty list leaves nothing to keep
    empty.journal.Close(true);
    EXPECT_FALSE(PathExists(empty.path));
}

TEST(TaskJournal, AFolderThatCannotBeWrittenIsToldOnceAndTheListGoesOn) {
    TempDir tmp;
    PollLoop loop;
    TaskList tasks;
    // The journal's folder does not exist, so every write fails until it is made; no settings
    // callback is given.
    TaskJournal journal(loop, tasks, tmp.file("missing/tasks.qplan"), {}, 10);
    int told = 0;
    journal.failed = [&](const std::string& error) {
        ++told;
        EXPECT_NE(error.find(tmp.file("missing")), std::string::npos) << error;
    };
    tasks.Add(Listed("/in/a.avi"));
    EXPECT_FALSE(journal.Flush());
    tasks.Add(Listed("/in/b.avi"));
    EXPECT_FALSE(journal.Flush());
    // Two failed flushes call failed only once, with an error that names the missing folder, and
    // the tasks stay in the list.
    EXPECT_EQ(told, 1);
    EXPECT_EQ(tasks.Count(), 2);
    fs::create_directories(tmp.file("missing"));
    tasks.Add(Listed("/in/c.avi"));
    // Once the folder exists, the next flush writes the whole list, including the two tasks whose
    // writes failed.
    EXPECT_TRUE(journal.Flush());
    EXPECT_EQ(Load(tmp.file("missing/tasks.qplan")).tasks.size(), 3u);
}

// ---- whose journal a starting program takes ---------------------------------------------

TEST(EarlierJournals, ALiveProgramsJournalIsNeverTakenAGoneOnesIs) {
    TempDir tmp;
    // The folder ends with a separator because the names below are joined to it directly.
    const std::string folder = NativePath(tmp.path() + "/state/");
    OwnJournal live;
    std::string error;
    ASSERT_TRUE(live.Open(folder, error)) << error;
    WriteTextFile(live.PlanPath(), WritePlan(Plan{}));
    OwnJournal second;  // a second window of the same program
    // A second program in the same folder gets a plan path of its own, so two live programs never
    // write to one journal.
    ASSERT_TRUE(second.Open(folder, error)) << error;
    EXPECT_NE(second.PlanPath(), live.PlanPath());

    // Gone: a journal whose lock file nobody holds, one without a lock
    // file (kept at a close), and a lock file alone (gone before it wrote).
    WriteTextFile(folder + "tasks-99999-1.qplan", WritePlan(Plan{}));
    WriteTextFile(folder + "tasks-99999-1.lock", "");
    WriteTextFile(folder + "tasks-99999-1.qplan.tmp123", "quillon-plan 1\nprofile cut sh");
    WriteTextFile(folder + "tasks-99998-1.qplan", WritePlan(Plan{}));
    WriteTextFile(folder + "tasks-99997-1.lock", "");
    WriteTextFile(folder + "notes.txt", "not the program's");

    // Two journals are claimed, sorted by path: 99999, whose lock file nobody holds, and 99998,
    // which has no lock file; the lone 99997 lock is removed.
    std::vector<EarlierJournal> gone = ClaimEarlierJournals(folder);
    ASSERT_EQ(gone.size(), 2u);
    EXPECT_EQ(gone[0].path, folder + "tasks-99998-1.qplan");
    EXPECT_EQ(gone[1].path, folder + "tasks-99999-1.qplan");
    EXPECT_FALSE(PathExists(folder + "tasks-99997-1.lock"));
    // Taken: a second program starting now finds none of them.
    EXPECT_TRUE(ClaimEarlierJournals(folder).empty());
    for (EarlierJournal& j : gone)
        DiscardJournal(j);
    // After discarding, only notes.txt, the live plan and both live lock files are left; 99999's
    // plan, lock and half-written .tmp file are gone, and the second program has a lock but no
    // plan.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = {"notes.txt", fs::path(live.PlanPath()).filename().string()};
    for (const std::string* p : {&live.PlanPath(), &second.PlanPath()})
        expected.push_back(fs::path(p->substr(0, p->size() - 6) + ".lock").filename().string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);

    // The live one's journal is its own until it lets it go.
    EXPECT_TRUE(ClaimEarlierJournals(folder).empty());
    const std::string livePlan = live.PlanPath();
    // Once the live program releases its journal, a claim takes it, and claiming leaves its file
    // in place.
    live.Release();
    ASSERT_EQ(ClaimEarlierJournals(folder).size(), 1u);
    EXPECT_TRUE(FileExists(livePlan));
}

TEST(EarlierJournals, ADamagedOneIsSetAsideAndReadsAsDamaged) {
    TempDir tmp;
    const std::string folder = tmp.path() + "/";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"not a plan", "\x7F" "ELF binary"},
        {"cut inside a task", "quillon-plan 1\nprofile x\ntask 0\ninput /in/a.avi\n"},
        {"empty", ""},
        {"a later major version", "quillon-plan 9\n"},
    };
    // Each case writes the journal under the same name; it is claimed, read as damaged with an
    // error, and renamed to that name plus ".damaged" with its text unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTextFile(folder + "tasks-5-1.qplan", c.text);
        std::vector<EarlierJournal> gone = ClaimEarlierJournals(folder);
        ASSERT_EQ(gone.size(), 1u);
        const EarlierList list = ReadEarlierJournal(gone[0]);
        EXPECT_TRUE(list.damaged);
        EXPECT_FALSE(list.error.empty());
        EXPECT_EQ(SetJournalAside(gone[0]), folder + "tasks-5-1.qplan.damaged");
        EXPECT_EQ(ReadTextFile(folder + "tasks-5-1.qplan.damaged"), c.text);
        // A journal that has been set aside is not claimed again.
        EXPECT_TRUE(ClaimEarlierJournals(folder).empty());
    }
}

// ---- a list restored ----------------------------------------------------------------------------

TEST(Restore, WhatWasDoneStaysDoneAndWhatWasNotIsReadyAgain) {
    TempDir tmp;
    const std::string out = tmp.path() + "/";
    WriteTextFile(out + "done.mp4", "converted");
    WriteTextFile(out + "conv.converting.mp4", "half");
    WriteTextFile(out + "stopped.partial.mp4", "a part");
    WriteTextFile(out + "other.converting.mp4", "not this run's");
    struct Case {
        const char* name;
        TaskStatus status;
        std::string left, temporary, reason;
        TaskStatus restored;
        std::string reasonAfter;
    };
    // A Complete task stays Complete only if its output still exists, and a Converting task
    // becomes Ready again; Failed keeps its reason, Stopped keeps its partial file, and no task
    // keeps a temporary name.
    const Case cases[] = {
        {"Complete, its output there", TaskStatus::Complete, out + "done.mp4", "", "",
         TaskStatus::Complete, ""},
        {"Complete, its output deleted", TaskStatus::Complete, out + "gone.mp4", "", "",
         TaskStatus::Ready, ""},
        {"converting", TaskStatus::Converting, "", out + "conv.converting.mp4", "",
         TaskStatus::Ready, ""},
        {"failed", TaskStatus::Failed, "", "", "no output written", TaskStatus::Failed,
         "no output written"},
        {"stopped, its partial file kept", TaskStatus::Stopped, out + "stopped.partial.mp4", "",
         "", TaskStatus::Stopped, ""},
        {"ready", TaskStatus::Ready, "", "", "", TaskStatus::Ready, ""},
    };
    Plan plan;
    for (const Case& c : cases) {
        Task t = Listed(std::string("/in/") + c.name + ".avi");
        t.status = c.status;
        t.left = c.left;
        t.temporary = c.temporary;
        t.reason = c.reason;
        plan.tasks.push_back(t);
    }
    const RestoreCounts counts = PrepareRestore(plan);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(plan.tasks[i].status, cases[i].restored);
        EXPECT_EQ(plan.tasks[i].reason, cases[i].reasonAfter);
        EXPECT_EQ(plan.tasks[i].temporary, "");
    }
    // Six tasks give one complete, two ready again (the deleted output and the converting one) and
    // one temporary removed.
    EXPECT_EQ(counts.tasks, 6);
    EXPECT_EQ(counts.complete, 1);
    EXPECT_EQ(counts.readyAgain, 2);
    EXPECT_EQ(counts.temporariesRemoved, 1);
    EXPECT_FALSE(PathExists(out + "conv.converting.mp4"));
    // other.converting.mp4 is named by no task, so restoring leaves it alone.
    for (const char* kept : {"done.mp4", "stopped.partial.mp4", "other.converting.mp4"})
        EXPECT_TRUE(FileExists(out + kept)) << kept;
}

// A temporary name that is another task's output or a task's input is neither removed nor counted.
TEST(Restore, ATemporaryNameThatIsAnotherTasksFileIsNeverRemoved) {
    TempDir tmp;
    const std::string done = tmp.file("done.mp4");
    const std::string input = tmp.file("in.avi");
    WriteTextFile(done, "converted");
    WriteTextFile(input, "an input");
    Plan plan;
    Task a = Listed(input);
    a.status = TaskStatus::Complete;
    a.left = done;
    Task b = Listed(tmp.file("b.avi"));
    b.status = TaskStatus::Converting;
    b.temporary = done;  // a journal edited by hand, say
    Task c = Listed(tmp.file("c.avi"));
    c.status = TaskStatus::Converting;
    c.temporary = input;
    plan.tasks = {a, b, c};
    EXPECT_EQ(PrepareRestore(plan).temporariesRemoved, 0);
    EXPECT_TRUE(FileExists(done));
    EXPECT_TRUE(FileExists(input));
}

// ---- a list saved -------------------------------------------------------------------------------

TEST(SavedList, EveryOutputIsFixedAsARunOfTheWholeListWouldNameIt) {
    // An output named in the plan is a file in a folder, so the folder is created first and, with
    // taken.mp4 and done.mp4, set up before the plan is made.
    TempDir tmp;
    const std::string out = NativePath(tmp.path() + "/out/");
    fs::create_directories(out);
    WriteTextFile(out + "taken.mp4", "the user's");
    WriteTextFile(out + "done.mp4", "converted");
    TaskList tasks;
    std::vector<Task> list = {Listed(NativePath(tmp.file("a/clip.avi"))),
                              Listed(NativePath(tmp.file("b/clip.avi"))),
                              Listed(tmp.file("taken.avi")), Listed(tmp.file("done.avi")),
                              Listed(tmp.file("fixed.avi")), Listed(tmp.file("probing.avi"))};
    list[3].status = TaskStatus::Complete;
    list[3].left = out + "done.mp4";
    list[4].output = "/elsewhere/chosen.mp4";
    list[4].outputFixed = true;
    // The pending task is left out of the saved plan.
    list[5].pending = true;
    tasks.AddAll(list);
    // The settings put outputs under out with .mp4 and turn renaming on.
    const PlanSettings settings{"Film", {}, "", out, ".mp4", /*rename=*/true};
    const Plan plan = PlanToSave(tasks, settings);
    ASSERT_EQ(plan.tasks.size(), 5u);  // the one still probed is no task yet
    // Expected outputs in list order: the two clip.avi inputs from different folders get clip.mp4
    // and clip_2.mp4, taken.avi gets taken_3.mp4, the complete task keeps its output, and the
    // fixed task keeps its chosen path.
    const std::vector<std::string> outputs = {out + "clip.mp4", out + "clip_2.mp4",
                                              out + "taken_3.mp4", out + "done.mp4",
                                              "/elsewhere/chosen.mp4"};
    for (size_t i = 0; i < outputs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plan.tasks[i].output, outputs[i]);
        // Every saved task's output is marked fixed, so it stays as named here.
        EXPECT_TRUE(plan.tasks[i].outputFixed);
    }
    EXPECT_EQ(plan.tasks[3].status, TaskStatus::Complete);
}
