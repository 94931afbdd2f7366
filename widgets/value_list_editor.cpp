/*
 * Implements the name/value grid on a QTableWidget. Real rows are table items plus a parallel
 * props_ vector indexed by row, which InsertRow, DeleteRow and ClearRows keep in step. With no
 * rows, empty_ is set and one disabled placeholder row shows, and IsRealRow filters every
 * row-based accessor. Changes made by the program raise programChange_, so edit() refuses editors
 * meanwhile. The delegate stores typed text through StoreEditedText, which marks
 * pendingValidateRow_, and closeEditor emits Validate for that row once the editor is gone. Mouse
 * handlers add border dragging, row selection by name, the pick-list button and stepping, and the
 * MouseDown and Clicked signals.
 */
#include "widgets/value_list_editor.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <algorithm>

#include "engine/text_util.h"
#include "widgets/value_list_delegate.h"

namespace {

constexpr Qt::ItemFlags kValueFlags =
    Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
// Name cells (and the cells of the empty row) are disabled items: they never
// become the current cell and the cursor keys pass over them.
constexpr Qt::ItemFlags kFixedFlags = Qt::ItemNeverHasChildren;
// Within this many pixels of the column border the mouse drags the border.
constexpr int kBorderGrip = 3;

QTableWidgetItem* NewItem(const QString& text, Qt::ItemFlags flags) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(flags);
    return item;
}

}  // namespace

TValueListEditor::TValueListEditor(QWidget* parent) : QTableWidget(parent) {
    setColumnCount(2);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(kRowPitch);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The sections are fixed and nothing stretches: UpdateColumnWidths sets both widths itself,
    // the key column from keyWidth_ and the value column to the rest of the viewport.
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setFrameShape(QFrame::NoFrame);
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // With CurrentChanged, moving onto a value cell opens its editor; edit() then filters these
    // triggers by row (pick list, read-only, focus).
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setDragEnabled(false);
    setAcceptDrops(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setItemDelegate(new TValueListDelegate(this));
    viewport()->setMouseTracking(true);
    ShowEmptyRow();
    UpdateColumnWidths();

    // The name cell of the current row shows whether the grid has the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* from, QWidget* to) {
        // mine() covers the grid and every child, including the in-place editor, so focus moving
        // into, out of or within the grid repaints the viewport for HasFocusWithin.
        auto mine = [this](QWidget* w) { return w && (w == this || isAncestorOf(w)); };
        if (mine(from) || mine(to))
            viewport()->update();
    });
}

TValueListEditor::~TValueListEditor() = default;

// ---- rows ------------------------------------------------------------------

void TValueListEditor::ShowEmptyRow() {
    // The placeholder's items are disabled, so it can never become current or be edited; empty_
    // makes RowCount, CurrentRow and IsRealRow treat it as absent.
    empty_ = true;
    setRowCount(1);
    setItem(0, 0, NewItem(QString(), kFixedFlags));
    setItem(0, 1, NewItem(QString(), kFixedFlags));
}

void TValueListEditor::LeaveEmptyState() {
    if (!empty_)
        return;
    // The placeholder is removed before any insert, so the first real row lands at index 0 and
    // props_ stays as long as the table.
    setRowCount(0);
    empty_ = false;
}

void TValueListEditor::SetItemsOfRow(int row, const QString& key, const QString& value) {
    setItem(row, 0, NewItem(key, kFixedFlags));
    setItem(row, 1, NewItem(value, kValueFlags));
}

int TValueListEditor::RowCount() const {
    return empty_ ? 0 : rowCount();
}

QString TValueListEditor::Key(int row) const {
    const QTableWidgetItem* it = IsRealRow(row) ? item(row, 0) : nullptr;
    return it ? it->text() : QString();
}

QString TValueListEditor::Value(int row) const {
    const QTableWidgetItem* it = IsRealRow(row) ? item(row, 1) : nullptr;
    return it ? it->text() : QString();
}

