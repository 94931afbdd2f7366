// The window's task list across sessions: the offer after a session that did
// not close normally, the list kept between sessions, two windows at once, a
// damaged journal; the commands that make tasks ready again, Stop After
// Current Tasks, and task lists saved and opened.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "app/main_form.h"
#include "engine/output_claims.h"
#include "engine/plan_file.h"
#include "engine/task_journal.h"
#include "platform/file_system.h"
#include "support/app_dir.h"
#include "support/standin_script.h"
#include "support/test_support.h"
#include "support_ui/program.h"
#include "support_ui/recording_desktop.h"
#include "widgets/adv_list_view.h"

namespace fs = std::filesystem;

namespace {

// The user's state folder of one test.
class StateFolder {
public:
    // Points XDG_STATE_HOME at the temporary folder for the life of the object, so every window in
    // the test writes its journals there; the old value is kept and put back by the destructor.
    StateFolder() : old_(qgetenv("XDG_STATE_HOME")) {
        qputenv("XDG_STATE_HOME", tmp_.path().c_str());
    }
    ~StateFolder() { qputenv("XDG_STATE_HOME", old_); }
    // Every journal file a window writes lies in this folder; the trailing slash lets a file name
    // be appended directly.
    std::string Journals() const { return tmp_.path() + "/Quillon/"; }
    // Returns an empty list while no window has made the folder. The names are sorted so that
    // results do not depend on directory order.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        if (fs::is_directory(Journals()))
            for (const auto& e : fs::directory_iterator(Journals()))
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    // Declared before old_, so the folder exists when the constructor body points the variable at
    // it. The destructor body also runs before the folder is removed.
    TempDir tmp_;
    QByteArray old_;
};

// The probe always reports a 10-second, 320x240, 25 fps video and then exits with 1. Each
// conversion is recorded, reports progress at second 5, waits convertMs and exits with 0.
StandinScript Probing(const std::string& record, int convertMs) {
    StandinScript s;
    s.Probe()
        .Chunk(0, "Input #0, avi, from '%INPUT%':\n  Duration: 00:00:10.00, start: 0.0\n")
        .Chunk(0, "  Stream #0:0: Video: mpeg4, yuv420p, 320x240, 25 fps\n")
        .Exit(1);
    // Record appends each conversion's arguments to `record`. ReadStandinRecord reads them back,
    // so tests can count started conversions and see their output paths as the last argument.
    s.Convert().Record(record).Chunk(0, "frame=1 time=00:00:05.00 x\r").Sleep(convertMs).Exit(0);
    return s;
}

struct Bench {
    StateFolder state;
    TempDir tmp;
    RecordingDesktop desktop;
    std::string app = MakeAppDir(tmp, StandinTranscoderPath());
    std::string record = tmp.file("record.txt");
    std::string out = tmp.file("out") + "/";
    // Must run before Open, because the program reads the script from its folder; 0 ms lets
    // conversions finish at once.
    explicit Bench(int convertMs = 0) {
        Probing(record, convertMs).WriteTo(app + kStandinScriptName);
        fs::create_directories(out);
    }
    // Only the path matters: the probe script answers the same facts whatever the file holds.
    std::string Input(const std::string& name) {
        WriteTextFile(tmp.file(name), "video");
        return tmp.file(name);
    }
    // A window with inputs added (shown, so its journal runs).
    std::unique_ptr<Program> Open(const std::vector<std::string>& names = {}) {
        std::vector<std::string> inputs;  // as the system's bytes
        for (const std::string& n : names)
            inputs.push_back(Input(n));
        // WaitUntilIdle lets the inputs finish being added before the output settings are changed.
        auto p = std::make_unique<Program>(app, inputs);
        p->main->show();
        WaitUntilIdle(*p->main);
        p->main->edtOutputdir->setText(QString::fromStdString(out));
        // Set directly after idle, so every output name in these tests ends in ".mp4".
        p->main->OutputExtension = ".mp4";
        return p;
    }
    // The texts as the list shows them; for example Ready shows as "OK" and Stopped as "Stop".
    std::vector<std::string> Statuses(const TMainForm& f) const {
        std::vector<std::string> s;
        for (const Task& t : f.Tasks.All())
            s.push_back(StatusText(t.status));
        return s;
    }
};

// A journal as a program that was killed leaves it.
Task JournalTask(const std::string& input, TaskStatus status, const std::string& left = "",
                 const std::string& temporary = "", const std::string& reason = "") {
    // The facts match what the probe script reports. `left` is a finished output, `temporary` a
    // half-written file and `reason` the failure text.
    Task t = NewTask(input, FactsOf("00:00:10.00", "320x240"), ".mp4");
    t.status = status;
    t.left = left;
    t.temporary = temporary;
    t.reason = reason;
    return t;
}

}  // namespace

