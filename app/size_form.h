// The custom video size dialog: asks for a frame width and height and hands
// "<width>x<height>" to the main window, which puts it into its "Video Size"
// row. Each is a whole number from 16 to 8192, odd ones rounded up to even.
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

    // Checks width and height, shows them as they will be used (odd numbers
    // rounded up), emits SizeChosen("<width>x<height>") and closes; a size
    // that is refused is reported and the dialog stays open.
    void btnOKClick();
    void btnCancelClick();
    // Every closing (OK, Cancel, the close box): emits Closed (the main
    // window then puts "Original Size" back over a "Custom Size" still
    // shown) and enables the main window.
    void FormClose();
    // Every showing: centred on the main window, which is disabled meanwhile.
    void FormShow();

signals:
    void SizeChosen(const QString& size);
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    TMainForm* mainForm_;
};
