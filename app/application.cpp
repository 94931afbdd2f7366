/*
 * Catches any exception thrown while an event is delivered, reports it through ShowTopLevelError
 * and returns false, so the event loop keeps running.
 */
#include "app/application.h"

#include <exception>

#include "platform/desktop.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowTopLevelError(QString::fromStdString(e.what()));
    } catch (...) {
        ShowTopLevelError(QStringLiteral("Unknown error"));
    }
    return false;
}
