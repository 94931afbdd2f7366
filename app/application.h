// The application object. Errors that a handler lets through (a preferences
// or profile file that cannot be read or written, a playback failure) end up
// here and are shown in a message box with their text; Qt never unwinds an
// exception through its own frames.
#pragma once

#include <QApplication>

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows an error that reached the top level.
void ShowTopLevelError(const QString& text);
