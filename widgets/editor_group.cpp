/*
 * Builds the folding groups of the side panels. AddEditorGroup creates a header bar, its fold
 * button and the editor below it, and adds them to the layout. ConnectEditorGroupFolding wires the
 * button, a header double click and header keys to FoldEditorGroup. The button's text is the only
 * record of whether a group is open, so it starts as "-".
 */
#include "widgets/editor_group.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/panel.h"
#include "widgets/value_list_editor.h"

void AddEditorGroup(QWidget* stack, QVBoxLayout* layout, const QString& title, int keyColumnWidth,
                    TPanel*& header, QPushButton*& button, TValueListEditor*& editor) {
    // The object names are built from the title's Latin-1 bytes; the accessible names keep the
    // QString title.
    const QByteArray name = title.toLatin1();
    // The six leading spaces leave room for the button, which sits over the start of the caption.
    header = Named(new TPanel(stack, QStringLiteral("      ") + title), ("pan" + name).constData(),
                   title);
    header->setFixedHeight(18);
    header->SetCaptionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->SetBoldCaption(true);
    // Auto-fill makes the frame paint the palette's Window colour, here set to Dark, behind the
    // black caption.
    header->setAutoFillBackground(true);
    QPalette pal = header->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Dark));
    pal.setColor(QPalette::WindowText, Qt::black);
    header->setPalette(pal);
    button = Named(new QPushButton(QStringLiteral("-"), header), ("btn" + name).constData(),
                   QStringLiteral("Fold ") + title);
    button->setGeometry(5, 3, 12, 12);
    // Both reach the keyboard: the button with Tab and Space, the header bar
    // with Tab and Space or Enter.
    button->setFocusPolicy(Qt::TabFocus);
    header->setFocusPolicy(Qt::TabFocus);
    header->setAccessibleDescription(QStringLiteral("Space or Enter folds or opens the group"));
    editor = Named(new TValueListEditor(stack), ("vle" + name).constData(), title);
    editor->SetKeyColumnWidth(keyColumnWidth);
    layout->addWidget(header);
    layout->addWidget(editor);
}

void FoldEditorGroup(QPushButton* button, TValueListEditor* editor) {
    // The button text decides the direction: "+" means folded. For example, 5 rows open to 5 *
    // kRowHeight + 5 + 1 pixels.
    if (button->text() == QStringLiteral("+")) {
        const int rows = editor->rowCount();
        editor->setFixedHeight(rows * TValueListEditor::kRowHeight + rows + 1);
        button->setText(QStringLiteral("-"));
    } else {
        editor->setFixedHeight(1);
        button->setText(QStringLiteral("+"));
    }
}

void ConnectEditorGroupFolding(TPanel* header, QPushButton* button, TValueListEditor* editor) {
    // The editor is the context object, so these connections end when the editor is destroyed.
    QObject::connect(button, &QPushButton::clicked, editor,
                     [button, editor] { FoldEditorGroup(button, editor); });
    QObject::connect(header, &TPanel::DoubleClicked, editor,
                     [button, editor] { FoldEditorGroup(button, editor); });
    QObject::connect(header, &TPanel::KeyDown, editor,
                     [button, editor](int key, Qt::KeyboardModifiers) {
                         // Other keys leave the group unchanged; TPanel still passes them on to
                         // QFrame.
                         if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)
                             FoldEditorGroup(button, editor);
                     });
}
