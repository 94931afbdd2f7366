/*
 * Reports an error in a message box over the active window, titled with the application name.
 */
#include "widgets/guarded.h"

#include <QApplication>

#include "platform/desktop.h"

void ShowTopLevelError(const QString& text) {
    Desktop().MessageBox(QApplication::activeWindow(), text, QApplication::applicationName(),
                         MsgIcon::Error, MsgButtons::OK);
}
