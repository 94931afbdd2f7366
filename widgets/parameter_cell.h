// The cell colours of the name/value editors of the main window and the
// settings dialog, as drawing hooks for TValueListEditor::OnDrawCell.
//
// "Window colour" is the editor palette's QPalette::Base (the background of
// text fields and lists).
#pragma once

#include <QColor>

#include "widgets/value_list_editor.h"

// Text of a read-only free value.
inline const QColor kGreyedText{192, 192, 192};
// Background of the name cell of the current row while the editor has the focus.
inline const QColor kFocusRowBlue{49, 106, 197};

// The parameter editors: a read-only free value is written in silver (a
// pick-list row never is); the current value cell never shows the selection
// colours but keeps the window colour with silver or black text; the name cell
// of the current row is blue while the editor has the focus, otherwise black
// on the window colour. Other cells keep the colours they came with.
void DrawParameterCell(TValueListEditor& editor, int row, int col, bool isCurrent, bool hasFocus,
                       TValueListEditor::CellStyle& style);

// The per-task output editor: the current value cell is black on the window
// colour; the name cell of the current row is blue while the editor has the
// focus (text as it came), otherwise black on the window colour.
void DrawOutputCell(TValueListEditor& editor, int row, int col, bool isCurrent, bool hasFocus,
                    TValueListEditor::CellStyle& style);
