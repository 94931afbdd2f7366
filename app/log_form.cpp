/*
 * Builds a non-modal log window and fills it through ShowTask: a wrapping, selectable reason line
 * above a read-only, fixed-width text area. Each ShowTask call replaces the title, the reason and
 * the text, scrolls to the end and brings the window forward. Close only hides the window, so one
 * window is reused for every task.
 */
#include "app/log_form.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "widgets/editor_group.h"

TLogForm::TLogForm(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("LogForm"));
    setModal(false);
    resize(640, 360);
    auto* v = new QVBoxLayout(this);
    labReason = Named(new QLabel(this), "labReason", QStringLiteral("Reason"));
    labReason->setWordWrap(true);
    labReason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(labReason);
    memLog = Named(new QPlainTextEdit(this), "memLog", QStringLiteral("Transcoder text"));
    memLog->setReadOnly(true);
    // NoWrap keeps each transcoder line on one row, so columns in its output stay aligned in the
    // fixed-width font.
    memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    memLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    v->addWidget(memLog, 1);
    btnClose = Named(new QPushButton(QStringLiteral("&Close"), this), "btnClose",
                     QStringLiteral("Close"));
    v->addWidget(btnClose, 0, Qt::AlignRight);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::hide);
}

void TLogForm::ShowTask(const QString& fileName, const QString& reason, const QString& log) {
    setWindowTitle(QStringLiteral("Log - %1").arg(fileName));
    // A reason X shows as "Failed: X". An empty reason means the task did not fail, so the line is
    // cleared and then hidden.
    labReason->setText(reason.isEmpty() ? QString() : QStringLiteral("Failed: %1").arg(reason));
    labReason->setAccessibleName(labReason->text());
    labReason->setVisible(!reason.isEmpty());
    memLog->setPlainText(log.isEmpty() ? QStringLiteral("(The transcoder printed nothing.)") : log);
    // The end of the text is where the reason stands.
    memLog->moveCursor(QTextCursor::End);
    memLog->ensureCursorVisible();
    show();
    raise();
    activateWindow();
}
