// The desktop notification as a notification service receives it, on a
// private bus of the test's own (never the user's session bus).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

#include "platform/notification_dbus.h"

namespace {

// A stand-in notification service: keeps what it was sent.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One record per Notify call, holding only what the test checks; the replaced id, the actions
    // and the expiry time that the notification standard also passes are dropped.
    struct Received {
        QString app, icon, summary, body;
        QVariantMap hints;
    };
    // Filled by Notify in arrival order. The call arrives through the Qt event loop, so a test
    // must pump events (WaitFor) before reading it.
    std::vector<Received> received;

public slots:
    // Exported as the D-Bus method Notify by ExportAllSlots. It returns the count after the push,
    // so the first notification gets id 1 and the second gets id 2.
    uint Notify(const QString& app, uint, const QString& icon, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap& hints, int) {
        received.push_back({app, icon, summary, body, hints});
        return static_cast<uint>(received.size());
    }
};

// A bus of the test's own, ended with the test.
struct PrivateBus {
    // Owns the dbus-daemon process; with --print-address=1 the bus address comes out on its
    // standard output.
    QProcess daemon;
    QString address;
    // --nofork keeps the daemon as the QProcess's own child, so kill() ends the bus itself. The
    // address stays empty if the start or the first output takes longer than 5 s, and the test
    // asserts on that.
    PrivateBus() {
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        // The daemon prints the address as one line; trimmed() drops its newline.
        if (daemon.waitForStarted(5000) && daemon.waitForReadyRead(5000))
            address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    // Both named connections are dropped before the bus dies. Otherwise Qt keeps them registered,
    // and a later connectToBus under the same name would hand back the dead connection.
    ~PrivateBus() {
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("program"));
        // Waiting after kill collects the daemon, so no ended process is left behind.
        daemon.kill();
        daemon.waitForFinished(5000);
    }
};

// Polls done while processing events in 20 ms slices, for at most 5000 ms. It returns a final
// check, so a condition met during the last slice still counts.
bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

}  // namespace

TEST(DesktopNotification, TheServiceGetsTheEndMessage) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    QDBusConnection service = QDBusConnection::connectToBus(bus.address, QStringLiteral("service"));
    QDBusConnection program = QDBusConnection::connectToBus(bus.address, QStringLiteral("program"));
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(program.isConnected());

    // No service on the bus yet: the call goes out, nothing waits, nothing breaks.
    EXPECT_TRUE(SendNotificationOnBus(program, QStringLiteral("Complete"), QStringLiteral("x")));

    // The object is registered at its path before the well-known name is claimed, so the path
    // answers as soon as the name appears.
    FakeNotifications fake;
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

    // Exactly one notification must arrive. This shows the call sent while no service existed was
    // not queued and delivered later.
    EXPECT_TRUE(SendNotificationOnBus(program, QStringLiteral("Complete"),
                                      QStringLiteral("The coversion is completed successfully.")));
    ASSERT_TRUE(WaitFor([&] { return !fake.received.empty(); }));
    ASSERT_EQ(fake.received.size(), 1u);
    EXPECT_EQ(fake.received[0].app, "Quillon");
    EXPECT_EQ(fake.received[0].icon, "quillon");
    EXPECT_EQ(fake.received[0].summary, "Complete");
    EXPECT_EQ(fake.received[0].body, "The coversion is completed successfully.");
    EXPECT_EQ(fake.received[0].hints.value(QStringLiteral("desktop-entry")).toString(), "quillon");
}

// A path that does not exist gives a connection that is not connected, and sending on it must
// return false.
TEST(DesktopNotification, NoBusSendsNothing) {
    const QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/quillon-test-bus"), QStringLiteral("none"));
    EXPECT_FALSE(SendNotificationOnBus(none, QStringLiteral("Complete"), QStringLiteral("x")));
    // Removes the named entry even though it never connected, so the name is free for later tests.
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

#include "desktop_notification_test.moc"
