/*
 * Adapts a TaskList to Qt's table model. The model registers as the list's observer for its whole
 * life and turns each Before/After notice into Qt's begin/end calls, so views see rows appear,
 * vanish and change in step with the list. Cell texts come from CellText. The two forecast columns
 * read a ForecastBoard set through SetEstimates and are refreshed row by row through
 * EstimatesChanged.
 */
#include "tasks/task_model_ui.h"

#include "engine/forecast_board.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

TTaskModel::TTaskModel(TaskList& tasks, QObject* parent)
    : QAbstractTableModel(parent), tasks_(tasks) {
    // The destructor removes this observer again, so the list never calls a model that is gone.
    tasks_.AddObserver(this);
}

TTaskModel::~TTaskModel() {
    tasks_.RemoveObserver(this);
}

// The table is flat: any valid parent, that is a cell, has no rows and no columns under it.
int TTaskModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : tasks_.Count();
}

int TTaskModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QString TTaskModel::CellText(const Task& t, int column) {
    switch (column) {
        case 0:
            return Q(t.input);
        case 1:
            return Q(t.probe.lengthText);
        case 2:
            return Q(SizeText(t.probe));
        case kStatusColumn:
            if (t.pending)
                return {};
            // A percent of -1 means none is known, and the status text then stands alone.
            if (t.status == TaskStatus::Converting && t.percent >= 0)
                return QStringLiteral("%1 %2%").arg(StatusText(t.status)).arg(t.percent);
            return QString::fromLatin1(StatusText(t.status));
        default:
            return {};
    }
}

QVariant TTaskModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !tasks_.Valid(index.row()))
        return {};
    const Task& t = tasks_.At(index.row());
    // The two forecast columns answer only the display, tooltip and alignment roles; with no board
    // set they are empty in every role.
    if (index.column() >= kEstSizeColumn) {
        if (!estimates_ || (role != Qt::DisplayRole && role != Qt::ToolTipRole &&
                            role != Qt::TextAlignmentRole))
            return {};
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        // Forecasts are looked up by the task's id, not its row, so a reordered list keeps each
        // task's own forecast.
        const TaskEstimate& e = estimates_->Of(t.id);
        if (role == Qt::ToolTipRole)
            return Q(e.basis);
        return Q(index.column() == kEstSizeColumn ? EstimateSizeText(e) : EstimateTimeText(e));
    }
    if (role == Qt::DisplayRole)
        return CellText(t, index.column());
    if (role == Qt::ToolTipRole) {
        // The Status tells why a task failed and what its output leaves out.
        if (index.column() == kStatusColumn && (!t.reason.empty() || !t.notes.empty())) {
            // Trailing newlines of the notes are dropped, and a reason and the notes are joined by
            // a single newline.
            std::string tip = t.reason;
            std::string notes = t.notes;
            while (!notes.empty() && notes.back() == '\n')
                notes.pop_back();
            if (!notes.empty())
                tip += (tip.empty() ? "" : "\n") + notes;
            return Q(tip);
        }
        // Any other cell's tooltip repeats its text, so a text cut off in the view can still be
        // read whole.
        return CellText(t, index.column());
    }
    return {};
}

QVariant TTaskModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const kTitles[kColumns] = {"Input File", "Length", "Size",
                                                     "Status",     "Est. Size", "Est. Time"};
    return section >= 0 && section < kColumns ? QString(kTitles[section]) : QVariant();
}

Qt::ItemFlags TTaskModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void TTaskModel::BeforeInsert(int first, int last) {
    // The list calls each Before before its rows change and the matching After once they have. A
    // view therefore never reads a row count that disagrees with the list.
    beginInsertRows(QModelIndex(), first, last);
}

void TTaskModel::AfterInsert(int, int) {
    endInsertRows();
}

void TTaskModel::BeforeRemove(int first, int last) {
    beginRemoveRows(QModelIndex(), first, last);
}

void TTaskModel::AfterRemove(int, int) {
    endRemoveRows();
}

void TTaskModel::BeforeReset() {
    beginResetModel();
}

void TTaskModel::AfterReset() {
    endResetModel();
}

void TTaskModel::Changed(int first, int last) {
    // One row changed: told cell by cell, so that a view repaints only the
    // cells it shows (a range makes it repaint everything, row in sight or
    // not; a long list changes a row at a time hundreds of times a second).
    if (first == last) {
        for (int c = 0; c < kColumns; ++c)
            emit dataChanged(index(first, c), index(first, c));
        return;
    }
    emit dataChanged(index(first, 0), index(last, kColumns - 1));
}

void TTaskModel::SetEstimates(const ForecastBoard* board) {
    estimates_ = board;
    // With no rows there is no range to announce: the last row would be -1.
    if (tasks_.Count() > 0)
        emit dataChanged(index(0, kEstSizeColumn), index(tasks_.Count() - 1, kEstTimeColumn));
}

void TTaskModel::EstimatesChanged(const std::vector<uint64_t>& ids) {
    for (uint64_t id : ids) {
        const int row = tasks_.RowOf(id);
        // A negative RowOf marks an id no longer in the list, and that id is skipped.
        if (row >= 0)
            emit dataChanged(index(row, kEstSizeColumn), index(row, kEstTimeColumn));
    }
}
