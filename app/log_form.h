// The transcoder's last text for one task, read-only, in a window of its own
// that does not block the main window.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TLogForm : public QDialog {
    Q_OBJECT
public:
    explicit TLogForm(QWidget* owner);
    // Shows the task's reason (when it failed) and its kept text.
    void ShowTask(const QString& fileName, const QString& reason, const QString& log);

    QLabel* labReason = nullptr;
    QPlainTextEdit* memLog = nullptr;
    QPushButton* btnClose = nullptr;
};
