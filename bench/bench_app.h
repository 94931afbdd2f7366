// The application object of the benchmarks that build windows (offscreen).
#pragma once

#include <QApplication>
#include <QTemporaryDir>

inline QApplication& BenchApp() {
    static int argc = 1;
    static char name[] = "quillon_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The windows' journals go to a state folder of the benchmarks' own.
    static QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
