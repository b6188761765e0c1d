// The main window's frame across starts, on two offscreen screens side by side (this program's
// own main describes them to the offscreen platform; its default screen is smaller than the
// window's minimum): the first start centres the default size, a frame saved at quit comes back
// at the next start, on its screen, and a saved frame that no longer fits is brought whole onto
// a screen at no less than the minimum. The real program restores and saves the frame as well.
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "platform/UserDefaults.h"
#include "support/EventLoop.h"
#include "support/FileText.h"
#include "support/RunningApplication.h"
#include "support/TempHome.h"

namespace zr::app {
namespace {

namespace fs = std::filesystem;

// In points; the offscreen screens' sizes are given in device pixels, at the scale factor of the
// run.
const QRect primaryScreen(0, 0, 1920, 1080);
const QRect secondScreen(1920, 0, 2560, 1440);
// False when the caller chose a display of their own: its screens are not these.
bool screensDescribed = false;

// The frame bytes a plain window of that geometry saves: no minimum holds it.
QByteArray frameOf(const QRect& geometry) {
    QWidget window;
    window.setGeometry(geometry);
    return window.saveGeometry();
}

// Centred up to the frame's margins and rounding.
bool centredOn(const QRect& window, const QRect& screen) {
    const QPoint offset = window.center() - screen.center();
    return std::abs(offset.x()) <= 2 && std::abs(offset.y()) <= 2;
}

bool liesOnAScreen(const QRect& frame) {
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().contains(frame)) return true;
    return false;
}

class WindowFrame : public testing::Test {
protected:
    void SetUp() override {
        if (!screensDescribed) GTEST_SKIP() << "the screens are the display's, not the described ones";
    }
    void showAndSettle(MainWindow& window) {
        window.show();
        zr::test::processEventsUntil([&] { return window.isVisible(); });
        QApplication::processEvents();
    }
    void storeFrame(const QByteArray& bytes) {
        defaults.setData(MainWindow::frameKey, std::string_view(bytes.constData(), std::size_t(bytes.size())));
    }

    zr::test::TempHome home;
    platform::UserDefaults defaults{home.root() / "defaults.json"};
};

TEST_F(WindowFrame, TheScreensAreTheOnesThisProgramDescribes) {
    // Every other case depends on them.
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    EXPECT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), primaryScreen);
    EXPECT_EQ(QGuiApplication::screens().at(1)->availableGeometry(), secondScreen);
}

TEST_F(WindowFrame, TheFirstStartCentresTheDefaultSizeOnThePrimaryScreen) {
    struct Case {
        const char* name;
        std::optional<QByteArray> stored;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt},
        {"unreadable bytes", QByteArray("not a frame at all")},
        {"empty", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.remove(MainWindow::frameKey);
        if (c.stored) storeFrame(*c.stored);
        MainWindow window(defaults);
        showAndSettle(window);
        EXPECT_EQ(window.geometry().size(), QSize(MainWindow::defaultWidth, MainWindow::defaultHeight));
        EXPECT_TRUE(centredOn(window.geometry(), primaryScreen));
        EXPECT_EQ(window.screen(), QGuiApplication::primaryScreen());
        EXPECT_FALSE(window.isMaximized());
    }
}

