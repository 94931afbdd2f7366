#include "support_ui/program.h"

#include <QTest>

bool WaitUntilIdle(TMainForm& f, int timeoutMs) {
    // A step first: work posted for the loop (command-line inputs, a run's
    // end) counts too.
    QTest::qWait(1);
    const bool rest =
        QTest::qWaitFor([&] { return !f.AddingActive() && !f.RunActive(); }, timeoutMs);
    QTest::qWait(5);  // what the end posted (its messages)
    return rest;
}

Program::Program(const std::string& appDir, const QStringList& args, bool appDirReadOnly) {
    StartupInfo info;
    info.appDir = QString::fromStdString(appDir);
    info.args = args;
    info.appDirReadOnly = appDirReadOnly;
    info.profileChecks = false;
    info.forecasts = false;
    Open(info);
}

Program::Program(const std::string& appDir, const std::vector<std::string>& argBytes) {
    StartupInfo info;
    info.appDir = QString::fromStdString(appDir);
    info.argBytes = argBytes;
    info.profileChecks = false;
    info.forecasts = false;
    Open(info);
}

void Program::Open(const StartupInfo& info) {
    main = std::make_unique<TMainForm>(info);
    process = std::make_unique<TProcessForm>();
    about = std::make_unique<TAboutForm>(main.get(), QString::fromStdString(main->AppTitle),
                                         QString::fromStdString(main->VersionText));
    setting = std::make_unique<TSettingForm>(main.get());
    size = std::make_unique<TSizeForm>(main.get());
    main->SetForms(process.get(), about.get(), setting.get(), size.get());
    if (!info.args.isEmpty() || !info.argBytes.empty()) {
        main->show();
        WaitUntilIdle(*main);
    }
}

Program::~Program() {
    // The dialogs refer to the main window: they go first.
    size.reset();
    setting.reset();
    about.reset();
    process.reset();
    main.reset();
}

bool WaitForAdding(TMainForm& f, int timeoutMs) {
    QTest::qWait(1);
    const bool rest = QTest::qWaitFor([&] { return !f.AddingActive(); }, timeoutMs);
    QTest::qWait(5);  // what the end posted (its messages)
    return rest;
}
