// The window's answer to a request to end that comes from outside (SIGTERM
// when the desktop logs out, SIGINT, SIGHUP; the console's events on
// Windows): the first is Stop followed by closing the window, as the user's
// own closing is (a run stops, partial files are kept, the preferences are
// written), and the program ends once the window has closed, whatever
// dialog is open; a second ends the program at once.
#pragma once

#include <QTimer>
#include <functional>

#include "platform/interrupt_watch.h"

class QWidget;

class CloseOnRequest {
public:
    // `quit` ends the program's event loop (QApplication::quit).
    CloseOnRequest(QWidget& window, std::function<void()> quit);

private:
    void Requested(int count);

    QWidget& window_;
    std::function<void()> quit_;
    QTimer closed_;  // looks for the window's having closed
    InterruptWatch watch_;
};
