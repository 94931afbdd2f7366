#include "widgets/adv_list_view.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <algorithm>

namespace {

constexpr int kVisibleColumns = 4;
// Sub-items 0..2 are columns 1..3; the others live in data roles of column 0.
constexpr int kFirstHiddenSubItem = kVisibleColumns - 1;
constexpr int kHiddenRole = Qt::UserRole;

QString ToQ(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

TAdvListView::TAdvListView(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(kVisibleColumns);
    setHeaderLabels({"Input File", "Length", "Size", "Status"});
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
    setWordWrap(false);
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
    SetHeaderColor(headerColor_);

    const int widths[kVisibleColumns] = {260, 90, 80, 100};
    for (int c = 0; c < kVisibleColumns; ++c)
        SetColumnWidthAt(c, widths[c]);
}

QTreeWidgetItem* TAdvListView::Row(int row) const {
    return row >= 0 && row < topLevelItemCount() ? topLevelItem(row) : nullptr;
}

int TAdvListView::RowCount() const {
    return topLevelItemCount();
}

std::string TAdvListView::Caption(int row) const {
    const QTreeWidgetItem* it = Row(row);
    return it ? it->text(0).toStdString() : std::string();
}

void TAdvListView::SetCaption(int row, const std::string& text) {
    if (QTreeWidgetItem* it = Row(row))
        it->setText(0, ToQ(text));
}

std::string TAdvListView::SubItem(int row, int i) const {
    const QTreeWidgetItem* it = Row(row);
    if (!it || i < 0 || i >= kSubItemCount)
        return {};
    if (i < kFirstHiddenSubItem)
        return it->text(i + 1).toStdString();
    return it->data(0, kHiddenRole + i).toString().toStdString();
}

void TAdvListView::SetSubItem(int row, int i, const std::string& text) {
    QTreeWidgetItem* it = Row(row);
    if (!it || i < 0 || i >= kSubItemCount)
        return;
    if (i < kFirstHiddenSubItem)
        it->setText(i + 1, ToQ(text));
    else
        it->setData(0, kHiddenRole + i, ToQ(text));
}

int TAdvListView::AppendRow(const QString& caption) {
    auto* it = new QTreeWidgetItem();
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren);
    it->setText(0, caption);
    for (int i = 0; i < kSubItemCount; ++i) {
        if (i < kFirstHiddenSubItem)
            it->setText(i + 1, QString());
        else
            it->setData(0, kHiddenRole + i, QString());
    }
    addTopLevelItem(it);
    return topLevelItemCount() - 1;
}

void TAdvListView::DeleteRow(int row) {
    if (Row(row))
        delete takeTopLevelItem(row);
}

void TAdvListView::ClearRows() {
    clear();
}

bool TAdvListView::IsRowSelected(int row) const {
    const QTreeWidgetItem* it = Row(row);
    return it && it->isSelected();
}

void TAdvListView::SetRowSelected(int row, bool selected) {
    if (QTreeWidgetItem* it = Row(row))
        it->setSelected(selected);
}

int TAdvListView::SelectedCount() const {
    int n = 0;
    for (int r = 0; r < topLevelItemCount(); ++r)
        n += topLevelItem(r)->isSelected() ? 1 : 0;
    return n;
}

int TAdvListView::FirstSelected() const {
    for (int r = 0; r < topLevelItemCount(); ++r) {
        if (topLevelItem(r)->isSelected())
            return r;
    }
    return -1;
}

void TAdvListView::SetCurrentRow(int row) {
    QTreeWidgetItem* it = Row(row);
    if (!it) {
        clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
        return;
    }
    selectionModel()->setCurrentIndex(
        indexFromItem(it), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TAdvListView::SetHeaderColor(const QColor& color) {
    headerColor_ = color;
    header()->setStyleSheet(
        QString("QHeaderView::section { background-color: %1; border: none;"
                " border-right: 1px solid #d4d4d4; border-bottom: 1px solid #d4d4d4;"
                " padding: 2px 4px; }")
            .arg(color.name()));
}

void TAdvListView::SetColumnWidthAt(int col, int w) {
    if (col >= 0 && col < columnCount())
        setColumnWidth(col, std::max(0, w));
}

int TAdvListView::ColumnWidthAt(int col) const {
    return col >= 0 && col < columnCount() ? columnWidth(col) : 0;
}

void TAdvListView::keyPressEvent(QKeyEvent* event) {
    emit KeyDown(event->key());
    QTreeWidget::keyPressEvent(event);
}

// A scroll area's resizeEvent() is about its viewport; the list's own size
// arrives here.
bool TAdvListView::event(QEvent* event) {
    if (event->type() != QEvent::Resize)
        return QTreeWidget::event(event);
    const auto* resize = static_cast<QResizeEvent*>(event);
    const bool handled = QTreeWidget::event(event);
    if (resize->size().width() != resize->oldSize().width())
        emit Resized(resize->size().width());
    return handled;
}

void TAdvListView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        emit ItemClicked();
}

void TAdvListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit ItemDoubleClicked();
}

void TAdvListView::contextMenuEvent(QContextMenuEvent* event) {
    emit ContextMenuAt(event->globalPos());
    event->accept();
}
