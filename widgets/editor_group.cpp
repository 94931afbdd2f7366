#include "widgets/editor_group.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/panel.h"
#include "widgets/value_list_editor.h"

EditorGroup AddEditorGroup(QWidget* stack, QVBoxLayout* layout, const char* panName,
                           const char* btnName, const char* vleName, const QString& title,
                           int keyColumnWidth) {
    EditorGroup g;
    g.header = Named(new TPanel(stack, QStringLiteral("      ") + title), panName, title);
    g.header->setFixedHeight(18);
    g.header->SetCaptionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    g.header->SetBoldCaption(true);
    g.header->setAutoFillBackground(true);
    QPalette pal = g.header->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Dark));
    pal.setColor(QPalette::WindowText, Qt::black);
    g.header->setPalette(pal);
    g.button = Named(new QPushButton(QStringLiteral("-"), g.header), btnName,
                     QStringLiteral("Fold ") + title);
    g.button->setGeometry(5, 3, 12, 12);
    g.button->setFocusPolicy(Qt::NoFocus);
    g.editor = Named(new TValueListEditor(stack), vleName, title);
    g.editor->SetKeyColumnWidth(keyColumnWidth);
    layout->addWidget(g.header);
    layout->addWidget(g.editor);
    return g;
}
