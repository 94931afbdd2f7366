/*
 * Keeps the task list on disk as a plan file so that a later start can restore it, and deals with
 * the journals that earlier runs left behind. TaskJournal observes a TaskList. Changes mark it
 * dirty and a timer flushes a snapshot, except that a task gaining, changing or losing its
 * temporary name is written at once; Close writes a final plan marked closed or removes the file.
 * OwnJournal picks a name from the process id and a counter, and holds that journal's lock file.
 * ClaimEarlierJournals takes the journals whose lock can be taken. ReadEarlierJournal parses them,
 * and DiscardJournal or SetJournalAside disposes of them. PrepareRestore and PrepareForList settle
 * tasks read back, and PlanToSave fixes every output name before a list is saved.
 */
#include "engine/task_journal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <unordered_set>

#include "engine/batch_run.h"
#include "engine/output_names.h"
#include "engine/paths.h"
#include "engine/text_util.h"
#include "platform/config_folder.h"
#include "platform/file_system.h"
#include "platform/path_delim.h"

namespace {

const char kJournalPrefix[] = "tasks-";
const char kJournalExt[] = ".qplan";
const char kLockExt[] = ".lock";
const char kDamagedExt[] = ".damaged";

bool StartsWith(const std::string& s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The files a replacement of `path` was cut off in (ReplaceFileContent
// writes "<name>.tmp<number>" beside it).
void RemoveCutReplacements(const std::string& path) {
    // The folder part keeps its trailing delimiter, so dir + e.name is a full path:
    // "/s/tasks-1-1.qplan" gives dir "/s/" and prefix "tasks-1-1.qplan.tmp". A bare file name
    // lists ".".
    const std::string dir = path.substr(0, path.size() - ExtractFileName(path).size());
    const std::string prefix = ExtractFileName(path) + ".tmp";
    std::vector<DirEntry> entries;
    std::string error;
    // A folder that cannot be listed leaves its leftovers in place, without an error.
    if (!ListDirectory(dir.empty() ? "." : dir, entries, error))
        return;
    for (const DirEntry& e : entries)
        if (!e.isDirectory && StartsWith(e.name, prefix))
            RemoveFile(dir + e.name);
}

std::string LockPathOf(const std::string& journal) {
    // Expects a name ending in the journal extension: "x/tasks-12-3.qplan" becomes
    // "x/tasks-12-3.lock".
    return journal.substr(0, journal.size() - std::string_view(kJournalExt).size()) + kLockExt;
}

}  // namespace

std::string JournalFolder() {
    const std::string base = UserStateBase();
    // An empty base means no folder is known; OwnJournal::Open reports that case. The folder
    // returned ends with the delimiter, so file names are appended directly.
    if (base.empty())
        return {};
    return base + "Quillon" + kPathDelim;
}

// ---- the keeper -------------------------------------------------------------

TaskJournal::TaskJournal(EventLoop& loop, TaskList& tasks, std::string path,
                         SettingsSource settings, int intervalMs)
    : loop_(loop),
      tasks_(tasks),
      path_(std::move(path)),
      settings_(std::move(settings)),
      intervalMs_(intervalMs),
      timer_(loop) {
    // Registered so the list's changes reach Changed and Touch; the destructor unregisters it so
    // the list never calls a journal that is gone.
    tasks_.AddObserver(this);
}

TaskJournal::~TaskJournal() {
    tasks_.RemoveObserver(this);
}

Plan TaskJournal::Snapshot(const TaskList& tasks, PlanSettings settings) {
    Plan plan;
    plan.settings = std::move(settings);
    plan.tasks.reserve(static_cast<size_t>(tasks.Count()));
    for (const Task& t : tasks.All()) {
        // Pending tasks are left out of every plan, and logs are cleared from the copies only.
        if (t.pending)
            continue;
        plan.tasks.push_back(t);
        plan.tasks.back().log.clear();  // not in a plan
    }
    return plan;
}

void TaskJournal::Mark() {
    if (closed_)
        return;
    marked_ = true;
    // The timer is started only when idle, so a burst of changes becomes one write. The wait is at
    // least intervalMs_, and becomes kWriteShare times the last write's duration when that is
    // longer, so slow writes happen less often.
    if (!timer_.Active())
        timer_.Start(std::max(intervalMs_, kWriteShare * lastWriteMs_), [this] { Flush(); });
}

void TaskJournal::Touch() {
    Mark();
}

void TaskJournal::Changed(int first, int last) {
    if (closed_)
        return;
    // A task that begins or ends its conversion goes to the disk now: its
    // temporary file is named there before the transcoder makes it, and its
    // end is there as soon as its file has its name.
    bool now = false;
    // The scan starts at row 0 at the lowest, stops at the first invalid row, and stops as soon as
    // one task needs an immediate write.
    for (int row = std::max(first, 0); row <= last && tasks_.Valid(row) && !now; ++row) {
        const Task& t = tasks_.At(row);
        const auto it = writtenTemporaries_.find(t.id);
        // Now when a task has a temporary that is missing from, or different from, the one last
        // written, or when the plan on disk has one the task no longer has. For example, task 7
        // newly naming "a.tmp" forces a write.
        now = t.temporary.empty() ? it != writtenTemporaries_.end()
                                  : it == writtenTemporaries_.end() || it->second != t.temporary;
    }
    // Mark comes first so that marked_ is set and Flush actually writes.
    Mark();
    if (now)
        Flush();
}

bool TaskJournal::Flush() {
    // Stopped first so that a pending timer does not write a second time.
    timer_.Stop();
    if (!marked_ || closed_)
        return error_.empty();
    marked_ = false;
    return Write(false);
}

bool TaskJournal::Write(bool closed) {
    const auto start = std::chrono::steady_clock::now();
    Plan plan = Snapshot(tasks_, settings_ ? settings_() : PlanSettings{});
    plan.closed = closed;
    std::string text = WritePlan(plan);
    // Identical text is skipped only while the last write succeeded, so a failed write is retried
    // even when nothing changed.
    if (text == written_ && error_.empty())
        return true;
    std::string error;
    if (!SavePlanFile(path_, plan, error)) {
        error_ = "The task list cannot be kept in " + path_ + ": " + error;
        // The failed callback fires once for each run of failures; a success resets failing_.
        if (!failing_) {
            failing_ = true;
            if (failed)
                failed(error_);
        }
        return false;
    }
    ++writes_;
    // The duration includes the snapshot and its text, and it sets the next timer's wait in Mark.
    lastWriteMs_ = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count());
    error_.clear();
    failing_ = false;
    written_ = std::move(text);
    // Rebuilt from the plan just written, so Changed compares tasks against what is on disk.
    writtenTemporaries_.clear();
    for (const Task& t : plan.tasks)
        if (!t.temporary.empty())
            writtenTemporaries_[t.id] = t.temporary;
    return true;
}

void TaskJournal::Close(bool keep) {
    if (closed_)
        return;
    timer_.Stop();
    if (keep && !tasks_.Empty()) {
        // Clearing the last text keeps the comparison in Write from skipping the closing write.
        written_.clear();
        Write(true);
    } else {
        // A list that is not kept, or is empty, leaves no journal to restore.
        RemoveFile(path_);
    }
    // Set last; from now on Mark, Changed and Flush do nothing.
    closed_ = true;
}

// ---- this program's journal ---------------------------------------------------

bool OwnJournal::Open(const std::string& folder, std::string& error) {
    // Reopening first gives up the previous name and lock.
    Release();
    if (folder.empty()) {
        error = "the system names no folder for the program's state";
        return false;
    }
    if (!MakeDirectories(folder, error))
        return false;
    // One journal a window: a program with two windows numbers them.
    static std::atomic<int> next{1};
    // The process id keeps programs apart, and the static atomic counter keeps windows of one
    // program apart: pid 4120 gives "tasks-4120-1", then "tasks-4120-2".
    const std::string stem = folder + kJournalPrefix + IntToStr(CurrentProcessId()) + "-";
    for (int tries = 0; tries < 1000; ++tries) {
        const std::string base = stem + IntToStr(next++);
        if (PathExists(base + kJournalExt))
            continue;  // another window's, or one left to be claimed
        // The lock is created; a lock that is held by someone else moves on to the next number.
        if (!lock_.TryLock(base + kLockExt, /*create=*/true))
            continue;
        plan_ = base + kJournalExt;
        lockPath_ = base + kLockExt;
        return true;
    }
    error = "no lock file can be made in " + folder;
    return false;
}

void OwnJournal::Release() {
    // The lock file is deleted as well as unlocked, so it is not mistaken later for a gone
    // program's lock.
    if (lock_.Held())
        lock_.RemoveAndUnlock(lockPath_);
    plan_.clear();
    lockPath_.clear();
}

// ---- journals of programs that are gone -------------------------------------------

std::vector<EarlierJournal> ClaimEarlierJournals(const std::string& folder) {
    std::vector<EarlierJournal> claimed;
    std::vector<DirEntry> entries;
    std::string error;
    if (folder.empty() || !ListDirectory(folder, entries, error))
        return claimed;
    // Sorted by name so journals are claimed in a fixed order.
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    std::unordered_set<std::string> journals;
    // A first pass collects the journal names, so the second pass can tell a lock that has no
    // journal.
    for (const DirEntry& e : entries)
        if (!e.isDirectory && StartsWith(e.name, kJournalPrefix) && EndsWith(e.name, kJournalExt))
            journals.insert(e.name);
    for (const DirEntry& e : entries) {
        if (e.isDirectory || !StartsWith(e.name, kJournalPrefix))
            continue;
        if (EndsWith(e.name, kJournalExt)) {
            EarlierJournal j;
            j.path = folder + e.name;
            j.lockPath = LockPathOf(j.path);
            j.lock = std::make_shared<FileLock>();
            // A lock that can be taken: its program is gone. Made when a
            // program closed and kept its journal without it.
            if (!j.lock->TryLock(j.lockPath, /*create=*/true))
                continue;
            // Checked after locking, because between listing and locking another program may have
            // claimed and removed the journal.
            if (!FileExists(j.path)) {  // taken by another program meanwhile
                j.lock->RemoveAndUnlock(j.lockPath);
                continue;
            }
            claimed.push_back(std::move(j));
        } else if (EndsWith(e.name, kLockExt)) {
            // "tasks-4120-1.lock" gives the stem "tasks-4120-1".
            const std::string stem = e.name.substr(0, e.name.size() - std::strlen(kLockExt));
            // A lock beside a journal is handled by the journal branch.
            if (journals.count(stem + kJournalExt))
                continue;
            // A program that was gone before it wrote its journal.
            FileLock lock;
            // create=false takes only an existing lock file. When it can be taken, its owner is
            // gone, so the journal's cut replacements and the lock file are removed.
            if (lock.TryLock(folder + e.name, /*create=*/false)) {
                RemoveCutReplacements(folder + stem + kJournalExt);
                lock.RemoveAndUnlock(folder + e.name);
            }
        }
    }
    return claimed;
}

EarlierList ReadEarlierJournal(const EarlierJournal& journal) {
    EarlierList list;
    std::string text, error;
    if (!ReadWholeFile(journal.path, text, error)) {
        // A file that cannot be read counts as gone when it no longer exists and as damaged
        // otherwise, keeping the read error.
        list.gone = !PathExists(journal.path);
        list.damaged = !list.gone;
        list.error = error;
        return list;
    }
    if (!ReadPlan(text, list.plan, error)) {
        list.damaged = true;
        list.error = error;
    }
    return list;
}

void DiscardJournal(EarlierJournal& journal) {
    // The lock is released last, so no other program can claim the journal while its files are
    // being removed.
    RemoveFile(journal.path);
    RemoveCutReplacements(journal.path);
    if (journal.lock)
        journal.lock->RemoveAndUnlock(journal.lockPath);
}

std::string SetJournalAside(EarlierJournal& journal) {
    const std::string aside = journal.path + kDamagedExt;
    std::string error;
    std::string kept;
    // An empty result tells the caller that no copy was kept aside.
    if (RenameFile(journal.path, aside, error))
        kept = aside;
    DiscardJournal(journal);
    return kept;
}

// ---- lists read back ----------------------------------------------------------

namespace {

// Statuses that fit a list read back: what was converting is ready, and so
// is a Complete task whose output is gone.
void SettleStatuses(std::vector<Task>& tasks, RestoreCounts& counts) {
    for (Task& t : tasks) {
        // The earlier run's transcoder is gone, so its temporary, progress and pending state no
        // longer apply.
        t.temporary.clear();
        t.percent = -1;
        t.pending = false;
        // A task that was converting, or a Complete task whose output is gone, becomes Ready again
        // without its old reason.
        if (t.status == TaskStatus::Converting ||
            (t.status == TaskStatus::Complete && !CompleteInPlace(t))) {
            t.status = TaskStatus::Ready;
            t.reason.clear();
            ++counts.readyAgain;
        }
        // Counted after the reset, so a demoted task is not counted as complete.
        if (t.status == TaskStatus::Complete)
            ++counts.complete;
    }
    counts.tasks = static_cast<int>(tasks.size());
}

}  // namespace

RestoreCounts PrepareRestore(Plan& plan) {
    RestoreCounts counts;
    // A file a task reads, writes or left is never a leftover, whatever the
    // journal says of it.
    std::unordered_set<std::string> kept;
    // Inputs, outputs and left files of all tasks are collected first, so a temporary that names
    // any of them is not deleted.
    for (const Task& t : plan.tasks)
        for (const std::string* p : {&t.input, &t.output, &t.left})
            if (!p->empty())
                kept.insert(*p);
    for (const Task& t : plan.tasks) {
        if (t.temporary.empty() || kept.count(t.temporary) || !FileExists(t.temporary))
            continue;
        // Only a removal that succeeds is counted.
        if (RemoveFile(t.temporary))
            ++counts.temporariesRemoved;
    }
    SettleStatuses(plan.tasks, counts);
    return counts;
}

void PrepareForList(std::vector<Task>& tasks) {
    // The counts are not needed here, and no temporaries are removed, unlike in PrepareRestore.
    RestoreCounts ignored;
    SettleStatuses(tasks, ignored);
    for (Task& t : tasks)
        t.hasIdentity = IdentityOf(t.input, t.identity);
}

Plan PlanToSave(const TaskList& tasks, const PlanSettings& settings) {
    Plan plan = TaskJournal::Snapshot(tasks, settings);
    OutputPlanner planner({settings.outputDir, settings.outputExtension, settings.rename},
                          FolderSnapshotLookup(settings.outputDir));
    for (const Task& t : plan.tasks) {
        // Every input is added before any name is given; an identity that is not stored is read
        // now, and null is passed when that fails.
        FileIdentity identity = t.identity;
        const bool known = t.hasIdentity || IdentityOf(t.input, identity);
        planner.AddInput(t.input, known ? &identity : nullptr);
    }
    // Names fixed already, and files of tasks done, are no other task's.
    for (Task& t : plan.tasks) {
        t.temporary.clear();
        t.percent = -1;
        // A task done in place keeps the file it left as its fixed output.
        if (CompleteInPlace(t)) {
            t.output = t.left;
            t.outputFixed = true;
        }
        if (t.outputFixed && !t.output.empty())
            planner.Take(t.output);
    }
    for (size_t i = 0; i < plan.tasks.size(); ++i) {
        Task& t = plan.tasks[i];
        if (t.outputFixed && !t.output.empty())
            continue;
        // The remaining tasks are named by their index; after this loop every task's output is
        // fixed.
        t.output = planner.Name(t.outputName, static_cast<int>(i));
        t.outputFixed = true;
    }
    return plan;
}
