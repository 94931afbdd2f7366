// The desktop stand-in of the window tests: records every message box,
// dialog, shell open and power-off, and answers from a script. Installed for
// its lifetime.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

#include "platform/desktop.h"

struct RecordedBox {
    QString text, caption;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::OK;
    bool plain = false;  // the plain message dialog
};

class RecordingDesktop : public DesktopServices {
public:
    RecordingDesktop() { SetDesktop(this); }
    ~RecordingDesktop() override { SetDesktop(nullptr); }

    MsgResult MessageBox(QWidget*, const QString& text, const QString& caption, MsgIcon icon,
                         MsgButtons buttons) override;
    void ShowMessage(const QString& text) override;
    QStringList GetOpenFileNames(QWidget*, const QString& filter) override;
    QString GetSaveFileName(QWidget*, const QString& filter, const QString& ext,
                            const QString& startFolder) override;
    QString BrowseForFolder(QWidget*, const QString& caption, const QString& start) override;
    void ShellOpen(QWidget*, const QString& path) override { shellOpened.push_back(path); }
    void PowerOff() override { ++powerOffs; }
    void NoticeRunEnd(QWidget*, const QString& caption, const QString& text) override {
        runEndNotices.push_back({text, caption});
    }

    // What happened.
    std::vector<RecordedBox> boxes;
    QStringList shellOpened;
    int powerOffs = 0;
    std::vector<RecordedBox> runEndNotices;  // text and caption of each end-of-batch notice
    QStringList dialogFilters;   // the filter of each open/save dialog shown
    QStringList folderCaptions;  // the caption of each folder chooser shown
    QStringList saveFolders;     // the start folder of each save dialog shown

    // Scripted answers, taken first to last; when empty: OK / cancel.
    std::deque<MsgResult> boxAnswers;
    std::deque<QStringList> openAnswers;
    std::deque<QString> saveAnswers;
    std::deque<QString> folderAnswers;
};