TEST(TaskJournalWindow, AfterACrashTheListIsOfferedAndTheRunsLeftoversGo) {
    // A fresh Bench each time, so the first pass's removals and answers do not reach the second.
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "restored" : "declined");
        Bench b;
        // done.mp4 exists but deleted.mp4 does not. So only one of the two Complete tasks still
        // has its output, and conv.converting.mp4 is the converting task's leftover.
        WriteTextFile(b.out + "done.mp4", "converted");
        WriteTextFile(b.out + "conv.converting.mp4", "half");
        Plan dead;
        dead.settings.outputDir = b.out;
        dead.tasks = {
            JournalTask(b.Input("done.avi"), TaskStatus::Complete, b.out + "done.mp4"),
            JournalTask(b.Input("deleted.avi"), TaskStatus::Complete, b.out + "deleted.mp4"),
            JournalTask(b.Input("conv.avi"), TaskStatus::Converting, "",
                        b.out + "conv.converting.mp4"),
            JournalTask(b.Input("bad.avi"), TaskStatus::Failed, "", "", "no output written"),
        };
        fs::create_directories(b.state.Journals());
        std::string error;
        // Named like a journal in the state folder, so the window finds it when it starts and
        // treats it as left by a session that did not close normally.
        ASSERT_TRUE(SavePlanFile(b.state.Journals() + "tasks-99999-1.qplan", dead, error));
        // Queues the single answer the restore question takes.
        b.desktop.boxAnswers = {accept ? MsgResult::Yes : MsgResult::No};

        auto p = b.Open();
        TMainForm& f = *p->main;
        ASSERT_EQ(b.desktop.boxes.size(), 1u);
        EXPECT_EQ(b.desktop.boxes[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(b.desktop.boxes[0].icon, MsgIcon::Question);
        // The question counts 4 tasks but only 1 Complete: deleted.avi's output is gone, so it is
        // not counted.
        EXPECT_NE(b.desktop.boxes[0].text.indexOf("4 tasks, 1 of them Complete"), -1)
            << b.desktop.boxes[0].text.toStdString();
        // These hold for both answers. The leftover and the old journal are gone before the answer
        // matters, and a finished output is kept.
        EXPECT_FALSE(PathExists(b.out + "conv.converting.mp4"));
        EXPECT_TRUE(FileExists(b.out + "done.mp4"));
        EXPECT_FALSE(PathExists(b.state.Journals() + "tasks-99999-1.qplan"));
        if (!accept) {
            EXPECT_TRUE(f.Tasks.Empty());
            continue;
        }
        // deleted.avi and the converting task come back as ready ("OK"); the failed task keeps its
        // status and reason.
        EXPECT_EQ(b.Statuses(f), (std::vector<std::string>{"Complete", "OK", "OK", "Failed"}));
        EXPECT_EQ(f.Tasks.At(3).reason, "no output written");
        EXPECT_TRUE(f.tbtnStart->isEnabled());

        // Start converts what is not done.
        f.tbtnStartClick();
        ASSERT_TRUE(WaitUntilIdle(f));
        // A set, because conversions may start in any order. Only the three tasks that were not
        // done are converted, the failed one among them.
        std::set<std::string> converted;
        for (const StandinInvocation& call : ReadStandinRecord(b.record))
            converted.insert(fs::path(call.args.back()).filename().string());
        EXPECT_EQ(converted, (std::set<std::string>{"deleted.converting.mp4",
                                                    "conv.converting.mp4", "bad.converting.mp4"}));
        EXPECT_EQ(b.Statuses(f),
                  (std::vector<std::string>{"Complete", "Complete", "Complete", "Complete"}));
        // done.avi was not converted again into a renamed output.
        EXPECT_FALSE(PathExists(b.out + "done_2.mp4"));
    }
}

