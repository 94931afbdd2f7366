// The task list's model: the one store of tasks, a Qt item model over plain
// task records (TaskItem). The list view shows it, the run updates it and the
// per-task editor edits it, all through the TaskRows interface that
// ReadItemData and WriteItemData use. Columns: the caption under "Input
// File", sub-items 0 to 2 under "Length", "Size" and "Status"; sub-items 3
// to 9 have no column.
#pragma once

#include <QAbstractTableModel>
#include <utility>
#include <vector>

#include "tasks/task_item.h"

class TTaskModel : public QAbstractTableModel, public TaskRows {
    Q_OBJECT
public:
    static constexpr int kColumns = 4;
    static constexpr int kStatusColumn = 3;

    explicit TTaskModel(QObject* parent = nullptr);

    // QAbstractTableModel.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // TaskRows. A row or sub-item number that does not exist reads as an
    // empty text and ignores writes.
    int RowCount() const override { return static_cast<int>(items_.size()); }
    std::string Caption(int row) const override;
    void SetCaption(int row, const std::string& text) override;
    std::string SubItem(int row, int i) const override;
    void SetSubItem(int row, int i, const std::string& text) override;

    // A row with the caption and ten empty sub-items at the end; its index.
    int Append(const std::string& caption);
    void Remove(int row);
    // Removes the rows of a sorted list of indices at once.
    void RemoveRows(const std::vector<int>& sortedRows);
    void Clear();
    // Exchanges the whole contents of two rows (ids and reports travel too).
    void Swap(int a, int b);
    // Many exchanges, made in the order given, told to the views once.
    void SwapAll(const std::vector<std::pair<int, int>>& swaps);

    uint64_t IdOf(int row) const;
    int RowOf(uint64_t id) const;  // -1 when no row has it
    const TaskItem* Item(int row) const;

    void SetPercent(int row, int percent);
    void SetReport(int row, const std::string& reason, const std::string& log);

private:
    bool Valid(int row) const { return row >= 0 && row < RowCount(); }
    void RowChanged(int row);

    std::vector<TaskItem> items_;
    uint64_t nextId_ = 1;
};
