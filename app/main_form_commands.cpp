// The main window's own commands: help, About, settings, the output folder,
// folding the side panel's groups and dragging the side panel's width.
#include <algorithm>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "app/about_form.h"
#include "widgets/guarded.h"
#include "app/main_form.h"
#include "engine/paths.h"
#include "platform/desktop.h"
#include "app/setting_form.h"
#include "widgets/editor_group.h"
#include "widgets/panel.h"
#include "widgets/value_list_editor.h"

void TMainForm::ConnectCommandHandlers() {
    connect(tbtnHelp, &QToolButton::clicked, this, Guarded(this, &TMainForm::tbtnHelpClick));
    connect(tbtnAbout, &QToolButton::clicked, this, Guarded(this, &TMainForm::tbtnAboutClick));
    connect(tbtnSetting, &QToolButton::clicked, this, Guarded(this, &TMainForm::tbtnSettingClick));
    connect(bbtnSetting, &QPushButton::clicked, this, Guarded(this, &TMainForm::bbtnSettingClick));
    connect(bbtnBrowser, &QPushButton::clicked, this, Guarded(this, &TMainForm::bbtnBrowserClick));
    connect(bbtnOpen, &QPushButton::clicked, this, Guarded(this, &TMainForm::bbtnOpenClick));
    // The output path in force is what the edit shows, however it changes.
    connect(edtOutputdir, &QLineEdit::textChanged, this,
            [this](const QString& text) { Preferences.outputPath = text.toStdString(); });
    // A relative folder typed in is made whole when the typing is done.
    connect(edtOutputdir, &QLineEdit::editingFinished, this, [this] {
        const std::string whole = ResolveOutputPath(Preferences.outputPath, AppDir);
        if (whole != Preferences.outputPath)
            edtOutputdir->setText(QString::fromStdString(whole));
    });
    ConnectEditorGroupFolding(panOutput, btnOutput, vleOutput);
    ConnectEditorGroupFolding(panVideo, btnVideo, vleVideo);
    ConnectEditorGroupFolding(panAudio, btnAudio, vleAudio);
    ConnectEditorGroupFolding(panAdvanced, btnAdvanced, vleAdvanced);
    connect(panSplitter, &TPanel::MouseMove, this,
            [this](Qt::MouseButtons b, Qt::KeyboardModifiers m, int x, int) {
                panSplitterMouseMove(b, m, x);
            });
    connect(panSplitter, &TPanel::KeyDown, this,
            [this](int key, Qt::KeyboardModifiers m) { panSplitterKeyDown(key, m); });
}

void TMainForm::tbtnHelpClick() {
    Desktop().ShellOpen(this, QString::fromStdString(HelpFile));
}

void TMainForm::tbtnAboutClick() {
    if (aboutForm_)
        aboutForm_->show();
}

void TMainForm::tbtnSettingClick() {
    if (settingForm_)
        settingForm_->ShowGeneralPage();
}

void TMainForm::bbtnSettingClick() {
    if (settingForm_)
        settingForm_->ShowProfilePage(cmbProfile->currentIndex());
}

void TMainForm::bbtnBrowserClick() {
    const QString folder =
        Desktop().BrowseForFolder(this, QStringLiteral("Select the output directory."), QString());
    if (!folder.isEmpty())
        edtOutputdir->setText(QString::fromStdString(AddBackslash(folder.toStdString())));
}

void TMainForm::bbtnOpenClick() {
    const QString dir = QString::fromStdString(Preferences.outputPath);
    if (!dir.isEmpty() && QDir(dir).exists())
        Desktop().ShellOpen(this, dir);
}

void TMainForm::panSplitterMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                                     int x) {
    if (buttons != Qt::LeftButton || modifiers != Qt::NoModifier)
        return;
    if (x == 0)
        return;
    // Dragging left widens the side panel; the reference point is 5 pixels
    // into the bar.
    SetSidePanelWidth(panProfile->width() - x + 5);
}

// The side panel takes the width asked for within what the window has: the
// task area keeps its minimum width, so the window never grows from a drag,
// and the panel keeps room for the preview's buttons and time.
void TMainForm::SetSidePanelWidth(int wanted) {
    const int mainLeast = std::max(panMain->minimumWidth(), panMain->minimumSizeHint().width());
    const int most = std::max(kSidePanelMinWidth, width() - panSplitter->width() - mainLeast);
    panProfile->setFixedWidth(std::clamp(wanted, kSidePanelMinWidth, most));
    FormResize();
}

// The bar by keyboard: Left widens the side panel, Right narrows it, by 10
// pixels (50 with Ctrl), within the same bounds as a drag.
void TMainForm::panSplitterKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    const int step = modifiers & Qt::ControlModifier ? 50 : 10;
    if (key == Qt::Key_Left)
        SetSidePanelWidth(panProfile->width() + step);
    else if (key == Qt::Key_Right)
        SetSidePanelWidth(panProfile->width() - step);
}