// A run that was killed (a terminal run, a window without its journal) left
// a claimed temporary file in the output folder: the next window start
// removes it and says so; a file no run claimed stays.
TEST(TaskJournalWindow, AWindowStartRemovesWhatADeadRunLeftClaimedAndSaysSo) {
    Bench b;
    // The window must know the output folder from its preferences when it starts, because Open
    // sets the folder only after showing the window.
    WriteTextFile(b.app + "Preferences.ini", "[Main]\r\nOutput Path=" + b.out + "\r\n");
    const std::string left = b.out + "clip.converting.mp4";
    // The claim is made by another process that then ends, so it is left by a run that is no
    // longer alive. _exit keeps the child from running the parent's test teardown.
    const pid_t child = fork();
    if (child == 0) {
        std::string error;
        _exit(ClaimTemporary(left, error) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // Written after the claim. mine.converting.mp4 looks the same but was never claimed, so it
    // must survive.
    WriteTextFile(left, "half a conversion");
    WriteTextFile(b.out + "mine.converting.mp4", "the user's");

    auto p = b.Open();
    ASSERT_EQ(b.desktop.boxes.size(), 1u);
    EXPECT_EQ(b.desktop.boxes[0].icon, MsgIcon::Information);
    EXPECT_NE(b.desktop.boxes[0].text.indexOf(QString::fromStdString(left)), -1)
        << b.desktop.boxes[0].text.toStdString();
    EXPECT_FALSE(PathExists(left));
    // The claim's own record goes too, not only the file.
    EXPECT_FALSE(PathExists(ClaimRecordPath(left)));
    EXPECT_EQ(ReadTextFile(b.out + "mine.converting.mp4"), "the user's");
}

TEST(TaskJournalWindow, TheListComesBackAfterANormalCloseOnlyWhenKept) {
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        Bench b;
        {
            auto first = b.Open({"a.avi", "b.avi"});
            // Set before closing, because closing decides whether the journal stays; the rename
            // checks that edits reach the journal.
            first->main->Preferences.keepTaskList = keep;
            first->main->Tasks.Edit(0, [](Task& t) { t.outputName = "renamed"; });
            // The inner scope destroys the first window before the second opens.
            first->main->close();
        }
        // A kept list leaves exactly one journal; otherwise none is left.
        EXPECT_EQ(b.state.Files().size(), keep ? 1u : 0u);
        auto second = b.Open();
        EXPECT_TRUE(b.desktop.boxes.empty()) << "no question after a normal close";
        ASSERT_EQ(second->main->Tasks.Count(), keep ? 2 : 0);
        if (keep) {
            EXPECT_EQ(second->main->Tasks.At(0).outputName, "renamed");
        }
    }
}

// Both windows share one state folder. A live window's journal is not offered to another window or
// taken by it.
TEST(TaskJournalWindow, TwoWindowsKeepAJournalEachAndNeitherTakesTheOthers) {
    Bench b;
    auto one = b.Open({"one.avi"});
    auto two = b.Open({"two.avi", "three.avi"});
    EXPECT_TRUE(b.desktop.boxes.empty());
    EXPECT_EQ(two->main->Tasks.Count(), 2) << "the first window's list was taken";
    // Forces both journals onto disk before they are read.
    one->main->FlushJournal();
    two->main->FlushJournal();
    const std::string a = one->main->JournalPath(), c = two->main->JournalPath();
    ASSERT_NE(a, c);
    Plan pa, pc;
    std::string error;
    ASSERT_TRUE(LoadPlanFile(a, pa, error)) << error;
    ASSERT_TRUE(LoadPlanFile(c, pc, error)) << error;
    EXPECT_EQ(pa.tasks.size(), 1u);
    EXPECT_EQ(pc.tasks.size(), 2u);
    // Destroying the Program is a normal end.
    two.reset();  // a normal end: its journal goes, the other stays
    EXPECT_FALSE(PathExists(c));
    EXPECT_TRUE(FileExists(a));
}

TEST(TaskJournalWindow, ADamagedJournalIsSetAsideAndTheProgramStarts) {
    Bench b;
    fs::create_directories(b.state.Journals());
    // Breaks off in the middle of a task, so it cannot be read.
    WriteTextFile(b.state.Journals() + "tasks-99999-1.qplan",
                  "quillon-plan 1\ntask 0\ninput /in/a.avi\nstatus Compl");
    auto p = b.Open({"a.avi"});
    ASSERT_EQ(b.desktop.boxes.size(), 1u);
    EXPECT_EQ(b.desktop.boxes[0].icon, MsgIcon::Warning);
    EXPECT_NE(b.desktop.boxes[0].text.indexOf("cannot be read"), -1);
    // The damaged journal is renamed with a ".damaged" suffix rather than deleted. The window
    // still starts with its own input.
    EXPECT_NE(b.desktop.boxes[0].text.indexOf("tasks-99999-1.qplan.damaged"), -1);
    EXPECT_TRUE(FileExists(b.state.Journals() + "tasks-99999-1.qplan.damaged"));
    EXPECT_EQ(p->main->Tasks.Count(), 1);
}

TEST(TaskJournalWindow, RetryFailedAndConvertAgainMakeTasksReady) {
    struct Case {
        const char* name;
        std::vector<int> selected;
        bool retryFailed;  // else Convert Again
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"Retry Failed", {}, true, {"Complete", "OK", "OK", "OK", "OK"}},
        {"Convert Again on a Complete task", {0}, false, {"OK", "Failed", "Stop", "OK", "Failed"}},
        {"Convert Again on several", {1, 2}, false, {"Complete", "OK", "OK", "OK", "Failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        auto p = b.Open({"a.avi", "b.avi", "c.avi", "d.avi", "e.avi"});
        TMainForm& f = *p->main;
        const TaskStatus statuses[] = {TaskStatus::Complete, TaskStatus::Failed,
                                       TaskStatus::Stopped, TaskStatus::Ready, TaskStatus::Failed};
        for (int row = 0; row < 5; ++row)
            f.Tasks.Edit(row, [&](Task& t) {
                t.status = statuses[row];
                // Failed tasks get a reason, so the check below shows that making a task ready
                // clears it.
                t.reason = statuses[row] == TaskStatus::Failed ? "no output written" : "";
            });
        std::vector<bool> marks(5);
        for (int row : c.selected)
            marks[static_cast<size_t>(row)] = true;
        f.ltvTask->SetSelectedRows(marks);
        // Runs the popup step first, as opening the menu does, before the item's enabled state is
        // read.
        f.ppmTaskPopup();
        QAction* action = c.retryFailed ? f.mnuRetryFailed : f.mnuConvertAgain;
        EXPECT_TRUE(action->isEnabled());
        action->trigger();
        EXPECT_EQ(b.Statuses(f), c.after);
        for (const Task& t : f.Tasks.All()) {
            if (t.status == TaskStatus::Ready) {
                EXPECT_EQ(t.reason, "");
            }
        }
    }
}

// Two at once: the two converting finish, the rest wait as "OK".
TEST(TaskJournalWindow, StopAfterCurrentTasksLetsTheRunningFinishAndStartsNoMore) {
    const struct {
        const char* name;
        std::function<void(TMainForm&)> ask;
    } ways[] = {
        {"the Stop button's menu", [](TMainForm& f) { f.mnuStopAfterCurrent->trigger(); }},
        {"Shift+click on Stop",
         [](TMainForm& f) { QTest::mouseClick(f.tbtnStop, Qt::LeftButton, Qt::ShiftModifier,
                                              QPoint(10, 10)); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // 600 ms keeps both conversions running long enough for the request to arrive mid-run.
        Bench b(/*convertMs=*/600);
        auto p = b.Open({"a.avi", "b.avi", "c.avi", "d.avi", "e.avi"});
        TMainForm& f = *p->main;
        f.Preferences.simultaneous = 2;
        f.tbtnStartClick();
        // Waits up to 30 s until both allowed conversions have started.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ReadStandinRecord(b.record).size() == 2; },
                                    30000));
        way.ask(f);
        ASSERT_TRUE(WaitUntilIdle(f));
        EXPECT_EQ(b.Statuses(f),
                  (std::vector<std::string>{"Complete", "Complete", "OK", "OK", "OK"}));
        // Still two after idle: no further task was started.
        EXPECT_EQ(ReadStandinRecord(b.record).size(), 2u);
        ASSERT_EQ(b.desktop.boxes.size(), 1u);
        EXPECT_EQ(b.desktop.boxes[0].caption, "Stopped");
        EXPECT_NE(b.desktop.boxes[0].text.indexOf("stopped after 2 tasks: 2 Complete."), -1)
            << b.desktop.boxes[0].text.toStdString();
        EXPECT_NE(b.desktop.boxes[0].text.indexOf("3 tasks were not started"), -1);
    }
}

// A list saved in the window and opened again: statuses, cuts, names, and
// names that are not UTF-8 or near the longest a file may have.
TEST(TaskJournalWindow, ASavedListOpensAgainWithItsStatuses) {
    Bench b;
    // The second name holds a byte 0xE9 standing alone, which is not valid UTF-8. The third name
    // is 246 + 4 = 250 bytes, and its ".mp4" output has the same length.
    const std::vector<std::string> names = {"plain.avi", "latin1 \xE9t\xE9.avi",
                                            std::string(246, 'x') + ".avi", "cut.avi"};
    auto p = b.Open(names);
    TMainForm& f = *p->main;
    ASSERT_EQ(f.Tasks.Count(), 4);
    // The output exists, so the Complete status holds when the list is opened again.
    WriteTextFile(b.out + "plain.mp4", "converted");
    f.Tasks.Edit(0, [&](Task& t) {
        t.status = TaskStatus::Complete;
        t.left = b.out + "plain.mp4";
    });
    f.Tasks.Edit(1, [](Task& t) {
        t.status = TaskStatus::Failed;
        t.reason = "Invalid data found when processing input";
    });
    f.Tasks.Edit(3, [](Task& t) {
        t.cutStart = 1.25;
        t.cutEnd = 4.5;
        t.outputName = "given name";
    });
    const std::string saved = b.tmp.file("batch");
    // The dialog answer lacks an extension; the file is written as "batch.qplan", which is what
    // gets loaded below.
    b.desktop.saveAnswers = {QString::fromStdString(saved)};
    f.ppmTaskPopup();
    ASSERT_TRUE(f.mnuSaveList->isEnabled());
    f.mnuSaveList->trigger();
    EXPECT_TRUE(b.desktop.boxes.empty());

    Plan plan;
    std::string error;
    ASSERT_TRUE(LoadPlanFile(saved + ".qplan", plan, error)) << error;
    EXPECT_EQ(plan.settings.outputDir, b.out);
    EXPECT_EQ(plan.settings.outputExtension, f.OutputExtension);
    // The saved rename setting is the inverse of the overwrite preference.
    EXPECT_EQ(plan.settings.rename, !f.Preferences.overwrite);
    ASSERT_EQ(plan.tasks.size(), 4u);
    const std::vector<std::string> outputs = {b.out + "plain.mp4", b.out + "latin1 \xE9t\xE9.mp4",
                                              b.out + std::string(246, 'x') + ".mp4",
                                              b.out + "given name.mp4"};
    for (size_t i = 0; i < outputs.size(); ++i) {
        // Each task's output path is saved and marked fixed; task 3 uses its given name.
        EXPECT_EQ(plan.tasks[i].output, outputs[i]) << i;
        EXPECT_TRUE(plan.tasks[i].outputFixed) << i;
    }

    // Opened in a window of its own, the list is back as it was saved.
    auto other = b.Open();
    TMainForm& g = *other->main;
    b.desktop.openAnswers = {{QString::fromStdString(saved + ".qplan")}};
    g.ppmTaskPopup();
    ASSERT_TRUE(g.mnuOpenList->isEnabled());
    g.mnuOpenList->trigger();
    ASSERT_EQ(g.Tasks.Count(), 4);
    EXPECT_EQ(b.Statuses(g), (std::vector<std::string>{"Complete", "Failed", "OK", "OK"}));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g.Tasks.At(i).input, f.Tasks.At(i).input);
        EXPECT_EQ(g.Tasks.At(i).outputName, f.Tasks.At(i).outputName);
        EXPECT_EQ(g.Tasks.At(i).cutStart, f.Tasks.At(i).cutStart);
        EXPECT_EQ(g.Tasks.At(i).cutEnd, f.Tasks.At(i).cutEnd);
        EXPECT_EQ(g.Tasks.At(i).reason, f.Tasks.At(i).reason);
        EXPECT_TRUE(g.Tasks.At(i).hasIdentity);
    }

    // Saved again, the file is the same.
    const std::string again = b.tmp.file("again.qplan");
    b.desktop.saveAnswers = {QString::fromStdString(again)};
    g.ppmTaskPopup();
    g.mnuSaveList->trigger();
    EXPECT_EQ(ReadTextFile(again), ReadTextFile(saved + ".qplan"));
}

