// The custom video size dialog: asks for a frame width and height and puts
// "<width>x<height>" into the main window's "Video Size" row.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TMainForm;

class TSizeForm : public QDialog {
    Q_OBJECT
public:
    explicit TSizeForm(TMainForm* mainForm);

    QLabel* labWidth = nullptr;
    QLineEdit* edtWidth = nullptr;
    QLabel* labHeight = nullptr;
    QLineEdit* edtHeight = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    TMainForm* mainForm_;
};
