// The "Process" window: created at start-up with its "Stop" button, never shown.
#pragma once

#include <QDialog>

class QPushButton;

class TProcessForm : public QDialog {
    Q_OBJECT
public:
    explicit TProcessForm(QWidget* parent = nullptr);
    QPushButton* btnStop = nullptr;
};