TEST_F(WindowFrame, AFrameSavedAtQuitComesBackAtTheNextStart) {
    struct Case {
        const char* name;
        QRect geometry;
        bool maximised;
        int screen;
    };
    const Case cases[] = {
        {"moved and resized on the primary screen", QRect(100, 60, 1200, 760), false, 0},
        {"on the second screen", QRect(2300, 200, 1700, 1000), false, 1},
        {"the minimum near a corner", QRect(10, 60, MainWindow::minimumWidth, MainWindow::minimumHeight), false, 0},
        {"maximised on the second screen", QRect(2100, 120, 1300, 800), true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.remove(MainWindow::frameKey);
        {
            MainWindow previous(defaults);
            showAndSettle(previous);
            previous.setGeometry(c.geometry);
            if (c.maximised) previous.setWindowState(Qt::WindowMaximized);
            QApplication::processEvents();
            previous.saveFrame();
        }
        MainWindow next(defaults);
        showAndSettle(next);
        EXPECT_EQ(next.screen(), QGuiApplication::screens().at(c.screen));
        EXPECT_EQ(next.isMaximized(), c.maximised);
        if (c.maximised) {
            // Un-maximising goes back to where the window was before.
            EXPECT_EQ(next.normalGeometry(), c.geometry);
            EXPECT_TRUE(secondScreen.contains(next.geometry()));
        } else {
            EXPECT_EQ(next.geometry(), c.geometry);
        }
    }
}

TEST_F(WindowFrame, ASavedFrameThatNoLongerFitsComesBackWholeOnAScreenAtLeastTheMinimum) {
    struct Case {
        const char* name;
        QRect saved;
    };
    const Case cases[] = {
        {"smaller than the minimum", QRect(200, 150, 400, 300)},
        {"off every screen (its screen unplugged)", QRect(9000, 9000, 1300, 800)},
        {"left of and above every screen", QRect(-3000, -2000, 1300, 800)},
        {"half off the primary screen's bottom", QRect(600, 700, 1200, 760)},
        {"larger than every screen", QRect(0, 0, 6000, 3000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeFrame(frameOf(c.saved));
        MainWindow window(defaults);
        showAndSettle(window);
        const QRect frame = window.frameGeometry();
        EXPECT_TRUE(liesOnAScreen(window.geometry()))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_GE(window.width(), MainWindow::minimumWidth);
        EXPECT_GE(window.height(), MainWindow::minimumHeight);
    }
}

TEST_F(WindowFrame, AFrameThatFitsKeepsItsPlaceAndOnlyGrowsToTheMinimum) {
    // A small saved frame grows where it lies instead of jumping to the default place.
    storeFrame(frameOf(QRect(200, 150, 400, 300)));
    MainWindow window(defaults);
    showAndSettle(window);
    EXPECT_EQ(window.geometry(), QRect(200, 150, MainWindow::minimumWidth, MainWindow::minimumHeight));
}

// ---- The real program: restored as it starts, saved as it quits.

const fs::path executable = ZR_APP_EXECUTABLE;

std::optional<QRect> restoredGeometry(const platform::UserDefaults& store) {
    const auto saved = store.data(MainWindow::frameKey);
    if (!saved) return std::nullopt;
    QWidget probe;
    if (!probe.restoreGeometry(QByteArray::fromStdString(*saved))) return std::nullopt;
    return probe.geometry();
}

TEST(WindowFrameProcess, TheProgramSavesItsFrameAtQuitAndRestoresItAtTheNextStart) {
    if (!zr::app::screensDescribed) GTEST_SKIP() << "the screens are the display's, not the described ones";
    zr::test::TempHome home;
    zr::test::TempDir folder;
    platform::UserDefaults store(platform::UserDefaults::standardFile());
    const auto runOnce = [&](int index) {
        const std::string name = "start" + std::to_string(index);
        const pid_t instance = zr::test::spawnProgram(executable, {}, folder.path(), name);
        ASSERT_GT(instance, 0);
        const auto output = [&] { return zr::test::readFileText(folder.path() / (name + ".out")); };
        const auto running = zr::test::waitForInstance(executable, instance);
        if (running != instance) {
            ::kill(instance, SIGKILL);
            zr::test::waitForExit(instance);
            FAIL() << "the instance did not start: " << output();
        }
        ::kill(instance, SIGTERM);
        const auto status = zr::test::waitForExit(instance);
        if (!status) {
            ::kill(instance, SIGKILL);
            zr::test::waitForExit(instance);
        }
        ASSERT_EQ(status, 0) << output();
    };

    ASSERT_NO_FATAL_FAILURE(runOnce(0));
    const auto first = restoredGeometry(store);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->size(), QSize(MainWindow::defaultWidth, MainWindow::defaultHeight));
    EXPECT_TRUE(centredOn(*first, primaryScreen));

    // As if the person had moved the window to the second screen before quitting.
    const QRect moved(2400, 300, 1500, 950);
    {
        const QByteArray bytes = frameOf(moved);
        store.setData(MainWindow::frameKey, std::string_view(bytes.constData(), std::size_t(bytes.size())));
    }
    ASSERT_NO_FATAL_FAILURE(runOnce(1));
    EXPECT_EQ(restoredGeometry(store), moved);
}

}  // namespace
}  // namespace zr::app

// Two screens for the offscreen platform, written to a file it reads when the application
// starts; a display the caller chose is left alone.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // The program started here never reaches the person's session bus.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    std::string screens;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform == nullptr || std::string_view(platform) == "offscreen") {
        const char* factorText = std::getenv("QT_SCALE_FACTOR");
        const double factor = factorText ? std::max(1.0, std::atof(factorText)) : 1.0;
        const auto pixels = [factor](int points) { return std::to_string(int(points * factor)); };
        // Scaled, Qt keeps each screen's corner where the platform puts it and divides its size.
        const auto screen = [&](const char* name, const QRect& r) {
            return std::string("{\"name\": \"") + name + "\", \"x\": " + std::to_string(r.x()) +
                   ", \"y\": " + std::to_string(r.y()) + ", \"width\": " + pixels(r.width()) +
                   ", \"height\": " + pixels(r.height()) + ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}";
        };
        std::string pattern = (std::filesystem::temp_directory_path() / "zr-screens-XXXXXX").string();
        const int descriptor = mkstemp(pattern.data());
        if (descriptor < 0) return 1;
        ::close(descriptor);
        screens = pattern;
        std::ofstream(screens) << "{\"screens\": [" << screen("primary", zr::app::primaryScreen) << ", "
                               << screen("second", zr::app::secondScreen) << "]}\n";
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).c_str(), 1);
        zr::app::screensDescribed = true;
    }
    int result = 1;
    {
        QApplication application(argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (!screens.empty()) std::filesystem::remove(screens);
    return result;
}
