// TAdvListView: the report-style task list, a view over the task model
// (TTaskModel), which formats the tasks of the window's task list: the input
// under column 0, its length, size and status under columns 1, 2 and 3.
//
// Look and behaviour: several rows may be selected (ExtendedSelection), a
// click selects the whole row, nothing is edited in place, no sorting; the
// header is flat, not clickable, its sections not movable, its colour
// settable; hand-point cursor over the rows; no root decoration, uniform row
// heights, no word wrap, horizontal scroll bar as needed. Column widths are
// exactly as set (the last section does not stretch) and the user may drag
// them in the header.
#pragma once

#include <QColor>
#include <QTreeView>
#include <string>
#include <vector>

class TTaskModel;

class TAdvListView : public QTreeView {
    Q_OBJECT
public:
    TAdvListView(TTaskModel* model, QWidget* parent = nullptr);

    TTaskModel& Model() const { return *model_; }
    int RowCount() const;

    // Removes the selected tasks at once; the list stays scrolled where it was.
    void RemoveSelectedRows();

    bool IsRowSelected(int row) const;
    void SetRowSelected(int row, bool selected);
    // Selects exactly the marked rows, in one step.
    void SetSelectedRows(const std::vector<bool>& marks);
    int SelectedCount() const;
    int FirstSelected() const;  // -1 if none
    // The selected rows in ascending order.
    std::vector<int> SelectedRows() const;
    // Makes the row current and the only selected row; a row that does not
    // exist clears the selection and the current row.
    void SetCurrentRow(int row);
    // The row's rectangle in the viewport.
    QRect RowRect(int row) const;

    // Background of the header sections (flat, no gradient).
    void SetHeaderColor(const QColor& color);
    QColor HeaderColor() const { return headerColor_; }
    // A width below 0 is taken as 0 (the column then shows nothing).
    void SetColumnWidthAt(int col, int w);
    int ColumnWidthAt(int col) const;

signals:
    void KeyDown(int key);                 // every key press (Qt key code), before default handling
    void Resized(int newWidth);            // the list's width changed
    void ItemClicked();                    // a left click anywhere on the rows' area (on release)
    void ItemDoubleClicked();              // a left double click anywhere on the rows' area
    void ContextMenuAt(QPoint globalPos);  // right click, Menu key, Shift+F10: the owner opens its popup
    void SelectionChanged();               // the set of selected rows changed

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // Where a menu opened from the keyboard appears: below the current row,
    // or at the top left of the rows.
    QPoint KeyboardMenuPos() const;
    bool TextIsCut(const QString& text, const QRect& cell) const;
    TTaskModel* model_;
    QColor headerColor_{243, 243, 243};
};
