/*
 * Checks that installing a plugin does its work on a background lane and brings one user message
 * back to the main thread, or none where there is nothing to say. The installer works on real
 * files under temporary roots, while a manual lane holds the work until a test releases it.
 * Results come back through Qt's event loop, so a test has to alternate between running the lane
 * and processing events. The last test covers the refresh at launch, which uses the same lane but
 * reports nothing.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QObject>

#include <cerrno>
#include <cstring>

#include "host/PluginInstallation.h"
#include "host/plugins/PayloadChecksum.h"
#include "host/plugins/PluginInstallError.h"
#include "host/plugins/PluginTestRoots.h"
#include "platform/Files.h"
#include "support/EventLoop.h"
#include "support/ManualLane.h"

namespace zr::host {
namespace {

namespace fs = std::filesystem;
using plugins::PluginHost;

// Stands in for access and keeps its contract: -1 with errno set to EACCES for paths in the
// scripts folder, and the real answer for the rest. This makes the folder look read-only whatever
// rights the test runs with.
int scriptsAreReadOnly(const char* path, int mode) {
    if (std::strstr(path, "Presets/Scripts") != nullptr) {
        errno = EACCES;
        return -1;
    }
    return ::access(path, mode);
}

struct Installation {
    test::PluginTestRoots world;
    test::ManualLane lane;
    QObject context;
    // The outer optional is empty until the callback has run; the inner one is empty when the
    // installation finished with nothing to tell the user. Merging them would hide a callback that
    // never came.
    std::optional<std::optional<QString>> message;

    void install(PluginHost host, const std::string& version = "1.2.0") {
        installPlugin(host, std::make_shared<const plugins::PluginInstaller>(world.installer(version)), lane, &context,
                      [this](std::optional<QString> text) { message = std::move(text); });
    }
    // Runs the lane's items one by one, each delivery before the next item, as the main thread
    // and the lane take turns.
    void runToEnd() {
        // The limit of ten rounds turns a callback that never arrives into a failed expectation
        // instead of an endless loop.
        for (int step = 0; step < 10 && !message; ++step) {
            if (lane.waitingCount() > 0) lane.runNext();
            test::processPendingEvents();
        }
    }
};

TEST(PluginInstallation, CaptureOneAnswersAtOnceWithNothing) {
    Installation installation;
    installation.install(PluginHost::captureOne);
    ASSERT_TRUE(installation.message);
    EXPECT_EQ(*installation.message, std::nullopt);
    EXPECT_EQ(installation.lane.waitingCount(), 0u);
}

TEST(PluginInstallation, LightroomReportsSuccessAndFailureInItsMessage) {
    Installation installation;
    test::writeFileText(installation.world.roots().payloads / "Lightroom/ZorvikaDavurodAI.lrplugin/Info.lua", "");
    installation.install(PluginHost::lightroom);
    EXPECT_FALSE(installation.message) << "the work waits for its lane";
    installation.runToEnd();
    EXPECT_EQ(installation.message,
              std::optional<QString>(QStringLiteral("Плагин Lightroom установлен. Перезапустите Lightroom Classic")));

    // A fresh set of roots without a payload, so there is nothing to copy and the installation
    // fails. The check covers just the start of the message, because the reason follows it.
    Installation failing;
    failing.install(PluginHost::lightroom);
    failing.runToEnd();
    ASSERT_TRUE(failing.message && *failing.message);
    EXPECT_TRUE((*failing.message)->startsWith(QStringLiteral("Не удалось установить плагин Lightroom: ")));
}

TEST(PluginInstallation, PhotoshopPanelAndScriptsTogether) {
    Installation installation;
    installation.world.writePanelPayload();
    installation.world.writeScriptsPayload();
    installation.world.addPhotoshop("Adobe Photoshop 2025", false);
    installation.install(PluginHost::photoshop);
    installation.runToEnd();
    EXPECT_EQ(installation.message,
              std::optional<QString>(QStringLiteral(
                  "Панель Photoshop установлена, сценарии добавлены в «Файл → Сценарии». Перезапустите Photoshop")));
}

TEST(PluginInstallation, APanelFailureAndARefusedAdministratorStepLeaveOnlyTheFailure) {
    Installation installation;
    installation.world.writePanelPayload();
    installation.world.writeScriptsPayload();
    installation.world.addPhotoshop("Adobe Photoshop 2025", false);
    auto installer = installation.world.installer("1.2.0");
    // The registry is valid JSON but holds a list, which the installer reports as unreadable, so
    // the panel's part fails while its payload is in place.
    test::writeFileText(installer.registryFile(), "[]");
    platform::setAccessProbe(scriptsAreReadOnly);
    installation.install(PluginHost::photoshop);
    installation.runToEnd();
    // The probe is shared by the whole process, so it is taken out before the checks and cannot
    // affect later tests.
    platform::setAccessProbe(nullptr);

    // The backup's name carries the first 12 hex digits of the SHA-256 of the old contents. The
    // test computes it from the same "[]" it wrote, and the message must mention the panel's
    // failure but not the scripts.
    const std::string backup = "PS.json.broken-" + plugins::sha256Hex("[]").substr(0, 12);
    EXPECT_EQ(installation.message, std::optional<QString>(QString::fromStdString(
                                        "Панель Photoshop установить не удалось: " +
                                        plugins::PluginInstallError::registryUnreadable(backup).userMessage() +
                                        ". Перезапустите Photoshop")));
}

TEST(PluginInstallation, TheLaunchRefreshIsOneItemThatReportsNothing) {
    test::PluginTestRoots world;
    world.writePanelPayload();
    auto installer = std::make_shared<const plugins::PluginInstaller>(world.installer("1.2.0"));
    // The marker asks for the panel, so the refresh installs it although no version is present
    // yet. Nothing changes until the lane runs its single item; then the installed version reads
    // 1.2.0.
    test::writeFileText(installer->panelRequestMarker(), "");
    test::ManualLane lane;
    refreshInstalledPlugins(installer, lane);
    EXPECT_EQ(installer->installedPanelVersion(), std::nullopt);
    ASSERT_EQ(lane.waitingCount(), 1u);
    lane.runNext();
    EXPECT_EQ(installer->installedPanelVersion(), "1.2.0");
}

}  // namespace
}  // namespace zr::host
