/*
 * Asks for the output video width and height in a small fixed-size modeless dialog and reports
 * them as one "WxH" string. OK checks the width, then the height, with ParseFrameDimension. It
 * stops at the first that fails, showing a message and focusing that field; otherwise it writes
 * the parsed numbers back and emits SizeChosen before closing. A non-spontaneous show centres the
 * dialog over the main window and disables it. A non-spontaneous hide emits Closed and enables the
 * main window again, whichever button or the close box caused it.
 */
#include "app/size_form.h"

#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "widgets/guarded.h"
#include "app/main_form.h"
#include "platform/desktop.h"
#include "profiles/frame_size.h"

TSizeForm::TSizeForm(TMainForm* mainForm) : QDialog(nullptr), mainForm_(mainForm) {
    setObjectName(QStringLiteral("SizeForm"));
    setWindowTitle(QStringLiteral("Video Size of output files"));
    setModal(false);
    // The size is fixed and each control is placed by setGeometry, with no layout, so the
    // coordinates below must stay inside 336 by 106.
    setFixedSize(336, 106);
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
    setTabOrder(edtWidth, edtHeight);
    setTabOrder(edtHeight, btnOK);
    setTabOrder(btnOK, btnCancel);
    // As the default button, OK is pressed by Enter in either field.
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, Guarded(this, &TSizeForm::btnOKClick));
    connect(btnCancel, &QPushButton::clicked, this, Guarded(this, &TSizeForm::btnCancelClick));
}

void TSizeForm::btnOKClick() {
    const std::optional<int> width = ParseFrameDimension(edtWidth->text().toStdString());
    if (!width) {
        Desktop().MessageBox(
            this, QStringLiteral("Please specify a proper width for output videos."),
            QStringLiteral("Incorrect Width"), MsgIcon::Information, MsgButtons::OK);
        edtWidth->setFocus();
        return;
    }
    const std::optional<int> height = ParseFrameDimension(edtHeight->text().toStdString());
    if (!height) {
        Desktop().MessageBox(
            this, QStringLiteral("Please specify a proper height for output videos."),
            QStringLiteral("Incorrect Height"), MsgIcon::Information, MsgButtons::OK);
        edtHeight->setFocus();
        return;
    }
    // The next opening shows the size as it was used.
    edtWidth->setText(QString::number(*width));
    edtHeight->setText(QString::number(*height));
    // Example: width 1280 and height 720 give "1280x720".
    emit SizeChosen(QStringLiteral("%1x%2").arg(*width).arg(*height));
    close();
}

void TSizeForm::btnCancelClick() {
    close();
}

void TSizeForm::FormShow() {
    if (!mainForm_)
        return;
    // Example: a main window centred at (500, 400) places the 336 by 106 dialog's top left at
    // (332, 347).
    move(mainForm_->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    mainForm_->setEnabled(false);
}

void TSizeForm::FormClose() {
    // Closed is emitted before the main window is enabled again.
    emit Closed();
    if (mainForm_)
        mainForm_->setEnabled(true);
}

void TSizeForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show, such as a restore from minimised, neither moves the dialog nor disables
    // the main window again.
    if (!event->spontaneous())
        FormShow();
}

void TSizeForm::hideEvent(QHideEvent* event) {
    // A close by OK, Cancel or the close box hides the dialog; the system
    // hiding it (minimising) is no closing.
    if (!event->spontaneous())
        FormClose();
    QDialog::hideEvent(event);
}
