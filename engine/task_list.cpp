/*
 * Keeps the tasks in batch order with three lookups kept in step: id to row, input path to id, and
 * file identity to id. Every change follows one order: unindex the tasks leaving or changing,
 * change the vector, re-index the rows whose place moved, then tell every observer, with
 * insertions, removals and resets told both before and after. Ids come from a counter that only
 * grows, so no two tasks added to one list share an id. The path and identity maps keep the first
 * task added under a key, because emplace never overwrites.
 */
#include "engine/task_list.h"

#include <algorithm>

// Every row-based lookup ends here, so rowOf_ must hold the current row of each id after any
// change.
int TaskList::RowOf(uint64_t id) const {
    const auto it = rowOf_.find(id);
    return it == rowOf_.end() ? -1 : it->second;
}

const Task* TaskList::Find(uint64_t id) const {
    const int row = RowOf(id);
    return row < 0 ? nullptr : &At(row);
}

// The identity is tried first; an identity given but not found falls back to the path as written.
int TaskList::RowOfInput(const std::string& path, const FileIdentity* identity) const {
    if (identity) {
        const auto it = byIdentity_.find(*identity);
        if (it != byIdentity_.end())
            return RowOf(it->second);
    }
    const auto it = byPath_.find(path);
    return it == byPath_.end() ? -1 : RowOf(it->second);
}

// Rows after a removal or insertion shift, so their row numbers are rewritten. For example,
// removing row 2 of 5 moves rows 3 and 4 to 2 and 3, and Index(2) corrects both.
void TaskList::Index(int from, int to) {
    const int end = to < 0 ? Count() : std::min(to, Count());
    for (int row = std::max(0, from); row < end; ++row) {
        const Task& t = At(row);
        rowOf_[t.id] = row;
        byPath_.emplace(t.input, t.id);
        if (t.hasIdentity)
            byIdentity_.emplace(t.identity, t.id);
    }
}

// A path or identity entry is erased only when it points to this task, so another task indexed
// under the same key keeps its entry.
void TaskList::Unindex(const Task& t) {
    rowOf_.erase(t.id);
    const auto p = byPath_.find(t.input);
    if (p != byPath_.end() && p->second == t.id)
        byPath_.erase(p);
    if (t.hasIdentity) {
        const auto i = byIdentity_.find(t.identity);
        if (i != byIdentity_.end() && i->second == t.id)
            byIdentity_.erase(i);
    }
}

uint64_t TaskList::Add(Task task) {
    const int row = Count();
    task.id = nextId_++;
    const uint64_t id = task.id;
    // BeforeInsert is told while the list still has `row` tasks, as item views need.
    Tell([row](TaskListObserver& o) { o.BeforeInsert(row, row); });
    tasks_.push_back(std::move(task));
    Index(row);
    Tell([row](TaskListObserver& o) { o.AfterInsert(row, row); });
    return id;
}

std::vector<uint64_t> TaskList::AddAll(std::vector<Task> tasks) {
    std::vector<uint64_t> ids;
    if (tasks.empty())
        return ids;
    // The range is computed before the tasks are moved in. Three tasks added to a list of 5 are
    // told as rows 5..7.
    const int first = Count();
    const int last = first + static_cast<int>(tasks.size()) - 1;
    Tell([&](TaskListObserver& o) { o.BeforeInsert(first, last); });
    for (Task& t : tasks) {
        t.id = nextId_++;
        ids.push_back(t.id);
        tasks_.push_back(std::move(t));
    }
    Index(first);
    Tell([&](TaskListObserver& o) { o.AfterInsert(first, last); });
    return ids;
}

void TaskList::Remove(int row) {
    if (Valid(row))
        RemoveRows({row});
}

