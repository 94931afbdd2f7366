/*
 * A QTreeView over the task model that acts as a flat list: rows are selected whole, nothing is
 * edited, sorted or expanded, and the first column is cut in the middle. The selection helpers
 * translate between plain row numbers and Qt's selection model, which stores ranges. Key, mouse,
 * resize and context-menu input is turned into the list's own signals for whoever owns it. The
 * keyboard paths of the context menu share one position helper, and tooltips show a cell's whole
 * text when it does not fit.
 */
#include "widgets/adv_list_view.h"

#include <QScrollBar>

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>

#include "tasks/task_model_ui.h"

namespace {

class MiddleElideDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base fills in every option first; only the elide mode is then replaced, so column 0
    // otherwise draws like the standard delegate.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideMiddle;
    }
};

}  // namespace

TAdvListView::TAdvListView(TTaskModel* model, QWidget* parent) : QTreeView(parent), model_(model) {
    setModel(model_);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
    setWordWrap(false);
    // A long path keeps its file name in sight: it is cut in the middle; the
    // other columns are cut at their end.
    setItemDelegateForColumn(0, new MiddleElideDelegate(this));
    setAllColumnsShowFocus(true);
    setDragEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    viewport()->setCursor(Qt::PointingHandCursor);

    QHeaderView* h = header();
    h->setSectionsClickable(false);
    h->setSectionsMovable(false);
    h->setHighlightSections(false);
    h->setSortIndicatorShown(false);
    h->setStretchLastSection(false);
    h->setMinimumSectionSize(0);
    h->setSectionResizeMode(QHeaderView::Interactive);
    // Styles the header with the initial headerColor_, so it looks the same before any caller
    // picks a colour.
    SetHeaderColor(headerColor_);

    // Starting widths in pixels, one per column in model order.
    const int widths[TTaskModel::kColumns] = {260, 90, 80, 100, 66, 66};
    for (int c = 0; c < TTaskModel::kColumns; ++c)
        SetColumnWidthAt(c, widths[c]);
    // The forecast's columns show once there are forecasts to show.
    setColumnHidden(TTaskModel::kEstSizeColumn, true);
    setColumnHidden(TTaskModel::kEstTimeColumn, true);

    // Re-emitted without arguments; listeners read the new state back through SelectedRows,
    // SelectedCount or FirstSelected.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit SelectionChanged(); });
}

int TAdvListView::RowCount() const {
    return model_->rowCount();
}

bool TAdvListView::IsRowSelected(int row) const {
    // Rows outside the model count as not selected instead of reaching the selection model.
    return row >= 0 && row < RowCount() && selectionModel()->isRowSelected(row, QModelIndex());
}

