// Naming of controls, and the folding groups of the side panels: a header
// bar with a bold caption and a "-"/"+" button, followed by its editor.
#pragma once

#include <QString>

class QPushButton;
class QVBoxLayout;
class QWidget;
class TPanel;
class TValueListEditor;

// Gives a control its program name and the name screen readers announce.
template <typename W>
W* Named(W* w, const char* objectName, const QString& accessibleName) {
    w->setObjectName(QString::fromLatin1(objectName));
    w->setAccessibleName(accessibleName);
    return w;
}

// Adds one group to `stack` (laid out by `layout`): the 18-pixel header
// "      " + title in the shadow colour with its 12 x 12 button at (5, 3),
// then the editor with its key column `keyColumnWidth` wide. The names of
// the three controls are "pan", "btn" and "vle" followed by the title.
void AddEditorGroup(QWidget* stack, QVBoxLayout* layout, const QString& title, int keyColumnWidth,
                    TPanel*& header, QPushButton*& button, TValueListEditor*& editor);

// Folds an open group (its editor becomes 1 pixel high, the button shows "+")
// or opens a folded one (18 pixels a row plus one, "-").
void FoldEditorGroup(QPushButton* button, TValueListEditor* editor);

// Makes the group fold and open by its button and by a double click on its
// header.
void ConnectEditorGroupFolding(TPanel* header, QPushButton* button, TValueListEditor* editor);