void TaskList::RemoveRows(const std::vector<int>& sortedRows) {
    // Only valid rows in strictly rising order are kept, so duplicates and rows out of order are
    // dropped.
    std::vector<int> rows;
    for (int r : sortedRows)
        if (Valid(r) && (rows.empty() || r > rows.back()))
            rows.push_back(r);
    if (rows.empty())
        return;
    // Rows spread over the list go in one pass, told as a reset: told one
    // run at a time, thousands of runs take seconds in a view.
    constexpr size_t kRunsTold = 8;
    size_t runs = 0;
    // A run is a stretch of adjacent rows. For rows {1,2,3,7,9} there are 3 runs, so each run is
    // told as its own removal.
    for (size_t i = 0; i < rows.size(); ++i)
        runs += i == 0 || rows[i] != rows[i - 1] + 1 ? 1 : 0;
    if (runs > kRunsTold) {
        Tell([](TaskListObserver& o) { o.BeforeReset(); });
        // The kept tasks are moved forward in one pass, and every row is re-indexed from 0.
        std::vector<bool> gone(tasks_.size());
        for (int r : rows) {
            gone[static_cast<size_t>(r)] = true;
            Unindex(At(r));
        }
        size_t kept = 0;
        for (size_t i = 0; i < tasks_.size(); ++i)
            if (!gone[i])
                tasks_[kept++] = std::move(tasks_[i]);
        tasks_.resize(kept);
        Index(0);
        Tell([](TaskListObserver& o) { o.AfterReset(); });
        return;
    }
    // Runs of adjacent rows go together, from the last run to the first.
    size_t end = rows.size();
    while (end > 0) {
        size_t begin = end - 1;
        while (begin > 0 && rows[begin - 1] == rows[begin] - 1)
            --begin;
        const int first = rows[begin];
        const int last = rows[end - 1];
        Tell([&](TaskListObserver& o) { o.BeforeRemove(first, last); });
        for (int r = first; r <= last; ++r)
            Unindex(At(r));
        tasks_.erase(tasks_.begin() + first, tasks_.begin() + last + 1);
        Index(first);
        Tell([&](TaskListObserver& o) { o.AfterRemove(first, last); });
        end = begin;
    }
}

void TaskList::Clear() {
    // An empty list tells nothing. Replace, by contrast, tells a reset even when the list is
    // empty.
    if (tasks_.empty())
        return;
    Tell([](TaskListObserver& o) { o.BeforeReset(); });
    tasks_.clear();
    rowOf_.clear();
    byPath_.clear();
    byIdentity_.clear();
    Tell([](TaskListObserver& o) { o.AfterReset(); });
}

void TaskList::Replace(std::vector<Task> tasks) {
    Tell([](TaskListObserver& o) { o.BeforeReset(); });
    tasks_ = std::move(tasks);
    rowOf_.clear();
    byPath_.clear();
    byIdentity_.clear();
    // Every task gets a fresh id, and any id it carried is discarded.
    for (Task& t : tasks_)
        t.id = nextId_++;
    Index(0);
    Tell([](TaskListObserver& o) { o.AfterReset(); });
}

void TaskList::Swap(int a, int b) {
    SwapAll({{a, b}});
}

void TaskList::SwapAll(const std::vector<std::pair<int, int>>& swaps) {
    // Only rowOf_ is updated, since the path and identity maps point to ids, not rows. Invalid
    // swaps and self-swaps are skipped; if none remain, nothing is told.
    int top = Count(), bottom = -1;
    for (const auto& [a, b] : swaps) {
        if (!Valid(a) || !Valid(b) || a == b)
            continue;
        std::swap(tasks_[static_cast<size_t>(a)], tasks_[static_cast<size_t>(b)]);
        rowOf_[At(a).id] = a;
        rowOf_[At(b).id] = b;
        top = std::min({top, a, b});
        bottom = std::max({bottom, a, b});
    }
    if (bottom >= 0)
        Tell([&](TaskListObserver& o) { o.Changed(top, bottom); });
}

void TaskList::SetStatus(int row, TaskStatus status) {
    // An unchanged value tells no observer, so the journal is not marked.
    if (Valid(row) && At(row).status != status)
        Edit(row, [status](Task& t) { t.status = status; });
}

void TaskList::SetPercent(int row, int percent) {
    if (Valid(row) && At(row).percent != percent)
        Edit(row, [percent](Task& t) { t.percent = percent; });
}

void TaskList::SetReport(int row, const std::string& reason, const std::string& log) {
    // Unlike SetStatus, this tells observers even when the texts are unchanged.
    Edit(row, [&](Task& t) {
        t.reason = reason;
        t.log = log;
    });
}

void TaskList::SetOutput(int row, const std::string& path) {
    Edit(row, [&](Task& t) { t.output = path; });
}

void TaskList::AddObserver(TaskListObserver* observer) {
    // A duplicate is ignored, so each observer is told once per change.
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void TaskList::RemoveObserver(TaskListObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}
