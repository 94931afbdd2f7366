// Desktop notifications over D-Bus (the freedesktop.org notification
// service), on a bus the caller names: the session bus in the program, a
// private bus in the tests.
#pragma once

#include <QString>

class QDBusConnection;

// Sends one Notify call to org.freedesktop.Notifications on `bus` without
// waiting for its answer. False when the bus is not connected (nothing sent).
bool SendNotificationOnBus(const QDBusConnection& bus, const QString& summary,
                           const QString& body);
