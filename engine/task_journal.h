// The journal of the task list: while the program runs, its task list (each
// task's input, settings, planned output, status and reason, and the file a
// converting task writes) and the settings in force are kept in a plan file
// (plan_file.h) in the user's state folder, so that a program that ends
// without closing (a crash, a kill, a power cut, the desktop session ending)
// leaves its list behind for the next start.
//
// One journal a running program, "tasks-<process>-<n>.qplan", beside a lock
// file of the same name ending ".lock" that the program holds while it runs
// (FileLock). A journal whose lock can be taken belongs to a program that is
// gone; a live program's journal is never taken by another one.
//
// The write policy (TaskJournal): every change of the list (a task added,
// removed, moved, edited, or changing status) marks the journal; the marked
// journal is written once `intervalMs` after the first mark, so a list of
// thousands added at once is written a few times, not thousands; and no
// sooner than 50 times the last write's duration after it, so that a long
// list's writes take at most some 2 % of the program's time. A task
// that begins or ends its conversion is written at once, before its
// transcoder starts (its temporary file is named in the journal before it
// exists) and as soon as its file is named. A write whose text would be the
// one on the disk is left out (a percentage is not in the journal). Every
// write replaces the file atomically (SavePlanFile): a stop at any moment
// leaves the old journal or the new one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/plan_file.h"
#include "engine/task_list.h"
#include "platform/event_loop.h"
#include "platform/instance_lock.h"

// The folder of the journals: the user's state folder's "Quillon" folder
// ($XDG_STATE_HOME/Quillon, else ~/.local/state/Quillon; %LOCALAPPDATA%\Quillon
// on Windows), ending with the separator; empty when the system names none.
std::string JournalFolder();

class TaskJournal : public TaskListObserver {
public:
    static constexpr int kIntervalMs = 250;
    // The time between two writes that were not asked for at once is at
    // least this many times the last write's duration.
    static constexpr int kWriteShare = 50;
    // The settings in force, asked for at each write.
    using SettingsSource = std::function<PlanSettings()>;

    // Keeps `tasks` in the file at `path` from now on (nothing is written
    // before the first change).
    TaskJournal(EventLoop& loop, TaskList& tasks, std::string path, SettingsSource settings,
                int intervalMs = kIntervalMs);
    ~TaskJournal() override;

    // Something the journal holds besides the list changed (the settings).
    void Touch();
    // Writes now when anything changed since the last write; false when the
    // file cannot be written (LastError says why).
    bool Flush();
    // The program closes normally: with `keep` the journal is written once
    // more, marked closed, and stays for the next start (an empty list
    // leaves none); otherwise it is removed. Nothing is written afterwards.
    void Close(bool keep);

    const std::string& Path() const { return path_; }
    // Writes made (files replaced).
    int Writes() const { return writes_; }
    // A change waits for its write.
    bool Waiting() const { return marked_; }
    const std::string& LastError() const { return error_; }
    // Told when a write fails after one that did not (the journal goes on
    // trying at the next change).
    std::function<void(const std::string& error)> failed;

    void AfterInsert(int first, int last) override { Mark(); }
    void AfterRemove(int first, int last) override { Mark(); }
    void AfterReset() override { Mark(); }
    void Changed(int first, int last) override;

    // The plan the journal writes for the list as it is: the tasks whose
    // probe has ended (one still being probed is not yet a task to convert).
    static Plan Snapshot(const TaskList& tasks, PlanSettings settings);

private:
    void Mark();
    bool Write(bool closed);

    EventLoop& loop_;
    TaskList& tasks_;
    std::string path_;
    SettingsSource settings_;
    int intervalMs_;
    LoopTimer timer_;
    bool marked_ = false;
    bool closed_ = false;
    bool failing_ = false;
    int writes_ = 0;
    int lastWriteMs_ = 0;  // how long the last write took
    std::string written_;  // the text on the disk
    std::string error_;
    // The temporary file of each converting task as the disk has it.
    std::unordered_map<uint64_t, std::string> writtenTemporaries_;
};

// This program's journal: a free name in the folder, held under its lock
// for as long as the program runs.
class OwnJournal {
public:
    OwnJournal() = default;
    ~OwnJournal() { Release(); }
    // Makes the folder and takes the first name "tasks-<process>-<n>" whose
    // lock is free and that no journal has; false with the reason when the
    // folder cannot be made or written.
    bool Open(const std::string& folder, std::string& error);
    const std::string& PlanPath() const { return plan_; }
    // Lets the lock go and removes the lock file (the journal stays as its
    // keeper left it).
    void Release();

private:
    FileLock lock_;
    std::string plan_, lockPath_;
};

// A journal left by a program that is gone, taken for this one: its lock is
// held, so no other program starting now takes it too.
struct EarlierJournal {
    std::string path;      // the journal
    std::string lockPath;  // its lock file
    std::shared_ptr<FileLock> lock;
};

// The journals in `folder` whose programs are gone, oldest first; lock
// files without a journal are removed on the way.
std::vector<EarlierJournal> ClaimEarlierJournals(const std::string& folder);

// A journal read back. `damaged` (with `error`) when it is not a plan that
// reads; `gone` when another program took it meanwhile.
struct EarlierList {
    Plan plan;
    bool damaged = false;
    bool gone = false;
    std::string error;
};
EarlierList ReadEarlierJournal(const EarlierJournal& journal);

// The journal's files go: the journal, the temporary files of a replacement
// it was cut off in, and its lock.
void DiscardJournal(EarlierJournal& journal);
// A journal that cannot be read is set aside, renamed "<journal>.damaged",
// and its lock goes; the name it got (empty when it could not be renamed:
// then it is removed, so that it never stands in the way of a start).
std::string SetJournalAside(EarlierJournal& journal);

// What restoring a list did.
struct RestoreCounts {
    int tasks = 0;
    int complete = 0;             // Complete with their output still there
    int readyAgain = 0;           // were converting, or Complete without their output
    int temporariesRemoved = 0;   // files of the run that never ended, removed
};

// Makes a journal's tasks fit to be listed again, and clears up after the
// run that never ended: a task that was converting is ready again ("OK") and
// its temporary file (as the journal named it, never any other file) is
// removed; a Complete task whose output (`left`) is gone is ready again; the
// rest keep their statuses and reasons (a stopped task's partial file stays).
RestoreCounts PrepareRestore(Plan& plan);

// Tasks as a list file for another run (a plan to save): the tasks whose
// probe has ended, and every one's output fixed as a run of the whole list
// would name it now (OutputPlanner over the list, the output folder looked
// at once). A task Complete with its output in place keeps that output; a
// name fixed already stays.
Plan PlanToSave(const TaskList& tasks, const PlanSettings& settings);

// Makes tasks read from a plan ready to be listed: the identity of each
// input that is there (the one-file-one-task rule), and no temporary file.
void PrepareForList(std::vector<Task>& tasks);
