/*
 * These tests compare the installer's status lines, its install messages and its launch refresh
 * with exact expected values. Most work the same way: build a PluginTestRoots world, lay out
 * folders and files in it, make an installer for a given version, then compare what it reports or
 * leaves behind. The state lies on disk, so a test can change a file between two calls and expect
 * the same installer object to notice. Each world is declared before its installer and is
 * therefore destroyed after it.
 */
#include <gtest/gtest.h>

#include "PluginTestRoots.h"
#include "host/plugins/PayloadChecksum.h"

namespace zr::host::plugins {
namespace {

namespace fs = std::filesystem;
using test::readFileText;
using test::writeFileText;

// Shared by two tests because this text does not depend on whether Capture One is found: only the
// flags of its status change.
const std::string captureOneDetail =
    "Плагин не нужен: «Изображение → Редактировать с помощью → Zorvika Davurod AI», затем «Готово — в Capture One» "
    "вернёт фото";

TEST(PluginStatuses, NothingFoundOnAnEmptyComputer) {
    test::PluginTestRoots world;
    EXPECT_EQ(world.installer("1.0").pluginStatuses(),
              (std::vector<PluginStatus>{
                  {PluginHost::photoshop, false, false, "Photoshop не найден в папке «Программы»"},
                  {PluginHost::lightroom, false, false, "Lightroom Classic не найден"},
                  {PluginHost::captureOne, false, false, captureOneDetail},
              }));
}

TEST(PluginStatuses, TwoPhotoshopsWithScriptsInOneAndThePanelNowhere) {
    test::PluginTestRoots world;
    world.addPhotoshop("Adobe Photoshop 2024", true);
    world.addPhotoshop("Adobe Photoshop 2025", false);
    fs::create_directories(world.roots().applications / "Adobe Lightroom Classic/Adobe Lightroom Classic.app");
    fs::create_directories(world.roots().applications / "Capture One.app");

    const auto statuses = world.installer("1.0").pluginStatuses();

    // Scripts alone are enough to set the second flag, although no panel is installed. The count
    // is of Photoshop folders, not of scripts: one of the two has them, hence 1 из 2.
    EXPECT_EQ(statuses[0], (PluginStatus{PluginHost::photoshop, true, true,
                                         "Панель не установлена · сценарии: «Файл → Сценарии» (1 из 2)"}));
    EXPECT_EQ(statuses[1], (PluginStatus{PluginHost::lightroom, true, false, "Плагин не установлен"}));
    // Both flags turn true with just the application folder created, so this host has no separate
    // installed state, and the detail stays the one used when it is absent.
    EXPECT_EQ(statuses[2], (PluginStatus{PluginHost::captureOne, true, true, captureOneDetail}));
}

TEST(PluginStatuses, InstalledPluginsCountWithoutTheirHosts) {
    test::PluginTestRoots world;
    auto installer = world.installer("1.0");
    // The bare folder counts as an installed plug-in: nothing is written into it, and its version
    // 0.5 differs from the installer's 1.0.
    fs::create_directories(installer.installedPanelFolder("0.5"));
    fs::create_directories(installer.installedLightroomFolder());

    const auto statuses = installer.pluginStatuses();
    // The two hosts word this case differently. Photoshop's detail reports the missing host even
    // though the panel is there, while Lightroom's detail describes the installed plug-in.
    EXPECT_EQ(statuses[0],
              (PluginStatus{PluginHost::photoshop, false, true, "Photoshop не найден в папке «Программы»"}));
    EXPECT_EQ(statuses[1], (PluginStatus{PluginHost::lightroom, false, true,
                                         "«Файл → Дополнения плагина → Zorvika Davurod AI» и шаг экспорта"}));

    // The installer made before this folder existed must see it, so statuses have to be worked out
    // afresh on each call. With the host present the detail switches to the panel and the scripts.
    world.addPhotoshop("Adobe Photoshop 2025", false);
    EXPECT_EQ(installer.pluginStatuses()[0].detail, "Панель: «Плагины → Zorvika Davurod AI» · сценарии не установлены");
}

TEST(PluginStatuses, HostsByRawValue) {
    for (PluginHost host : allPluginHosts) EXPECT_EQ(pluginHostFromRawValue(rawValue(host)), host);
    EXPECT_EQ(rawValue(PluginHost::captureOne), "captureOne");
    // The lookup is exact. A capital letter is enough to miss, and a miss gives nullopt rather
    // than an error or a default host.
    EXPECT_EQ(pluginHostFromRawValue("Photoshop"), std::nullopt);
}

TEST(InstallMessages, AsTheUserReadsThem) {
    // The first argument is the panel's error text, where nullopt means success. The second says
    // whether the scripts were added.
    EXPECT_EQ(photoshopInstallMessage(std::nullopt, true),
              "Панель Photoshop установлена, сценарии добавлены в «Файл → Сценарии». Перезапустите Photoshop");
    // The error is placed inside the sentence, and false drops the clause about scripts. The
    // request to restart stays even after a failure, unlike in the Lightroom message below.
    EXPECT_EQ(photoshopInstallMessage(std::string("нет места"), false),
              "Панель Photoshop установить не удалось: нет места. Перезапустите Photoshop");
    EXPECT_EQ(lightroomInstallMessage(std::nullopt), "Плагин Lightroom установлен. Перезапустите Lightroom Classic");
    EXPECT_EQ(lightroomInstallMessage(std::string("нет места")), "Не удалось установить плагин Lightroom: нет места");
}

TEST(LaunchRefresh, ARequestedPanelIsInstalledAndTheRequestRemoved) {
    test::PluginTestRoots world;
    world.writePanelPayload();
    auto installer = world.installer("1.2.0");
    // The marker is an empty file: its existence is the whole request. No panel is installed
    // beforehand, so nothing else could trigger the install.
    writeFileText(installer.panelRequestMarker(), "");

    installer.refreshInstalledPlugins();

    EXPECT_EQ(installer.installedPanelVersion(), "1.2.0");
    EXPECT_FALSE(fs::exists(installer.panelRequestMarker()));
}

TEST(LaunchRefresh, TheRequestStaysUntilThePanelCanBeInstalled) {
    test::PluginTestRoots world;
    world.writePanelPayload();
    auto installer = world.installer("1.2.0");
    writeFileText(installer.panelRequestMarker(), "");
    fs::create_directories(installer.installedPanelFolder("1.0.0"));
    // A registry that does not parse must stop the install before anything is replaced. The checks
    // below show the broken text kept as it was and panel 1.0.0 still in place.
    writeFileText(installer.registryFile(), "{broken");

    installer.refreshInstalledPlugins();

    // Keeping the marker is what lets a later launch try again. Removing it before the install
    // succeeds would lose the request.
    EXPECT_TRUE(fs::exists(installer.panelRequestMarker()));
    EXPECT_EQ(readFileText(installer.registryFile()), "{broken");
    EXPECT_EQ(installer.installedPanelVersion(), "1.0.0");

    // An empty object is a valid registry, so the second refresh goes through, replaces 1.0.0 with
    // 1.2.0 and only then drops the marker.
    writeFileText(installer.registryFile(), "{}");
    installer.refreshInstalledPlugins();
    EXPECT_FALSE(fs::exists(installer.panelRequestMarker()));
    EXPECT_EQ(installer.installedPanelVersion(), "1.2.0");
}

TEST(LaunchRefresh, RefreshesOnlyWhatIsInstalledAndScriptsThatAreThere) {
    test::PluginTestRoots world;
    world.writePanelPayload();
    world.writeScriptsPayload();
    writeFileText(world.roots().payloads / "Lightroom/ZorvikaDavurodAI.lrplugin/Info.lua", "return {}");
    const fs::path withScripts = world.addPhotoshop("Adobe Photoshop 2024", true);
    const fs::path withoutScripts = world.addPhotoshop("Adobe Photoshop 2025", false);
    auto installer = world.installer("1.2.0");

    installer.refreshInstalledPlugins();
    // Payloads for both plug-ins are available, yet neither is installed, because there is no
    // earlier copy and no request.
    EXPECT_EQ(installer.installedPanelVersion(), std::nullopt);
    EXPECT_EQ(installer.installedLightroomPluginVersion(), std::nullopt);
    // addPhotoshop wrote "old" into this script, so finding the payload's text proves that the
    // file was overwritten.
    EXPECT_EQ(readFileText(withScripts / "Presets/Scripts/Zorvika Davurod AI.jsx"), "// Zorvika Davurod AI.jsx");
    EXPECT_FALSE(PluginInstaller::hasAllScripts(withoutScripts));

    // An installed plug-in whose version matches but whose checksum was never recorded.
    fs::create_directories(installer.installedLightroomFolder());
    // This equals the installer's version, so comparing versions alone would find nothing to do
    // and Info.lua would never appear.
    writeFileText(installer.installedLightroomFolder() / ".zorvika-version", "1.2.0");
    installer.refreshInstalledPlugins();
    EXPECT_EQ(readFileText(installer.installedLightroomFolder() / "Info.lua"), "return {}");
    EXPECT_EQ(readFileText(installer.installedLightroomFolder() / ".zorvika-checksum"),
              *payloadChecksum(installer.lightroomPayloadFolder()));

    // An outdated panel is brought up to date without being asked for.
    fs::create_directories(installer.installedPanelFolder("1.0.0"));
    installer.refreshInstalledPlugins();
    EXPECT_EQ(installer.installedPanelVersion(), "1.2.0");
    // The version is part of the folder's path, so the old panel would stay beside the new one if
    // the refresh did not remove it.
    EXPECT_FALSE(fs::exists(installer.installedPanelFolder("1.0.0")));
    EXPECT_FALSE(installer.panelNeedsRefresh());
}

}  // namespace
}  // namespace zr::host::plugins
