/*
 * Records each desktop call in the public lists and answers from the scripted queues. Each method
 * logs first, then takes the front answer if there is one, so answers are used in the order the
 * dialogs appear. An empty queue gives OK for message boxes and an empty result, a cancel, for the
 * file and folder dialogs.
 */
#include "support_ui/recording_desktop.h"

MsgResult RecordingDesktop::MessageBox(QWidget*, const QString& text, const QString& caption,
                                       MsgIcon icon, MsgButtons buttons) {
    boxes.push_back({text, caption, icon, buttons, false});
    if (boxAnswers.empty())
        return MsgResult::OK;
    const MsgResult r = boxAnswers.front();
    boxAnswers.pop_front();
    return r;
}

void RecordingDesktop::ShowMessage(const QString& text) {
    // A plain message has no caption or buttons to answer, so only `plain` marks it and no
    // scripted answer is taken.
    boxes.push_back({text, QString(), MsgIcon::None, MsgButtons::OK, true});
}

QStringList RecordingDesktop::GetOpenFileNames(QWidget*, const QString& filter) {
    dialogFilters << filter;
    if (openAnswers.empty())
        return {};
    QStringList r = openAnswers.front();
    openAnswers.pop_front();
    return r;
}

QString RecordingDesktop::GetSaveFileName(QWidget*, const QString& filter, const QString&,
                                          const QString& startFolder) {
    dialogFilters << filter;
    saveFolders << startFolder;
    if (saveAnswers.empty())
        return {};
    QString r = saveAnswers.front();
    saveAnswers.pop_front();
    return r;
}

QString RecordingDesktop::BrowseForFolder(QWidget*, const QString& caption, const QString&) {
    folderCaptions << caption;
    if (folderAnswers.empty())
        return {};
    QString r = folderAnswers.front();
    folderAnswers.pop_front();
    return r;
}
