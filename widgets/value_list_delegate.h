// Painting and in-place editors of TValueListEditor's cells: every cell is
// filled with the colours the grid's drawing hook decides (no automatic
// selection highlight), its text written 2 pixels from the left edge; a
// pick-list value cell of the current row gets a drop-down button. Plain rows
// edit in a frameless line edit, pick-list rows in a non-editable combo box
// listing the row's own pick list.
#pragma once

#include <QStyledItemDelegate>

class TValueListEditor;

class TValueListDelegate : public QStyledItemDelegate {
public:
    explicit TValueListDelegate(TValueListEditor* grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    TValueListEditor* grid_;
};
