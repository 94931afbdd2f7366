#include "tasks/task_model_ui.h"

#include <algorithm>

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

TTaskModel::TTaskModel(QObject* parent) : QAbstractTableModel(parent) {}

int TTaskModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : RowCount();
}

int TTaskModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant TTaskModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !Valid(index.row()))
        return {};
    const TaskItem& t = items_[static_cast<size_t>(index.row())];
    const int col = index.column();
    if (role == Qt::DisplayRole) {
        if (col == 0)
            return Q(t.caption);
        const std::string& text = t.sub[static_cast<size_t>(col - 1)];
        if (col == kStatusColumn && t.percent >= 0 && text == kStatusConverting)
            return Q(text) + QStringLiteral(" %1%").arg(t.percent);
        return Q(text);
    }
    if (role == Qt::ToolTipRole) {
        if (col == 0)
            return Q(t.caption);
        if (col == kStatusColumn && !t.reason.empty())
            return Q(t.reason);
        return Q(t.sub[static_cast<size_t>(col - 1)]);
    }
    return {};
}

QVariant TTaskModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const kTitles[kColumns] = {"Input File", "Length", "Size", "Status"};
    return section >= 0 && section < kColumns ? QString(kTitles[section]) : QVariant();
}

Qt::ItemFlags TTaskModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

std::string TTaskModel::Caption(int row) const {
    return Valid(row) ? items_[static_cast<size_t>(row)].caption : std::string();
}

void TTaskModel::SetCaption(int row, const std::string& text) {
    if (!Valid(row))
        return;
    items_[static_cast<size_t>(row)].caption = text;
    emit dataChanged(index(row, 0), index(row, 0));
}

std::string TTaskModel::SubItem(int row, int i) const {
    if (!Valid(row) || i < 0 || i >= kSubItemCount)
        return {};
    return items_[static_cast<size_t>(row)].sub[static_cast<size_t>(i)];
}

void TTaskModel::SetSubItem(int row, int i, const std::string& text) {
    if (!Valid(row) || i < 0 || i >= kSubItemCount)
        return;
    items_[static_cast<size_t>(row)].sub[static_cast<size_t>(i)] = text;
    if (i + 1 < kColumns)
        emit dataChanged(index(row, i + 1), index(row, i + 1));
}

int TTaskModel::Append(const std::string& caption) {
    const int row = RowCount();
    beginInsertRows(QModelIndex(), row, row);
    TaskItem item;
    item.id = nextId_++;
    item.caption = caption;
    items_.push_back(std::move(item));
    endInsertRows();
    return row;
}

void TTaskModel::Remove(int row) {
    if (!Valid(row))
        return;
    beginRemoveRows(QModelIndex(), row, row);
    items_.erase(items_.begin() + row);
    endRemoveRows();
}

void TTaskModel::RemoveRows(const std::vector<int>& sortedRows) {
    // Rows spread over the list go in one pass: told to the views one run at
    // a time, thousands of runs take seconds.
    constexpr size_t kRunsTold = 8;
    size_t runs = 0;
    for (size_t i = 0; i < sortedRows.size(); ++i)
        runs += i == 0 || sortedRows[i] != sortedRows[i - 1] + 1 ? 1 : 0;
    if (runs > kRunsTold) {
        std::vector<bool> gone(items_.size());
        for (int r : sortedRows)
            if (Valid(r))
                gone[static_cast<size_t>(r)] = true;
        beginResetModel();
        size_t kept = 0;
        for (size_t i = 0; i < items_.size(); ++i)
            if (!gone[i])
                items_[kept++] = std::move(items_[i]);
        items_.resize(kept);
        endResetModel();
        return;
    }
    // Runs of adjacent rows go together, from the last run to the first.
    size_t end = sortedRows.size();
    while (end > 0) {
        size_t begin = end - 1;
        while (begin > 0 && sortedRows[begin - 1] == sortedRows[begin] - 1)
            --begin;
        const int first = sortedRows[begin];
        const int last = sortedRows[end - 1];
        if (Valid(first) && Valid(last)) {
            beginRemoveRows(QModelIndex(), first, last);
            items_.erase(items_.begin() + first, items_.begin() + last + 1);
            endRemoveRows();
        }
        end = begin;
    }
}

void TTaskModel::Clear() {
    if (items_.empty())
        return;
    beginResetModel();
    items_.clear();
    endResetModel();
}

void TTaskModel::Swap(int a, int b) {
    if (!Valid(a) || !Valid(b) || a == b)
        return;
    std::swap(items_[static_cast<size_t>(a)], items_[static_cast<size_t>(b)]);
    RowChanged(a);
    RowChanged(b);
}

void TTaskModel::SwapAll(const std::vector<std::pair<int, int>>& swaps) {
    int top = RowCount(), bottom = -1;
    for (const auto& [a, b] : swaps) {
        if (!Valid(a) || !Valid(b) || a == b)
            continue;
        std::swap(items_[static_cast<size_t>(a)], items_[static_cast<size_t>(b)]);
        top = std::min({top, a, b});
        bottom = std::max({bottom, a, b});
    }
    if (bottom >= 0)
        emit dataChanged(index(top, 0), index(bottom, kColumns - 1));
}

uint64_t TTaskModel::IdOf(int row) const {
    return Valid(row) ? items_[static_cast<size_t>(row)].id : 0;
}

int TTaskModel::RowOf(uint64_t id) const {
    for (int r = RowCount() - 1; r >= 0; --r)
        if (items_[static_cast<size_t>(r)].id == id)
            return r;
    return -1;
}

const TaskItem* TTaskModel::Item(int row) const {
    return Valid(row) ? &items_[static_cast<size_t>(row)] : nullptr;
}

void TTaskModel::SetPercent(int row, int percent) {
    if (!Valid(row) || items_[static_cast<size_t>(row)].percent == percent)
        return;
    items_[static_cast<size_t>(row)].percent = percent;
    emit dataChanged(index(row, kStatusColumn), index(row, kStatusColumn));
}

void TTaskModel::SetReport(int row, const std::string& reason, const std::string& log) {
    if (!Valid(row))
        return;
    items_[static_cast<size_t>(row)].reason = reason;
    items_[static_cast<size_t>(row)].log = log;
    emit dataChanged(index(row, kStatusColumn), index(row, kStatusColumn));
}

void TTaskModel::RowChanged(int row) {
    emit dataChanged(index(row, 0), index(row, kColumns - 1));
}