void TValueListEditor::SetValue(int row, const QString& v) {
    if (!IsRealRow(row))
        return;
    ++programChange_;
    item(row, 1)->setText(v);
    // The view skips its own repaint of a changed cell while a layout of the
    // grid is pending, and the new value would not show until the pointer
    // passed over it: ask for the repaint here.
    viewport()->update(visualRect(model()->index(row, 1)));
    // An open in-place editor of that cell shows the new value.
    if (QWidget* editor = InPlaceEditor(); editor && editorIndex_.row() == row)
        itemDelegate()->setEditorData(editor, editorIndex_);
    --programChange_;
    emit StringsChange();
}

int TValueListEditor::FindRow(const QString& key) const {
    // A linear scan returns the first match, so with duplicate keys the later rows are never found
    // by key.
    const std::string wanted = key.toStdString();
    for (int r = 0; r < RowCount(); ++r) {
        if (EqualsNoCase(Key(r).toStdString(), wanted))
            return r;
    }
    return -1;
}

QString TValueListEditor::Values(const QString& key) const {
    return Value(FindRow(key));
}

void TValueListEditor::SetValues(const QString& key, const QString& v) {
    const int row = FindRow(key);
    if (row >= 0)
        SetValue(row, v);
    else
        InsertRow(key, v, true);
}

int TValueListEditor::InsertRow(const QString& key, const QString& value, bool append) {
    // programChange_ stays raised until the row and its props both exist, so any edit() reached
    // while the table changes is refused.
    ++programChange_;
    const int current = CurrentRow();
    LeaveEmptyState();
    // append gives rowCount(), the end. With current row 3 and no append it gives 3, so the new
    // row goes above the current one. With no current row it gives 0. current is read while empty_
    // may still hold, and CurrentRow is -1 then, so an empty grid always gets row 0.
    const int at = append || current < 0 ? (append ? rowCount() : 0) : current;
    insertRow(at);
    SetItemsOfRow(at, key, value);
    props_.insert(props_.begin() + at, std::make_unique<TItemProp>());
    // A row waiting for Validate moves down with the rows after the insertion point, so the signal
    // still names the right row.
    if (pendingValidateRow_ >= at)
        ++pendingValidateRow_;
    --programChange_;
    emit StringsChange();
    return at;
}

void TValueListEditor::DeleteRow(int row) {
    if (!IsRealRow(row))
        return;
    ++programChange_;
    removeRow(row);
    props_.erase(props_.begin() + row);
    // Deleting the pending row drops its Validate; a pending row below it shifts up by one.
    if (pendingValidateRow_ == row)
        pendingValidateRow_ = -1;
    else if (pendingValidateRow_ > row)
        --pendingValidateRow_;
    if (rowCount() == 0)
        ShowEmptyRow();
    --programChange_;
    emit StringsChange();
}

void TValueListEditor::ClearRows() {
    if (empty_)
        return;
    ++programChange_;
    setRowCount(0);
    props_.clear();
    pendingValidateRow_ = -1;
    ShowEmptyRow();
    --programChange_;
    emit StringsChange();
}

TItemProp* TValueListEditor::ItemProps(int row) {
    return IsRealRow(row) ? props_[static_cast<size_t>(row)].get() : nullptr;
}

const TItemProp* TValueListEditor::ItemProps(int row) const {
    return IsRealRow(row) ? props_[static_cast<size_t>(row)].get() : nullptr;
}

int TValueListEditor::PickIndex(const QStringList& pickList, const QString& value) {
    const std::string wanted = value.toStdString();
    for (int i = 0; i < pickList.size(); ++i) {
        if (EqualsNoCase(pickList[i].toStdString(), wanted))
            return i;
    }
    return -1;
}

// ---- current cell, columns, size --------------------------------------------

int TValueListEditor::CurrentRow() const {
    const QModelIndex idx = currentIndex();
    return !empty_ && idx.isValid() ? idx.row() : -1;
}

int TValueListEditor::CurrentCol() const {
    const QModelIndex idx = currentIndex();
    return !empty_ && idx.isValid() ? idx.column() : -1;
}

void TValueListEditor::SetCurrentRow(int row) {
    ++programChange_;
    if (IsRealRow(row))
        setCurrentIndex(model()->index(row, 1));
    else
        setCurrentIndex(QModelIndex());
    --programChange_;
}

void TValueListEditor::SetKeyColumnWidth(int w) {
    keyWidth_ = std::max(0, w);
    UpdateColumnWidths();
}

