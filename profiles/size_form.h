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

    // Checks width and height (each must read as a 32-bit integer, as typed),
    // writes "<width>x<height>" into the "Video Size" row and closes; a text
    // that does not convert is reported and the dialog stays open.
    void btnOKClick();
    void btnCancelClick();
    // Every closing (OK, Cancel, the close box): a "Video Size" still showing
    // "Custom Size" falls back to "Original Size"; the main window is enabled.
    void FormClose();
    // Every showing: centred on the main window, which is disabled meanwhile.
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    TMainForm* mainForm_;
};
