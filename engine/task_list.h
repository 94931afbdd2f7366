// The task list: the one store of tasks, in the order of the batch. It owns
// the tasks; the window's item model, the run and quillon-cli read and change
// them here, and whoever shows or keeps them listens for the changes.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/task.h"

// Told of every change (an observer overrides what it needs). Insertions, removals and resets come
// in pairs, the first before the list changes and the second after, as item views need.
class TaskListObserver {
public:
    virtual ~TaskListObserver() = default;
    virtual void BeforeInsert(int first, int last) {}
    virtual void AfterInsert(int first, int last) {}
    virtual void BeforeRemove(int first, int last) {}
    virtual void AfterRemove(int first, int last) {}
    virtual void BeforeReset() {}
    virtual void AfterReset() {}
    // The contents of rows first..last changed (a move changes two rows).
    virtual void Changed(int first, int last) {}
};

class TaskList {
public:
    TaskList() = default;
    TaskList(const TaskList&) = delete;
    TaskList& operator=(const TaskList&) = delete;

    int Count() const { return static_cast<int>(tasks_.size()); }
    bool Empty() const { return tasks_.empty(); }
    bool Valid(int row) const { return row >= 0 && row < Count(); }
    const Task& At(int row) const { return tasks_[static_cast<size_t>(row)]; }
    const std::vector<Task>& All() const { return tasks_; }

    // The row of a task, -1 when none has that id.
    int RowOf(uint64_t id) const;
    const Task* Find(uint64_t id) const;
    // The row of the task whose input is that file (its identity when it was
    // added, else its path as written); -1 when none.
    int RowOfInput(const std::string& path, const FileIdentity* identity) const;

    // Appends a task and gives it its id (any id it had is replaced); the id.
    uint64_t Add(Task task);
    // Many at once, told once; their ids in order.
    std::vector<uint64_t> AddAll(std::vector<Task> tasks);
    void Remove(int row);
    // Removes the rows of a sorted list of rows at once.
    void RemoveRows(const std::vector<int>& sortedRows);
    void Clear();
    // Exchanges two rows' tasks (everything of them travels).
    void Swap(int a, int b);
    // Many exchanges, made in the order given, told once.
    void SwapAll(const std::vector<std::pair<int, int>>& swaps);
    // Replaces the whole list (a list read back from a file, say), told once.
    void Replace(std::vector<Task> tasks);

    // Changes a task and tells it. `change` gets the task to edit; its id
    // stays as it was.
    template <typename F>
    void Edit(int row, F&& change) {
        if (!Valid(row))
            return;
        Task& t = tasks_[static_cast<size_t>(row)];
        const uint64_t id = t.id;
        Unindex(t);
        change(t);
        t.id = id;
        Index(row, row + 1);
        Tell([row](TaskListObserver& o) { o.Changed(row, row); });
    }
    void SetStatus(int row, TaskStatus status);
    void SetPercent(int row, int percent);
    void SetReport(int row, const std::string& reason, const std::string& log);
    void SetOutput(int row, const std::string& path);

    void AddObserver(TaskListObserver* observer);
    void RemoveObserver(TaskListObserver* observer);

private:
    template <typename F>
    void Tell(F&& f) {
        for (TaskListObserver* o : observers_)
            f(*o);
    }
    void Index(int from, int to = -1);  // the lookups of rows from..to-1 (to the end: -1)
    void Unindex(const Task& t);

    std::vector<Task> tasks_;
    std::unordered_map<uint64_t, int> rowOf_;
    std::unordered_map<FileIdentity, uint64_t, FileIdentityHash> byIdentity_;
    std::unordered_map<std::string, uint64_t> byPath_;
    std::vector<TaskListObserver*> observers_;
    uint64_t nextId_ = 1;
};
