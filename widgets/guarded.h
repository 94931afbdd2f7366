// The top-level error report. Errors that a handler lets through (a
// preferences or profile file that cannot be read or written, a playback
// failure) are shown in a message box with their text; Qt never unwinds an
// exception through its own frames. Handlers connected to Qt's signals are
// wrapped with Guarded or GuardedCall; the application object catches what
// reaches it through event delivery.
#pragma once

#include <QString>
#include <exception>

// Shows an error that reached the top level.
void ShowTopLevelError(const QString& text);

// A slot that runs a handler and shows any error it lets through in the
// top-level report, so no exception unwinds through Qt's own code.
template <typename Obj, typename... Args>
auto Guarded(Obj* obj, void (Obj::*handler)(Args...)) {
    return [obj, handler](Args... args) {
        try {
            (obj->*handler)(args...);
        } catch (const std::exception& e) {
            ShowTopLevelError(QString::fromStdString(e.what()));
        } catch (...) {
            ShowTopLevelError(QStringLiteral("Unknown error"));
        }
    };
}

// The same for a callable taking nothing.
template <typename F>
auto GuardedCall(F f) {
    return [f]() {
        try {
            f();
        } catch (const std::exception& e) {
            ShowTopLevelError(QString::fromStdString(e.what()));
        } catch (...) {
            ShowTopLevelError(QStringLiteral("Unknown error"));
        }
    };
}
