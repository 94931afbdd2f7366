// The program's windows, built for a test as the program entry builds them,
// over a given application folder.
#pragma once

#include <QStringList>
#include <memory>
#include <string>

#include "app/about_form.h"
#include "app/main_form.h"
#include "app/process_form.h"
#include "app/setting_form.h"
#include "app/size_form.h"

// Runs the event loop until the window has no inputs being added and no run
// going (at most `timeoutMs`); false when it did not come to rest.
bool WaitUntilIdle(TMainForm& f, int timeoutMs = 30000);
// The same for the adding of inputs only.
bool WaitForAdding(TMainForm& f, int timeoutMs = 30000);

struct Program {
    // With inputs named, the window is shown (they are added once it is on
    // screen) and the adding is waited for.
    explicit Program(const std::string& appDir, const QStringList& args = {},
                     bool appDirReadOnly = false);
    // The arguments as the system's bytes, as the program's entry gives them.
    Program(const std::string& appDir, const std::vector<std::string>& argBytes);
    // As the program's entry starts it (the profiles checked, say).
    explicit Program(const StartupInfo& info) { Open(info); }
    ~Program();

    std::unique_ptr<TMainForm> main;
    std::unique_ptr<TProcessForm> process;
    std::unique_ptr<TAboutForm> about;
    std::unique_ptr<TSettingForm> setting;
    std::unique_ptr<TSizeForm> size;

private:
    void Open(const StartupInfo& info);
};