void TAdvListView::SetRowSelected(int row, bool selected) {
    if (row < 0 || row >= RowCount())
        return;
    // Column 0 together with the Rows flag selects or clears the whole row.
    selectionModel()->select(model_->index(row, 0),
                             (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                 QItemSelectionModel::Rows);
}

void TAdvListView::SetSelectedRows(const std::vector<bool>& marks) {
    QItemSelection selection;
    // Marks past the last row are ignored; rows past the last mark stay unselected.
    const int n = std::min<int>(RowCount(), static_cast<int>(marks.size()));
    for (int r = 0; r < n;) {
        if (!marks[static_cast<size_t>(r)]) {
            ++r;
            continue;
        }
        // Runs of marked rows become one range each: marks {1,1,0,1} give rows 0–1 and 3–3, two
        // ranges instead of three.
        int last = r;
        while (last + 1 < n && marks[static_cast<size_t>(last + 1)])
            ++last;
        selection.select(model_->index(r, 0), model_->index(last, TTaskModel::kColumns - 1));
        r = last + 1;
    }
    // Cleared first, then selected: Qt compares the old selection with the new
    // range by range, which with thousands of ranges on both sides freezes
    // the window; against an empty side it is quick.
    selectionModel()->clearSelection();
    selectionModel()->select(selection, QItemSelectionModel::Select);
}

void TAdvListView::RemoveSelectedRows() {
    // The removal can move the view; putting the old scroll value back keeps the user's place, and
    // the scroll bar clamps it if fewer rows remain.
    const int scrolled = verticalScrollBar()->value();
    model_->Tasks().RemoveRows(SelectedRows());
    verticalScrollBar()->setValue(scrolled);
}

std::vector<int> TAdvListView::SelectedRows() const {
    std::vector<int> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(r);
    // Ranges may overlap or come out of order, so rows are sorted and repeats dropped: ranges 2–4
    // and 3–5 give {2,3,4,5}.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int TAdvListView::SelectedCount() const {
    // Counts distinct rows, so overlapping ranges are not counted twice.
    return static_cast<int>(SelectedRows().size());
}

int TAdvListView::FirstSelected() const {
    // Stays -1 when nothing is selected; ranges are not in row order, so the smallest top is
    // searched for.
    int first = -1;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        if (first < 0 || range.top() < first)
            first = range.top();
    return first;
}

void TAdvListView::SetCurrentRow(int row) {
    if (row < 0 || row >= RowCount()) {
        // A row out of range, such as -1, leaves no selection and no current row.
        clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
        return;
    }
    // The row becomes both the current row and the only selected one.
    selectionModel()->setCurrentIndex(
        model_->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QRect TAdvListView::RowRect(int row) const {
    return visualRect(model_->index(row, 0));
}

void TAdvListView::SetHeaderColor(const QColor& color) {
    headerColor_ = color;
    // Setting the stylesheet replaces the header's previous one, so each call restyles it fully.
    header()->setStyleSheet(
        QString("QHeaderView::section { background-color: %1; border: none;"
                " border-right: 1px solid #d4d4d4; border-bottom: 1px solid #d4d4d4;"
                " padding: 2px 4px; }")
            .arg(color.name()));
}

void TAdvListView::SetColumnWidthAt(int col, int w) {
    // Unknown columns are ignored and negative widths become 0.
    if (col >= 0 && col < TTaskModel::kColumns)
        setColumnWidth(col, std::max(0, w));
}

int TAdvListView::ColumnWidthAt(int col) const {
    return col >= 0 && col < TTaskModel::kColumns ? columnWidth(col) : 0;
}

void TAdvListView::keyPressEvent(QKeyEvent* event) {
    // Every key is reported before any handling, Shift+F10 included.
    emit KeyDown(event->key());
    // Shift+F10 opens the menu as the Menu key does, at the current row.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        // Accepted and returned so the base class does not handle the key as well.
        emit ContextMenuAt(KeyboardMenuPos());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

QPoint TAdvListView::KeyboardMenuPos() const {
    const QModelIndex current = currentIndex();
    QRect r = current.isValid() ? visualRect(current) : QRect();
    // With no current row, or one scrolled out of view, the menu opens at the viewport's top-left
    // corner.
    if (!r.isValid() || !viewport()->rect().intersects(r))
        return viewport()->mapToGlobal(QPoint(0, 0));
    // Just under the current row, 8 pixels in from its left edge.
    return viewport()->mapToGlobal(QPoint(r.left() + 8, r.bottom()));
}

bool TAdvListView::viewportEvent(QEvent* event) {
    // A text cut to fit its column shows whole in a tooltip (unless the task
    // model has a tooltip of its own there).
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        // Cells with a model tooltip fall through to the base class, which shows that one.
        if (index.isValid() && !index.data(Qt::ToolTipRole).isValid()) {
            const QString text = index.data(Qt::DisplayRole).toString();
            const QRect cell = visualRect(index);
            if (!text.isEmpty() && TextIsCut(text, cell)) {
                QToolTip::showText(help->globalPos(), text, viewport(), cell);
                return true;
            }
            // The text fits: any open tooltip is hidden, and returning true keeps the base class
            // from handling the event.
            QToolTip::hideText();
            event->ignore();
            return true;
        }
    }
    return QTreeView::viewportEvent(event);
}

bool TAdvListView::TextIsCut(const QString& text, const QRect& cell) const {
    // The delegate's margins: a few pixels each side.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // With a 3-pixel margin, a 120-pixel text in a 124-pixel cell counts as cut, since 120 > 118.
    return fontMetrics().horizontalAdvance(text) > cell.width() - 2 * margin;
}

// A scroll area's resizeEvent() is about its viewport; the list's own size
// arrives here.
bool TAdvListView::event(QEvent* event) {
    if (event->type() != QEvent::Resize)
        return QTreeView::event(event);
    const auto* resize = static_cast<QResizeEvent*>(event);
    // The base handles the resize first, so the view is laid out before listeners hear of it; only
    // width changes are emitted.
    const bool handled = QTreeView::event(event);
    if (resize->size().width() != resize->oldSize().width())
        emit Resized(resize->size().width());
    return handled;
}

void TAdvListView::mouseReleaseEvent(QMouseEvent* event) {
    // The base runs first, so the selection already reflects the click when ItemClicked is
    // emitted.
    QTreeView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        emit ItemClicked();
}

void TAdvListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // As with a single click, the base acts before ItemDoubleClicked is emitted.
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit ItemDoubleClicked();
}

void TAdvListView::contextMenuEvent(QContextMenuEvent* event) {
    // The Menu key opens it at the current row, the mouse where it is.
    emit ContextMenuAt(event->reason() == QContextMenuEvent::Keyboard ? KeyboardMenuPos()
                                                                      : event->globalPos());
    // The view shows no menu itself; listeners of ContextMenuAt do.
    event->accept();
}