TEST(TaskJournalWindow, OpeningAskedBeforeTheListIsReplacedAndBadFilesChangeNothing) {
    Bench b;
    auto p = b.Open({"a.avi", "b.avi"});
    TMainForm& f = *p->main;
    const std::string list = b.tmp.file("one.qplan");
    Plan one;
    one.tasks = {JournalTask(b.Input("z.avi"), TaskStatus::Ready)};
    std::string error;
    ASSERT_TRUE(SavePlanFile(list, one, error));
    // Its status word is unknown, so the file cannot be read.
    WriteTextFile(b.tmp.file("damaged.qplan"), "quillon-plan 1\ntask 0\nstatus Nothing\nend\n");
    struct Case {
        const char* name;
        std::string file;
        std::vector<MsgResult> answers;
        int rows;
        MsgIcon icon;
    };
    // The order matters. Failed opens and a declined replace leave the two rows, and only the last
    // case replaces them, which the check after the loop relies on.
    const Case cases[] = {
        {"damaged", b.tmp.file("damaged.qplan"), {}, 2, MsgIcon::Error},
        {"missing", b.tmp.file("none.qplan"), {}, 2, MsgIcon::Error},
        {"replacing declined", list, {MsgResult::No}, 2, MsgIcon::Question},
        {"replacing accepted", list, {MsgResult::Yes}, 1, MsgIcon::Question},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b.desktop.boxes.clear();
        // Only the replacing cases ask a question, so only they get an answer.
        b.desktop.boxAnswers = {c.answers.begin(), c.answers.end()};
        b.desktop.openAnswers = {{QString::fromStdString(c.file)}};
        f.mnuOpenList->trigger();
        ASSERT_EQ(b.desktop.boxes.size(), 1u);
        EXPECT_EQ(b.desktop.boxes[0].icon, c.icon);
        EXPECT_EQ(f.Tasks.Count(), c.rows);
    }
    EXPECT_EQ(f.Tasks.At(0).input, b.tmp.file("z.avi"));

    // A ".tmp" list of paths is added as it always was.
    WriteTextFile(b.tmp.file("paths.tmp"), b.Input("p.avi") + "\n" + b.Input("q.avi") + "\n");
    b.desktop.openAnswers = {{QString::fromStdString(b.tmp.file("paths.tmp"))}};
    f.mnuOpenList->trigger();
    // Adding runs in the background, so the count is read only after it ends.
    ASSERT_TRUE(WaitForAdding(f));
    EXPECT_EQ(f.Tasks.Count(), 3);
}
