// The seams between the program and the desktop: message boxes, file and
// folder dialogs, the shell's "open", power-off. The program calls Desktop();
// tests install a stand-in that records the calls and answers from a script,
// so no test ever blocks on a dialog, opens another program or powers off.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/power.h"

class QWidget;

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { OK, YesNo, OKCancel };
enum class MsgResult { OK, Cancel, Yes, No };

class DesktopServices {
public:
    virtual ~DesktopServices() = default;
    // A message box owned by `owner` with its own caption.
    virtual MsgResult MessageBox(QWidget* owner, const QString& text, const QString& caption,
                                 MsgIcon icon, MsgButtons buttons) = 0;
    // The plain message dialog: the text, with the application title as caption.
    virtual void ShowMessage(const QString& text) = 0;
    // File-open dialog with multiple selection; `filter` in the program's
    // "description|pattern|description|pattern" form. Empty when cancelled.
    virtual QStringList GetOpenFileNames(QWidget* owner, const QString& filter) = 0;
    // File-save dialog starting in `startFolder` (the widget set's choice
    // when empty); empty when cancelled.
    virtual QString GetSaveFileName(QWidget* owner, const QString& filter,
                                    const QString& defaultExt, const QString& startFolder) = 0;
    // Folder chooser limited to file-system folders; empty when cancelled.
    virtual QString BrowseForFolder(QWidget* owner, const QString& caption,
                                    const QString& startFolder) = 0;
    // The shell's "open" on a folder or file.
    virtual void ShellOpen(QWidget* owner, const QString& path) = 0;
    // Powers the computer off.
    virtual void PowerOff() = 0;
    // Tells the user that a batch has ended while `window` is not the active
    // one: a desktop notification with `caption` and `text` (nothing when the
    // desktop has no notification service), and the window's taskbar entry
    // asks for attention.
    virtual void NoticeRunEnd(QWidget* window, const QString& caption, const QString& text) = 0;
};

// The services in force: the real desktop unless a stand-in was installed.
DesktopServices& Desktop();
// Installs a stand-in (null restores the real desktop). The caller keeps
// ownership and must keep it alive while installed.
void SetDesktop(DesktopServices* services);

// The program's "description|pattern|..." filter as Qt's name filter list:
// "description (pattern pattern)" entries; ";" between patterns becomes a blank,
// a pattern list already at the end of the description is not repeated, and
// "*.*" becomes "*" (every file, with an extension or without).
QStringList ToQtNameFilters(const QString& filter);

// Shows a desktop notification (org.freedesktop.Notifications on the session
// bus on Linux). It does not wait for an answer; without a session bus or a
// notification service nothing happens.
void SendDesktopNotification(const QString& summary, const QString& body);