void TValueListEditor::UpdateColumnWidths() {
    setColumnWidth(0, keyWidth_);
    setColumnWidth(1, std::max(0, viewport()->width() - keyWidth_));
}

QSize TValueListEditor::sizeHint() const {
    // The width is the key column plus 160 px for values. The height is every grid row at 18 px: 5
    // rows give 90 px, and the placeholder counts as one row.
    return QSize(keyWidth_ + 160, rowCount() * kRowPitch);
}

void TValueListEditor::resizeEvent(QResizeEvent* event) {
    QTableWidget::resizeEvent(event);
    UpdateColumnWidths();
}

bool TValueListEditor::viewportEvent(QEvent* event) {
    // A name or value cut to fit its cell shows whole in a tooltip.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        // The event is consumed in both branches, so the view shows no tooltip of its own; passing
        // the cell rect makes Qt hide the tip when the pointer leaves the cell.
        if (index.isValid() && CellTextCut(index.row(), index.column()))
            QToolTip::showText(help->globalPos(), index.data(Qt::DisplayRole).toString(),
                               viewport(), visualRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    const bool result = QTableWidget::viewportEvent(event);
    // The viewport narrows when the vertical scroll bar comes and goes.
    if (event->type() == QEvent::Resize)
        UpdateColumnWidths();
    return result;
}

bool TValueListEditor::NearColumnBorder(int x) const {
    // columnViewportPosition(1) is the border's x; with a key width of 95 and kBorderGrip of 3,
    // the grip spans x 92 to 98.
    return std::abs(x - columnViewportPosition(1)) <= kBorderGrip;
}

QRect TValueListEditor::DropDownButtonRect(int row) const {
    const QRect cell = visualRect(model()->index(row, 1));
    // The button is 16 px wide, or the whole cell if narrower, flush with the cell's right edge; a
    // cell from x 100 to 299 gives a button from 284 to 299.
    const int w = std::min(cell.width(), 16);
    return QRect(cell.right() - w + 1, cell.top(), w, cell.height());
}

QRect TValueListEditor::CellTextRect(int row, int col) const {
    // There is a 2 px margin on each side; for the current pick-list row, the text's right edge
    // stops 2 px before the button.
    QRect r = visualRect(model()->index(row, col)).adjusted(2, 0, -2, 0);
    const TItemProp* props = ItemProps(row);
    if (col == 1 && props && props->EditStyle == TEditStyle::esPickList && row == CurrentRow())
        r.setRight(DropDownButtonRect(row).left() - 2);
    return r;
}

bool TValueListEditor::CellTextCut(int row, int col) const {
    if (row < 0 || row >= rowCount() || col < 0 || col > 1)
        return false;
    const QString text = model()->index(row, col).data(Qt::DisplayRole).toString();
    // Measured with the grid's font against the same rectangle the delegate draws into, so the
    // tooltip follows the cut text.
    return !text.isEmpty() && fontMetrics().horizontalAdvance(text) > CellTextRect(row, col).width();
}

// ---- painting -----------------------------------------------------------------

bool TValueListEditor::HasFocusWithin() const {
    QWidget* f = QApplication::focusWidget();
    return f && (f == this || isAncestorOf(f));
}

TValueListEditor::CellStyle TValueListEditor::DefaultCellStyle(int row, int col,
                                                               bool isCurrent) const {
    const QPalette& pal = palette();
    if (isCurrent)
        return {pal.color(QPalette::HighlightedText), pal.color(QPalette::Highlight)};
    if (col == 0)
        return {pal.color(QPalette::ButtonText), pal.color(QPalette::Button)};
    return {pal.color(QPalette::Text), pal.color(QPalette::Base)};
}

TValueListEditor::CellStyle TValueListEditor::CellStyleAt(int row, int col) const {
    const QModelIndex cur = currentIndex();
    const bool isCurrent = !empty_ && cur.isValid() && cur.row() == row && cur.column() == col;
    CellStyle style = DefaultCellStyle(row, col, isCurrent);
    // const_cast hands the hook a mutable grid from a const method; hasFocus lets a handler tell a
    // focused current cell from an unfocused one.
    if (OnDrawCell)
        OnDrawCell(const_cast<TValueListEditor&>(*this), row, col, isCurrent, HasFocusWithin(),
                   style);
    return style;
}

void TValueListEditor::Refresh() {
    viewport()->update();
    if (QWidget* editor = InPlaceEditor())
        editor->update();
}

// ---- editing ------------------------------------------------------------------

bool TValueListEditor::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Only value cells of real rows are editable, whether the call comes from the view's own
    // triggers or from the grid.
    if (!index.isValid() || index.column() != 1 || !IsRealRow(index.row()))
        return false;
    // refuseEditThisPress_ is set when a MouseDown handler called CloseEditor, so the same press
    // cannot reopen the editor. programChange_ blocks editors opened as a side effect of program
    // changes to rows or the current cell.
    if (refuseEditThisPress_ || programChange_ > 0)
        return false;
    const TItemProp* props = ItemProps(index.row());
    // For pick lists, explicitEdit_ or the EditKeyPressed trigger are the only ways through;
    // ReadOnly is not consulted for them.
    if (props->EditStyle == TEditStyle::esPickList) {
        // The list opens by its button, F2 or Alt+Down; typing is refused and
        // a double click steps through the captions instead.
        if (!explicitEdit_ && trigger != EditKeyPressed)
            return false;
    } else if (props->ReadOnly) {
        return false;
    } else if (trigger == CurrentChanged && !HasFocusWithin()) {
        return false;  // a current cell set while the grid is elsewhere
    }
    return QTableWidget::edit(index, trigger, event);
}

