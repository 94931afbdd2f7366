// Program entry: the application object, then the windows in their order
// (main window, process window, About, settings, custom size), then the
// message loop until the main window closes or a request to end from outside
// has closed it.
#include <gst/gst.h>

#include <QStringList>

#include "app/about_form.h"
#include "app/application.h"
#include "app/close_on_request.h"
#include "app/main_form.h"
#include "app/process_form.h"
#include "app/setting_form.h"
#include "app/size_form.h"
#include "widgets/app_icon.h"
#include "widgets/skin.h"

int main(int argc, char** argv) {
    // The media service of the preview; it takes its own options off the
    // command line first. When it cannot start, the program still runs and
    // the preview reports the failure when it is used.
    gst_init_check(&argc, &argv, nullptr);
    // The preview draws its picture into an X window. In a Wayland session
    // that also offers X (XWayland) the window is therefore made on X, unless
    // the user chose a platform; with Wayland alone Qt picks it as usual.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    TApplication app(argc, argv);
    ApplySkin(app);
    // Every window carries the program's picture; the desktop matches the
    // running program to its menu entry (quillon.desktop) by this name.
    QApplication::setWindowIcon(AppIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("quillon"));
    StartupInfo info;
    info.appDir = QCoreApplication::applicationDirPath();
    // The arguments Qt and GStreamer left, as the bytes the system gave.
    for (int i = 1; i < argc; ++i)
        info.argBytes.emplace_back(argv[i]);

    TMainForm mainForm(info);
    TProcessForm processForm;
    TAboutForm aboutForm(&mainForm, QString::fromStdString(mainForm.AppTitle),
                         QString::fromStdString(mainForm.VersionText));
    TSettingForm settingForm(&mainForm);
    TSizeForm sizeForm(&mainForm);
    mainForm.SetForms(&processForm, &aboutForm, &settingForm, &sizeForm);

    mainForm.show();
    // SIGTERM (a desktop logging out), SIGINT and SIGHUP stop a run and
    // close the window as the user's closing does, instead of leaving the
    // transcoders without their program.
    CloseOnRequest closeOnRequest(mainForm, [] { QApplication::quit(); });
    return app.exec();
}
