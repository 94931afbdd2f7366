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

struct EditorGroup {
    TPanel* header = nullptr;
    QPushButton* button = nullptr;
    TValueListEditor* editor = nullptr;
};

// Adds one group to `stack` (laid out by `layout`): the 18-pixel header
// "      " + title in the shadow colour with its 12 x 12 button at (5, 3),
// then the editor with its key column `keyColumnWidth` wide.
EditorGroup AddEditorGroup(QWidget* stack, QVBoxLayout* layout, const char* panName,
                           const char* btnName, const char* vleName, const QString& title,
                           int keyColumnWidth);
