// The desktop notification on Linux: one Notify call to the freedesktop.org
// notification service on the session bus. The call is sent without waiting:
// a desktop with no such service answers with an error that nobody reads,
// and the program never blocks on the bus.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include "platform/desktop.h"
#include "platform/notification_dbus.h"

bool SendNotificationOnBus(const QDBusConnection& bus, const QString& summary,
                           const QString& body) {
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("quillon"));
    call << QStringLiteral("Quillon")  // app_name
         << 0u                         // replaces_id: a new notification
         << QStringLiteral("quillon")  // app_icon: the installed icon's name
         << summary << body << QStringList() << hints
         << -1;  // expire_timeout: the service's own choice
    call.setAutoStartService(true);
    return bus.send(call);
}

void SendDesktopNotification(const QString& summary, const QString& body) {
    SendNotificationOnBus(QDBusConnection::sessionBus(), summary, body);
}
