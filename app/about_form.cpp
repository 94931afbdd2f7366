/*
 * Builds the non-modal About dialog, stacked top to bottom in one vertical layout: the program
 * picture, the product name in a larger bold font, the version line, a link label and an OK
 * button. Activating the link passes its target to Desktop().ShellOpen. The main window given to
 * the constructor is disabled while the dialog shows and enabled again when it hides, so the show
 * and hide events always come as a pair.
 */
#include "app/about_form.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/desktop.h"
#include "widgets/app_icon.h"

TAboutForm::TAboutForm(QWidget* mainWindow, const QString& productName, const QString& versionText)
    : QDialog(nullptr), mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About"));
    setModal(false);
    auto* v = new QVBoxLayout(this);
    labPicture = new QLabel(this);
    labPicture->setObjectName(QStringLiteral("labPicture"));
    labPicture->setAccessibleName(productName);
    labPicture->setPixmap(AppPicture(64));
    labProduct = new QLabel(productName, this);
    labProduct->setObjectName(QStringLiteral("labProduct"));
    QFont f = labProduct->font();
    // Six points over the inherited size: a 9-point font becomes 15-point.
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    labProduct->setFont(f);
    labProduct->setAccessibleName(productName);
    labVersion = new QLabel(QStringLiteral("Version ") + versionText, this);
    labVersion->setObjectName(QStringLiteral("labVersion"));
    labVersion->setAccessibleName(labVersion->text());
    labLink = new QLabel(QStringLiteral("<a href=\"https://ffmpeg.org/\">Conversion by FFmpeg</a>"),
                         this);
    labLink->setObjectName(QStringLiteral("labLink"));
    labLink->setAccessibleName(QStringLiteral("Conversion by FFmpeg"));
    // These flags let both the mouse and the keyboard activate the anchor, which emits
    // linkActivated to the handler below.
    labLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(labLink, &QLabel::linkActivated, this,
            [this](const QString& link) { Desktop().ShellOpen(this, link); });
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setAccessibleName(QStringLiteral("OK"));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::close);
    v->addWidget(labPicture, 0, Qt::AlignHCenter);
    v->addWidget(labProduct);
    v->addWidget(labVersion);
    v->addWidget(labLink);
    v->addWidget(btnOK, 0, Qt::AlignRight);
}

void TAboutForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (mainWindow_)
        mainWindow_->setEnabled(false);
    // The keyboard comes here, not to the disabled main window, so Escape
    // closes the window even where no window manager hands it the focus.
    activateWindow();
}

void TAboutForm::hideEvent(QHideEvent* event) {
    // This runs before the base handler, mirroring showEvent, so the main window is usable again
    // however the dialog was hidden: by OK, by Escape or by the title bar.
    if (mainWindow_)
        mainWindow_->setEnabled(true);
    QDialog::hideEvent(event);
}
