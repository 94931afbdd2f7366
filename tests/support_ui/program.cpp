#include "support_ui/program.h"

Program::Program(const std::string& appDir, const QStringList& args) {
    StartupInfo info;
    info.appDir = QString::fromStdString(appDir);
    info.args = args;
    main = std::make_unique<TMainForm>(info);
    process = std::make_unique<TProcessForm>();
    about = std::make_unique<TAboutForm>(main.get(), QString::fromStdString(main->AppTitle),
                                         QString::fromStdString(main->VersionText));
    setting = std::make_unique<TSettingForm>(main.get());
    size = std::make_unique<TSizeForm>(main.get());
    main->SetForms(process.get(), about.get(), setting.get(), size.get());
}

Program::~Program() {
    // The dialogs refer to the main window: they go first.
    size.reset();
    setting.reset();
    about.reset();
    process.reset();
    main.reset();
}
