// The file-manager port on a real, private session bus (the test runs under dbus-run-session):
// a fake FileManager1 on a connection of its own receives ShowItems; without one, or when it
// answers with an error, the folder is opened instead. Skips on any bus it was not started on
// and when the file manager's name is already owned or could be activated.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "desktop/FreedesktopFileManager.h"
#include "support/EventLoop.h"

namespace zr::desktop {

class FakeFileManager1 : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    std::vector<QStringList> shown;
    bool refuses = false;

public slots:
    void ShowItems(const QStringList& uris, const QString&) {
        shown.push_back(uris);
        if (refuses) sendErrorReply(QDBusError::Failed, "no window today");
    }
};

namespace {

const QString fileManagerName = QStringLiteral("org.freedesktop.FileManager1");

struct Launch {
    QString program;
    QStringList arguments;
};

class FileManagerBusTest : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("ZR_PRIVATE_SESSION_BUS")) GTEST_SKIP() << "not on a private session bus";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        if (bus->isServiceRegistered(fileManagerName))
            GTEST_SKIP() << "a file manager already owns its name on this bus";
        if (bus->activatableServiceNames().value().contains(fileManagerName))
            GTEST_SKIP() << "the bus would start a real file manager";
    }

    FreedesktopFileManager manager{
        [this](const QString& program, const QStringList& arguments, const FreedesktopFileManager::Ended&) {
            launches.push_back({program, arguments});
        }};
    std::vector<Launch> launches;
    const std::filesystem::path folder = std::filesystem::path("/tmp") / "Мои фото" / "день 1";
};

// Serves a fake file manager on a connection of its own for the scope's lifetime.
class ServedFileManager {
public:
    ServedFileManager() : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-file-manager")) {
        registered =
            connection_.registerObject("/org/freedesktop/FileManager1", &fake, QDBusConnection::ExportAllSlots) &&
            connection_.registerService(fileManagerName);
    }
    ~ServedFileManager() {
        connection_.unregisterService(fileManagerName);
        connection_.unregisterObject("/org/freedesktop/FileManager1");
        QDBusConnection::disconnectFromBus("fake-file-manager");
    }
    FakeFileManager1 fake;
    bool registered = false;

private:
    QDBusConnection connection_;
};

TEST_F(FileManagerBusTest, TheFileManagerShowsTheItemsSelected) {
    ServedFileManager served;
    ASSERT_TRUE(served.registered);
    manager.reveal({folder / "IMG 1#.jpg", folder / "b.png"});
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return !served.fake.shown.empty(); }));
    EXPECT_EQ(served.fake.shown[0], (QStringList{"file:///tmp/%D0%9C%D0%BE%D0%B8%20%D1%84%D0%BE%D1%82%D0%BE/"
                                                 "%D0%B4%D0%B5%D0%BD%D1%8C%201/IMG%201%23.jpg",
                                                 "file:///tmp/%D0%9C%D0%BE%D0%B8%20%D1%84%D0%BE%D1%82%D0%BE/"
                                                 "%D0%B4%D0%B5%D0%BD%D1%8C%201/b.png"}));
    // The reply arrives after the call: nothing falls back.
    zr::test::processPendingEvents();
    EXPECT_TRUE(launches.empty());
}

TEST_F(FileManagerBusTest, WithoutAFileManagerTheFolderOpens) {
    manager.reveal({folder / "a.jpg"});
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return !launches.empty(); }));
    EXPECT_EQ(launches[0].program, "xdg-open");
    EXPECT_EQ(launches[0].arguments, QStringList{QString::fromStdString(folder.string())});

    // A folder is itself what is opened.
    const auto existing = std::filesystem::temp_directory_path();
    manager.reveal({existing});
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return launches.size() == 2; }));
    EXPECT_EQ(launches[1].arguments, QStringList{QString::fromStdString(existing.string())});
}

TEST_F(FileManagerBusTest, AnErrorReplyFallsBackToTheFolder) {
    ServedFileManager served;
    ASSERT_TRUE(served.registered);
    served.fake.refuses = true;
    manager.reveal({folder / "a.jpg"});
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return !launches.empty(); }));
    EXPECT_EQ(served.fake.shown.size(), 1u);
    EXPECT_EQ(launches[0].arguments, QStringList{QString::fromStdString(folder.string())});
}

}  // namespace
}  // namespace zr::desktop

#include "FileManagerBusTest.moc"
