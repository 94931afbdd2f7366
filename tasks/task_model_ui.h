// The task list's item model: the tasks of a TaskList formatted for the list
// view. Columns: the input file under "Input File", then "Length", "Size"
// and "Status", then the forecast's "Est. Size" and "Est. Time" (from a
// ForecastBoard, when one is given). It owns nothing: the list owns the
// tasks, and every change made to the list reaches the views through this
// model.
#pragma once

#include <QAbstractTableModel>

#include <vector>

#include "engine/task_list.h"

class ForecastBoard;

class TTaskModel : public QAbstractTableModel, private TaskListObserver {
    Q_OBJECT
public:
    static constexpr int kColumns = 6;
    static constexpr int kStatusColumn = 3;
    static constexpr int kEstSizeColumn = 4;
    static constexpr int kEstTimeColumn = 5;

    explicit TTaskModel(TaskList& tasks, QObject* parent = nullptr);
    ~TTaskModel() override;

    TaskList& Tasks() const { return tasks_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The text a cell shows: the input, the length as printed, the size, the
    // status ("Converting 37%" while several convert at once; nothing while
    // the input is being probed).
    static QString CellText(const Task& task, int column);

    // The forecasts shown in the last two columns (none: they stay empty).
    void SetEstimates(const ForecastBoard* board);
    // These tasks' forecasts changed.
    void EstimatesChanged(const std::vector<uint64_t>& ids);

private:
    void BeforeInsert(int first, int last) override;
    void AfterInsert(int first, int last) override;
    void BeforeRemove(int first, int last) override;
    void AfterRemove(int first, int last) override;
    void BeforeReset() override;
    void AfterReset() override;
    void Changed(int first, int last) override;

    TaskList& tasks_;
    const ForecastBoard* estimates_ = nullptr;
};
