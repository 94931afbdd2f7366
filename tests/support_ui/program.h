// The program's windows, built for a test as the program entry builds them,
// over a given application folder.
#pragma once

#include <QStringList>
#include <memory>
#include <string>

#include "app/about_form.h"
#include "app/main_form.h"
#include "app/process_form.h"
#include "profiles/setting_form.h"
#include "profiles/size_form.h"

struct Program {
    explicit Program(const std::string& appDir, const QStringList& args = {});
    ~Program();

    std::unique_ptr<TMainForm> main;
    std::unique_ptr<TProcessForm> process;
    std::unique_ptr<TAboutForm> about;
    std::unique_ptr<TSettingForm> setting;
    std::unique_ptr<TSizeForm> size;
};
