// The application object of the benchmarks that build windows (offscreen).
#pragma once

#include <QApplication>

inline QApplication& BenchApp() {
    static int argc = 1;
    static char name[] = "quillon_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
