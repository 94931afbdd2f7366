// Power-off through systemd-logind on the system bus. Refusals are not
// reported: the program closes its window either way.
#include <QDBusConnection>
#include <QDBusMessage>

#include "platform/power.h"

void SystemPowerOff() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
    call << false;  // not interactive: no authentication prompt
    QDBusConnection::systemBus().call(call, QDBus::Block, 5000);
}