void TValueListEditor::StoreEditedText(int row, const QString& text) {
    if (!IsRealRow(row))
        return;
    item(row, 1)->setText(text);
    pendingValidateRow_ = row;
    emit StringsChange();
}

void TValueListEditor::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (editor == editor_)
        editor_ = nullptr;
    QTableWidget::closeEditor(editor, hint);
    // pendingValidateRow_ is reset before emitting, so a close reached from a Validate handler
    // does not emit again for the same row.
    if (pendingValidateRow_ >= 0) {
        const int row = pendingValidateRow_;
        pendingValidateRow_ = -1;
        if (IsRealRow(row))
            emit Validate(row, Key(row), Value(row));
    }
}

void TValueListEditor::CloseEditor() {
    // inMouseDown_ is true only while MouseDown is being emitted, so only a call from such a
    // handler marks the press as refused.
    if (inMouseDown_)
        refuseEditThisPress_ = true;
    if (QWidget* editor = InPlaceEditor()) {
        // commitData runs the delegate's setModelData first, so typed text reaches StoreEditedText
        // and Validate follows in closeEditor.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

bool TValueListEditor::OpenPickList(int row, bool showPopup) {
    const TItemProp* props = ItemProps(row);
    if (!props || props->EditStyle != TEditStyle::esPickList)
        return false;
    const QModelIndex idx = model()->index(row, 1);
    if (currentIndex() != idx)
        setCurrentIndex(idx);
    explicitEdit_ = true;
    const bool opened = QAbstractItemView::edit(idx, AllEditTriggers, nullptr);
    explicitEdit_ = false;
    if (opened && showPopup) {
        if (auto* combo = qobject_cast<QComboBox*>(InPlaceEditor()))
            combo->showPopup();
    }
    return opened;
}

void TValueListEditor::StepPickList(int row) {
    const TItemProp* props = ItemProps(row);
    if (!props || props->PickList.isEmpty())
        return;
    const int at = PickIndex(props->PickList, Value(row));
    // Steps to the next caption, wrapping around; a value matching none starts at the first. With
    // Small, Medium, Large: Medium gives Large, Large gives Small, and an unknown value gives
    // Small. SetValue emits StringsChange but not Validate.
    SetValue(row, props->PickList[at < 0 ? 0 : (at + 1) % props->PickList.size()]);
}

void TValueListEditor::keyboardSearch(const QString&) {
    // Typing never moves the current cell.
}

void TValueListEditor::keyPressEvent(QKeyEvent* event) {
    const int row = CurrentRow();
    const TItemProp* props = ItemProps(row);
    if (props && props->EditStyle == TEditStyle::esPickList && event->key() == Qt::Key_Down &&
        (event->modifiers() & Qt::AltModifier)) {
        // Alt+Down on a pick-list row is handled before the base class, which would otherwise move
        // the current cell down a row.
        OpenPickList(row, true);
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

// ---- mouse --------------------------------------------------------------------

void TValueListEditor::EmitMouseDown(QMouseEvent* event) {
    refuseEditThisPress_ = false;
    pressedOnGrid_ = true;
    inMouseDown_ = true;
    emit MouseDown(event->button(), event->position().toPoint());
    inMouseDown_ = false;
}

void TValueListEditor::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // The base double-click handler can call mousePressEvent; inDoubleClick_ keeps that press from
    // emitting MouseDown a second time.
    if (!inDoubleClick_)
        EmitMouseDown(event);

    // The border grip is tested before any cell handling, so a press there starts a drag instead
    // of selecting a cell, and the base class never sees it.
    if (event->button() == Qt::LeftButton && NearColumnBorder(pos.x())) {
        draggingBorder_ = true;
        event->accept();
        return;
    }
    const QModelIndex idx = indexAt(pos);
    const int row = idx.isValid() ? idx.row() : -1;
    if (IsRealRow(row) && idx.column() == 0) {
        // A press on a name selects the row: its value cell becomes current.
        if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
            setCurrentIndex(model()->index(row, 1));
        event->accept();
        return;
    }
    const TItemProp* props = ItemProps(row);
    // onButton and wasCurrent are taken before the base press handler, which may change the
    // current cell.
    const bool onButton = event->button() == Qt::LeftButton && idx.column() == 1 && props &&
                          props->EditStyle == TEditStyle::esPickList && row == CurrentRow() &&
                          DropDownButtonRect(row).contains(pos);
    const bool wasCurrent = idx.isValid() && idx == currentIndex();
    QTableWidget::mousePressEvent(event);
    if (refuseEditThisPress_)
        return;
    if (onButton) {
        OpenPickList(row, true);
    } else if (wasCurrent && event->button() == Qt::LeftButton && !InPlaceEditor()) {
        // A press on the current cell opens its editor at once.
        edit(idx, AllEditTriggers, nullptr);
    }
}

void TValueListEditor::mouseMoveEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x();
    if (draggingBorder_) {
        // The key width is clamped to 0 through the viewport width minus 1, so the value column
        // keeps at least 1 px.
        SetKeyColumnWidth(std::clamp(x, 0, std::max(0, viewport()->width() - 1)));
        event->accept();
        return;
    }
    if (NearColumnBorder(x))
        viewport()->setCursor(Qt::SplitHCursor);
    else
        viewport()->unsetCursor();
    QTableWidget::mouseMoveEvent(event);
}

void TValueListEditor::mouseReleaseEvent(QMouseEvent* event) {
    if (draggingBorder_) {
        draggingBorder_ = false;
        pressedOnGrid_ = false;
        refuseEditThisPress_ = false;
        event->accept();
        return;
    }
    QTableWidget::mouseReleaseEvent(event);
    // A click needs the press to have started on the grid; a release that arrives without such a
    // press emits nothing.
    const bool click = pressedOnGrid_ && event->button() == Qt::LeftButton;
    pressedOnGrid_ = false;
    refuseEditThisPress_ = false;
    if (click)
        emit Clicked();
}

void TValueListEditor::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click is a press too.
    EmitMouseDown(event);
    if (refuseEditThisPress_) {
        event->accept();
        return;
    }
    const QPoint pos = event->position().toPoint();
    const QModelIndex idx = indexAt(pos);
    const int row = idx.isValid() ? idx.row() : -1;
    const TItemProp* props = ItemProps(row);
    // A left double click on any pick-list value cell steps its value and is consumed, so no
    // editor opens.
    if (event->button() == Qt::LeftButton && idx.column() == 1 && props &&
        props->EditStyle == TEditStyle::esPickList) {
        StepPickList(row);
        event->accept();
        return;
    }
    if (IsRealRow(row) && idx.column() == 0) {
        event->accept();
        return;
    }
    inDoubleClick_ = true;
    QTableWidget::mouseDoubleClickEvent(event);
    inDoubleClick_ = false;
}
