// The freedesktop ports on a real, private session bus (the test runs under dbus-run-session):
// a fake notification service on a connection of its own receives Notify, and a listener sees
// the launcher's Update signal. The test refuses any bus it was not started on, and skips when
// the notification service's name is already owned.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "desktop/FreedesktopNotifications.h"
#include "desktop/UnityLauncherProgress.h"
#include "support/EventLoop.h"

namespace zr::desktop {

struct ReceivedNotification {
    QString application;
    unsigned replaces = 0;
    QString summary;
    QString body;
    QVariantMap hints;
};

class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    std::vector<ReceivedNotification> received;
    std::vector<unsigned> closed;

public slots:
    uint Notify(const QString& application, unsigned replaces, const QString&, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap& hints, int) {
        received.push_back({application, replaces, summary, body, hints});
        return replaces != 0 ? replaces : static_cast<unsigned>(received.size()) + 40;
    }
    void CloseNotification(uint number) { closed.push_back(number); }
};

class LauncherListener : public QObject {
    Q_OBJECT

public:
    std::vector<std::pair<QString, QVariantMap>> updates;

public slots:
    void Update(const QString& application, const QVariantMap& properties) {
        updates.emplace_back(application, properties);
    }
};

namespace {

class FreedesktopBusTest : public testing::Test {
protected:
    void SetUp() override {
        // Only the bus dbus-run-session made for this program; never a desktop's.
        if (!std::getenv("ZR_PRIVATE_SESSION_BUS")) GTEST_SKIP() << "not on a private session bus";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    }
};

TEST_F(FreedesktopBusTest, ANotificationReachesTheServiceAndReplacesItsPredecessor) {
    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-notifications");
    ASSERT_TRUE(service.isConnected());
    if (service.interface()->isServiceRegistered("org.freedesktop.Notifications"))
        GTEST_SKIP() << "a notification service already runs on this bus";
    FakeNotificationServer server;
    ASSERT_TRUE(service.registerObject("/org/freedesktop/Notifications", &server, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService("org.freedesktop.Notifications"));

    FreedesktopNotifications notifications;
    notifications.post({"batch-1", "Пакет готов", "Обработано 3 из 3 фото"});
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return server.received.size() == 1; }));
    EXPECT_EQ(server.received[0].application, "Zorvika Davurod AI");
    EXPECT_EQ(server.received[0].summary, "Пакет готов");
    EXPECT_EQ(server.received[0].body, "Обработано 3 из 3 фото");
    EXPECT_EQ(server.received[0].replaces, 0u);
    EXPECT_TRUE(server.received[0].hints.contains("sound-name"));

    // The service's number for our identifier arrives with its answer; then a post with the same
    // identifier replaces it, and a withdrawal closes it.
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return notifications.isShown("batch-1"); }));
    notifications.post({"batch-1", "Пакет готов, есть ошибки", "Обработано 2 из 3 фото"});
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return server.received.size() == 2; }));
    EXPECT_EQ(server.received[1].replaces, 41u);
    notifications.withdraw("batch-1");
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return !server.closed.empty(); }));
    EXPECT_EQ(server.closed[0], 41u);

    service.unregisterService("org.freedesktop.Notifications");
    QDBusConnection::disconnectFromBus("fake-notifications");
}

TEST_F(FreedesktopBusTest, TheLauncherUpdateCarriesProgress) {
    QDBusConnection listening = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "launcher-listener");
    ASSERT_TRUE(listening.isConnected());
    LauncherListener listener;
    ASSERT_TRUE(listening.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry", "Update", &listener,
                                  SLOT(Update(QString, QVariantMap))));

    UnityLauncherProgress launcher;
    // The match rule reaches the bus asynchronously: publish until the listener hears.
    ASSERT_TRUE(zr::test::processEventsUntil([&] {
        launcher.setProgress(0.5);
        zr::test::processPendingEvents();
        return !listener.updates.empty();
    }));
    const auto& [application, properties] = listener.updates.back();
    EXPECT_EQ(application, "application://zorvika-davurod.desktop");
    EXPECT_DOUBLE_EQ(properties.value("progress").toDouble(), 0.5);
    EXPECT_TRUE(properties.value("progress-visible").toBool());

    // Hiding the bar: later updates say so (earlier ones of 0.5 may still be on their way).
    launcher.setProgress(std::nullopt);
    EXPECT_TRUE(zr::test::processEventsUntil(
        [&] { return !listener.updates.back().second.value("progress-visible").toBool(); }));
    QDBusConnection::disconnectFromBus("launcher-listener");
}

}  // namespace
}  // namespace zr::desktop

#include "FreedesktopBusTest.moc"
