#include "widgets/parameter_cell.h"

namespace {

QColor WindowColour(const TValueListEditor& editor) {
    return editor.palette().color(QPalette::Base);
}

bool IsGreyed(const QColor& c) {
    return c.rgb() == kGreyedText.rgb();
}

}  // namespace

void DrawParameterCell(TValueListEditor& editor, int row, int col, bool isCurrent, bool hasFocus,
                       TValueListEditor::CellStyle& style) {
    // A read-only free value is greyed; a row without properties is not.
    const TItemProp* props = editor.ItemProps(row);
    if (col == 1 && props && props->ReadOnly && props->EditStyle != TEditStyle::esPickList)
        style.text = kGreyedText;
    // The colour the marked cells fall back to: silver stays silver, any other
    // colour (the selection's text colour included) becomes black.
    const QColor remembered = IsGreyed(style.text) ? kGreyedText : QColor(Qt::black);

    if (isCurrent && col == 1) {
        style.text = remembered;
        style.background = WindowColour(editor);
    }
    if (col == 0 && row == editor.CurrentRow()) {
        if (hasFocus) {
            style.background = kFocusRowBlue;
        } else {
            style.text = remembered;
            style.background = WindowColour(editor);
        }
    }
}

void DrawOutputCell(TValueListEditor& editor, int row, int col, bool isCurrent, bool hasFocus,
                    TValueListEditor::CellStyle& style) {
    if (isCurrent && col == 1) {
        style.text = Qt::black;
        style.background = WindowColour(editor);
    }
    if (col == 0 && row == editor.CurrentRow()) {
        if (hasFocus) {
            style.background = kFocusRowBlue;
        } else {
            style.text = Qt::black;
            style.background = WindowColour(editor);
        }
    }
}
