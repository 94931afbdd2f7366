#include "platform/desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QUrl>

namespace {

// MsgIcon::None and any value outside the enum fall through to NoIcon.
QMessageBox::Icon ToQt(MsgIcon icon) {
    switch (icon) {
        case MsgIcon::Information:
            return QMessageBox::Information;
        case MsgIcon::Warning:
            return QMessageBox::Warning;
        case MsgIcon::Error:
            return QMessageBox::Critical;
        case MsgIcon::Question:
            return QMessageBox::Question;
        case MsgIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

class RealDesktop : public DesktopServices {
public:
    MsgResult MessageBox(QWidget* owner, const QString& text, const QString& caption, MsgIcon icon,
                         MsgButtons buttons) override {
        // Any MsgButtons value other than YesNo and OKCancel keeps the single Ok button.
        QMessageBox::StandardButtons b = QMessageBox::Ok;
        if (buttons == MsgButtons::YesNo)
            b = QMessageBox::Yes | QMessageBox::No;
        if (buttons == MsgButtons::OKCancel)
            b = QMessageBox::Ok | QMessageBox::Cancel;
        QMessageBox box(ToQt(icon), caption, text, b, owner);
        switch (box.exec()) {
            case QMessageBox::Yes:
                return MsgResult::Yes;
            case QMessageBox::No:
                return MsgResult::No;
            case QMessageBox::Cancel:
                return MsgResult::Cancel;
            // Ok, and any other result of exec, count as OK.
            default:
                return MsgResult::OK;
        }
    }

    void ShowMessage(const QString& text) override {
        // The active window may be null, leaving the box without an owner.
        QWidget* owner = QApplication::activeWindow();
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text,
                        QMessageBox::Ok, owner);
        box.exec();
    }

    QStringList GetOpenFileNames(QWidget* owner, const QString& filter) override {
        QFileDialog dlg(owner);
        dlg.setFileMode(QFileDialog::ExistingFiles);
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setNameFilters(ToQtNameFilters(filter));
        dlg.setOption(QFileDialog::ReadOnly, false);
        if (dlg.exec() != QDialog::Accepted)
            return {};
        return dlg.selectedFiles();
    }

    QString GetSaveFileName(QWidget* owner, const QString& filter, const QString& defaultExt,
                            const QString& startFolder) override {
        QFileDialog dlg(owner);
        if (!startFolder.isEmpty())
            dlg.setDirectory(startFolder);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setNameFilters(ToQtNameFilters(filter));
        // A default extension of ".mp4" becomes "mp4", which the dialog adds to a name typed
        // without a suffix.
        QString suffix = defaultExt;
        if (suffix.startsWith('.'))
            suffix.remove(0, 1);
        dlg.setDefaultSuffix(suffix);
        // An accepted dialog with no selected file also counts as cancelled.
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return {};
        return dlg.selectedFiles().first();
    }

    QString BrowseForFolder(QWidget* owner, const QString& caption,
                            const QString& startFolder) override {
        return QFileDialog::getExistingDirectory(owner, caption, startFolder,
                                                 QFileDialog::ShowDirsOnly);
    }

    void ShellOpen(QWidget*, const QString& path) override {
        // Text holding "://" is taken as a URL as it stands; anything else is a local path turned
        // into a file URL.
        const QUrl url =
            path.contains(QStringLiteral("://")) ? QUrl(path) : QUrl::fromLocalFile(path);
        QDesktopServices::openUrl(url);
    }

    void PowerOff() override { SystemPowerOff(); }

    void NoticeRunEnd(QWidget* window, const QString& caption, const QString& text) override {
        SendDesktopNotification(caption, text);
        QApplication::alert(window);
    }
};

// Made on the first call and kept until the program ends.
RealDesktop& Real() {
    static RealDesktop real;
    return real;
}

DesktopServices* g_current = nullptr;

}  // namespace

DesktopServices& Desktop() {
    return g_current ? *g_current : Real();
}

void SetDesktop(DesktopServices* services) {
    g_current = services;
}

QStringList ToQtNameFilters(const QString& filter) {
    // The loop's i + 1 bound drops a trailing description without its pattern part: "A|*.a|B"
    // yields one entry.
    const QStringList parts = filter.split('|');
    QStringList result;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // The dialog shows "description (patterns)" and reads the patterns
        // from the parentheses: a description that lists its patterns itself
        // ("AVI Files (*.avi)") gives them once, and "*.*" means every file,
        // also one without an extension.
        QString description = parts[i].trimmed();
        if (description.endsWith(')')) {
            // lastIndexOf gives -1 without "(", and 0 when the description starts with it; both
            // keep the text whole.
            const qsizetype open = description.lastIndexOf('(');
            if (open > 0)
                description = description.left(open).trimmed();
        }
        QStringList patterns;
        // Splits on runs of semicolons and blanks: "*.avi; *.AVI;*.avi" gives *.avi and *.AVI, the
        // repeat dropped below.
        for (QString p : parts[i + 1].split(QRegularExpression(QStringLiteral("[; ]+")),
                                             Qt::SkipEmptyParts)) {
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
            if (!patterns.contains(p))
                patterns << p;
        }
        // "AVI Files (*.avi)|*.avi;*.*" gives "AVI Files (*.avi *)".
        result << QStringLiteral("%1 (%2)").arg(description, patterns.join(' '));
    }
    return result;
}
