/*
 * Builds the custom size dialog by hand at fixed geometry: two labelled line edits for width and
 * height, plus OK and Cancel. The dialog is modeless and has no parent. Instead, showEvent
 * disables the main window and hideEvent enables it again, so the main window stays unusable while
 * the dialog is up. The child widgets are parented to the dialog and go with it.
 */
#include "profiles/size_form.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/main_form.h"

TSizeForm::TSizeForm(TMainForm* mainForm) : QDialog(nullptr), mainForm_(mainForm) {
    setObjectName(QStringLiteral("SizeForm"));
    setWindowTitle(QStringLiteral("Video Size of output files"));
    setModal(false);
    // Every widget's geometry below fits inside this 336 by 106 area.
    setFixedSize(336, 106);
    // Gives each widget an object name and an accessible name.
    auto named = [](QWidget* w, const char* name, const QString& access) {
        w->setObjectName(QString::fromLatin1(name));
        w->setAccessibleName(access);
    };
    labWidth = new QLabel(QStringLiteral("Width:"), this);
    named(labWidth, "labWidth", QStringLiteral("Width:"));
    labWidth->setGeometry(16, 20, 50, 21);
    edtWidth = new QLineEdit(this);
    named(edtWidth, "edtWidth", QStringLiteral("Width"));
    edtWidth->setGeometry(70, 18, 90, 23);
    // Ties the label to its edit, so focus moves from the label to the edit.
    labWidth->setBuddy(edtWidth);
    labHeight = new QLabel(QStringLiteral("Height:"), this);
    named(labHeight, "labHeight", QStringLiteral("Height:"));
    labHeight->setGeometry(176, 20, 50, 21);
    edtHeight = new QLineEdit(this);
    named(edtHeight, "edtHeight", QStringLiteral("Height"));
    edtHeight->setGeometry(230, 18, 90, 23);
    labHeight->setBuddy(edtHeight);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    named(btnOK, "btnOK", QStringLiteral("OK"));
    btnOK->setGeometry(150, 66, 80, 27);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    named(btnCancel, "btnCancel", QStringLiteral("Cancel"));
    btnCancel->setGeometry(240, 66, 80, 27);
    // Keyboard focus goes Width, Height, OK, Cancel.
    setTabOrder(edtWidth, edtHeight);
    setTabOrder(edtHeight, btnOK);
    setTabOrder(btnOK, btnCancel);
}

void TSizeForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A null main form is allowed; the dialog then disables nothing.
    if (mainForm_)
        mainForm_->setEnabled(false);
}

void TSizeForm::hideEvent(QHideEvent* event) {
    // The main window is enabled before the base hide runs, so it is usable again however the
    // dialog closes.
    if (mainForm_)
        mainForm_->setEnabled(true);
    QDialog::hideEvent(event);
}
