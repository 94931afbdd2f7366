// TValueListEditor: a two-column name/value grid. Column 0 holds the row's
// name (a fixed column: not editable, drawn like a button face); column 1 holds
// its value, edited in place. Each row carries a TItemProp: read-only, plain or
// pick-list edit style, and its own pick list.
//
// Look: no title row, no row header, no border, grid lines between all cells.
// A row is kRowHeight (17) pixels plus the 1-pixel grid line, so every row
// section is 18 pixels and a grid of n rows is n * 18 pixels high. The border
// between the two columns can be dragged with the mouse (the pointer turns
// into a split cursor within 3 pixels of it); the value column always fills
// the rest of the width.
//
// With no rows the grid still shows one empty, non-editable row; RowCount()
// is 0 then and Key/Value of that row are empty.
#pragma once

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QTableWidget>
#include <functional>
#include <memory>
#include <vector>

enum class TEditStyle { esSimple, esPickList };

struct TItemProp {
    bool ReadOnly = false;
    TEditStyle EditStyle = TEditStyle::esSimple;
    QStringList PickList;
};

class TValueListEditor : public QTableWidget {
    Q_OBJECT
public:
    explicit TValueListEditor(QWidget* parent = nullptr);
    ~TValueListEditor() override;

    // Number of real rows: 0 when empty, even though one empty grid row shows.
    int RowCount() const;
    QString Key(int row) const;
    QString Value(int row) const;
    // Sets a row's value (no row: nothing). Every call counts as a change and
    // emits StringsChange. An open in-place editor of that cell shows it.
    void SetValue(int row, const QString& v);
    // First row whose key equals `key`, ASCII letter case ignored; -1 if none.
    int FindRow(const QString& key) const;
    // Value of FindRow(key), empty if there is no such row.
    QString Values(const QString& key) const;
    // Sets the value of the row FindRow(key); appends a row (key, v) if there
    // is none.
    void SetValues(const QString& key, const QString& v);
    // Adds a row with default properties and returns its index: at the end
    // when `append`, otherwise before the current row (at the top when there
    // is no current row).
    int InsertRow(const QString& key, const QString& value, bool append = true);
    void DeleteRow(int row);
    // Removes every row (emits StringsChange once if there was any).
    void ClearRows();
    // Per-row properties (null when there is no such row). Editing looks at
    // them whenever it starts; painting at the next repaint (Refresh()).
    TItemProp* ItemProps(int row);
    const TItemProp* ItemProps(int row) const;

    // The current cell: row -1 when there is none (always -1 while empty).
    // Name cells cannot become current, so CurrentCol() is 1 or -1.
    int CurrentRow() const;
    int CurrentCol() const;
    // Makes the value cell of `row` current (no row: the current cell is
    // cleared). Opens no in-place editor.
    void SetCurrentRow(int row);

    // Where a cell's text is drawn (inside its margins, left of the drop-down
    // button of the current pick-list row), and whether the text is cut there.
    QRect CellTextRect(int row, int col) const;
    bool CellTextCut(int row, int col) const;

    // Fixed width of the key column; the value column fills the rest.
    void SetKeyColumnWidth(int w);
    int KeyColumnWidth() const { return keyWidth_; }

    static constexpr int kRowHeight = 17;  // a row takes 18 px with its grid line
    static constexpr int kRowPitch = kRowHeight + 1;
    int DefaultRowHeight() const { return kRowHeight; }

    // Leaves edit mode: the in-place editor closes, keeping what was typed
    // (Validate follows if the text changed). Called from a MouseDown handler
    // it also keeps that press from opening the editor again.
    void CloseEditor();
    // Re-counts rows and repaints the grid and its in-place editor.
    void Refresh();
    // The open in-place editor (a QLineEdit for plain rows, a QComboBox for
    // pick-list rows), or null.
    QWidget* InPlaceEditor() const {
        return editor_ && !editor_->isHidden() ? editor_.data() : nullptr;
    }

    // Cell-drawing hook, called for every cell painted with the colours the
    // default painting chose; the handler may change them and the cell is
    // filled with `background` and its text written in `text`.
    // Defaults: name cells button face (QPalette::Button / ButtonText), value
    // cells window colour (QPalette::Base / Text); the current cell
    // highlighted (QPalette::Highlight / HighlightedText).
    struct CellStyle {
        QColor text;
        QColor background;
    };
    std::function<void(TValueListEditor&, int row, int col, bool isCurrent, bool hasFocus,
                       CellStyle&)>
        OnDrawCell;

    // True when the grid or its in-place editor has the keyboard focus.
    bool HasFocusWithin() const;
    // The colours of a cell as the default painting chooses them.
    CellStyle DefaultCellStyle(int row, int col, bool isCurrent) const;
    // The colours a cell is painted with: the defaults passed through OnDrawCell.
    CellStyle CellStyleAt(int row, int col) const;

    // Position of the first pick-list caption equal to `value`, ASCII letter
    // case ignored; -1 if none.
    static int PickIndex(const QStringList& pickList, const QString& value);

    using QAbstractItemView::edit;
    QSize sizeHint() const override;
    void keyboardSearch(const QString& search) override;

signals:
    // After every change of rows or values, by the user or the program.
    void StringsChange();
    // The user left a cell whose text was changed in the in-place editor.
    void Validate(int row, const QString& key, const QString& value);
    // Mouse press anywhere on the grid, emitted before the grid handles it;
    // `pos` in the grid's coordinates.
    void MouseDown(Qt::MouseButton button, QPoint pos);
    // A left click on the grid (emitted on release).
    void Clicked();

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    friend class TValueListDelegate;

    bool IsRealRow(int row) const { return !empty_ && row >= 0 && row < rowCount(); }
    void ShowEmptyRow();
    void LeaveEmptyState();
    void SetItemsOfRow(int row, const QString& key, const QString& value);
    void UpdateColumnWidths();
    bool NearColumnBorder(int x) const;
    void EmitMouseDown(QMouseEvent* event);
    // Rectangle of the drop-down button of a pick-list value cell.
    QRect DropDownButtonRect(int row) const;
    bool OpenPickList(int row, bool showPopup);
    void StepPickList(int row);
    // Called by the delegate when the in-place editor's text is stored.
    void StoreEditedText(int row, const QString& text);
    void EditorOpened(QWidget* editor, const QModelIndex& index) {
        editor_ = editor;
        editorIndex_ = index;
    }

    std::vector<std::unique_ptr<TItemProp>> props_;
    bool empty_ = true;
    int keyWidth_ = 95;
    int programChange_ = 0;  // > 0 while the program changes rows
    bool inMouseDown_ = false;
    bool refuseEditThisPress_ = false;
    bool draggingBorder_ = false;
    bool pressedOnGrid_ = false;
    bool inDoubleClick_ = false;
    bool explicitEdit_ = false;  // the next edit() was asked for by the grid itself
    int pendingValidateRow_ = -1;
    QPointer<QWidget> editor_;
    QPersistentModelIndex editorIndex_;
};
