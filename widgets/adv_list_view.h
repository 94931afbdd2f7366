// TAdvListView: the report-style task list. Each row is a caption and exactly
// ten sub-item texts; the caption shows under column 0 and sub-items 0, 1 and
// 2 under columns 1, 2 and 3. Sub-items 3 to 9 have no column: they are kept
// in item data roles of column 0 (Qt::UserRole + index).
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
#include <QTreeWidget>
#include <string>

#include "engine/task_record.h"

class TAdvListView : public QTreeWidget, public TaskRows {
    Q_OBJECT
public:
    explicit TAdvListView(QWidget* parent = nullptr);

    // TaskRows. A row or sub-item number that does not exist reads as an
    // empty text and ignores writes.
    int RowCount() const override;
    std::string Caption(int row) const override;
    void SetCaption(int row, const std::string& text) override;
    std::string SubItem(int row, int i) const override;
    void SetSubItem(int row, int i, const std::string& text) override;

    // Adds a row with the caption and ten empty sub-items; returns its index.
    int AppendRow(const QString& caption);
    void DeleteRow(int row);
    void ClearRows();

    bool IsRowSelected(int row) const;
    void SetRowSelected(int row, bool selected);
    int SelectedCount() const;
    int FirstSelected() const;  // -1 if none
    // Makes the row current and the only selected row; a row that does not
    // exist clears the selection and the current row.
    void SetCurrentRow(int row);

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
    void ContextMenuAt(QPoint globalPos);  // right click: the owner opens its popup

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QTreeWidgetItem* Row(int row) const;

    QColor headerColor_{243, 243, 243};
};
