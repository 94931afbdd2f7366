// Windows has no freedesktop.org notification service; the end of a batch is
// told there by the taskbar entry's flashing alone (QApplication::alert).
#include "platform/desktop.h"

void SendDesktopNotification(const QString&, const QString&) {}
