/*
 * Paints and edits the grid's cells for TValueListEditor, reaching it through grid_ for colours,
 * text rectangles, row properties and the current row. createEditor builds a combo box or a line
 * edit and reports it through EditorOpened. setEditorData loads the row's value and records the
 * shown text under kStartText. setModelData hands text to StoreEditedText only when it differs
 * from that record, so leaving an untouched cell stores nothing and triggers no Validate.
 */
#include "widgets/value_list_delegate.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

#include "widgets/value_list_editor.h"

namespace {

// The text the in-place editor started from (or last stored); leaving the
// cell with another text is a change.
constexpr const char* kStartText = "quillonStartText";

QString EditorText(const QWidget* editor) {
    if (auto* combo = qobject_cast<const QComboBox*>(editor))
        return combo->currentIndex() >= 0 ? combo->currentText() : QString();
    if (auto* line = qobject_cast<const QLineEdit*>(editor))
        return line->text();
    return {};
}

}  // namespace

TValueListDelegate::TValueListDelegate(TValueListEditor* grid)
    : QStyledItemDelegate(grid), grid_(grid) {}

void TValueListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const int row = index.row();
    const int col = index.column();
    // Colours come from the grid, as defaults passed through OnDrawCell, and not from
    // option.state, so the view's own selection highlight is never drawn.
    const TValueListEditor::CellStyle style = grid_->CellStyleAt(row, col);

    painter->save();
    painter->setClipRect(option.rect);
    painter->fillRect(option.rect, style.background);

    const QRect textRect = grid_->CellTextRect(row, col);
    const TItemProp* props = grid_->ItemProps(row);
    // CellTextRect narrows the text rectangle by the same test, so text never runs under this
    // button.
    if (col == 1 && props && props->EditStyle == TEditStyle::esPickList &&
        row == grid_->CurrentRow()) {
        const QRect button = grid_->DropDownButtonRect(row);
        QStyleOptionButton bopt;
        bopt.initFrom(grid_);
        bopt.rect = button;
        bopt.state |= QStyle::State_Raised;
        grid_->style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &bopt, painter, grid_);
        QStyleOption aopt;
        aopt.initFrom(grid_);
        aopt.rect = button.adjusted(3, 5, -3, -5);
        grid_->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &aopt, painter, grid_);
    }

    // A text too long for its cell ends in "..." (the tooltip shows it whole).
    painter->setFont(option.font);
    painter->setPen(style.text);
    const QString text = QFontMetrics(option.font)
                             .elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                         std::max(0, textRect.width()));
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
}

QWidget* TValueListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex& index) const {
    const TItemProp* props = grid_->ItemProps(index.row());
    // A null editor keeps name cells and the placeholder row (which has no props) from ever being
    // edited.
    if (!props || index.column() != 1)
        return nullptr;
    QWidget* editor = nullptr;
    if (props->EditStyle == TEditStyle::esPickList) {
        auto* combo = new QComboBox(parent);
        combo->setEditable(false);
        combo->setFrame(false);
        combo->addItems(props->PickList);
        // A choice (from the list or by arrow keys) is stored at once.
        connect(combo, &QComboBox::activated, this, [this, combo](int) {
            emit const_cast<TValueListDelegate*>(this)->commitData(combo);
        });
        editor = combo;
    } else {
        auto* line = new QLineEdit(parent);
        line->setFrame(false);
        editor = line;
    }
    grid_->EditorOpened(editor, index);
    return editor;
}

void TValueListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QString value = grid_->Value(index.row());
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        // PickIndex ignores ASCII case, so a stored "large" selects a "Large" caption; no match
        // gives index -1 and nothing selected.
        combo->setCurrentIndex(TValueListEditor::PickIndex(items, value));
        // A value that is none of the captions (a custom size) still shows.
        combo->setPlaceholderText(combo->currentIndex() < 0 ? value : QString());
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(value);
    }
    editor->setProperty(kStartText, EditorText(editor));
}

void TValueListDelegate::setModelData(QWidget* editor, QAbstractItemModel*,
                                      const QModelIndex& index) const {
    const QString text = EditorText(editor);
    if (text == editor->property(kStartText).toString())
        return;
    // A combo box with nothing chosen never stores, so the off-list value shown as placeholder
    // stays as it was.
    if (auto* combo = qobject_cast<QComboBox*>(editor); combo && combo->currentIndex() < 0)
        return;
    // The baseline moves before storing, so a second commit of the same text (activated, then the
    // editor closing) neither stores nor validates twice.
    editor->setProperty(kStartText, text);
    grid_->StoreEditedText(index.row(), text);
}

void TValueListDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const {
    editor->setGeometry(option.rect);
}
