// The payloads the build ships beside Info.json, installed as the product installs them.
#include <gtest/gtest.h>

#include "PluginTestRoots.h"
#include "host/plugins/PayloadChecksum.h"
#include "platform/Json.h"
#include "settings/AppVersion.h"

namespace zr::host::plugins {
namespace {

namespace fs = std::filesystem;

// The build passes this path in as a macro, so the tests read the real payload folder and not a
// written copy.
const fs::path shippedPayloads = ZR_PLUGIN_PAYLOADS;

TEST(ShippedPayload, ThePanelNamesItselfAndReachesOnlyTheBridge) {
    const auto manifest = platform::parseJson(test::readFileText(shippedPayloads / "Photoshop/UXP/manifest.json"));
    EXPECT_EQ(manifest["id"], "net.zorvika.davurod.ps");
    // Ties the manifest to the program's version: raising one without the other fails here.
    EXPECT_EQ(manifest["version"], settings::appVersion());
    EXPECT_EQ(manifest["host"]["app"], "PS");
    // The whole list is compared, so an additional domain or a different port fails as well as a
    // missing one.
    EXPECT_EQ(manifest["requiredPermissions"]["network"]["domains"], platform::ordered_json{"http://127.0.0.1:47463"});
    // The template must not be shipped next to the manifest.
    EXPECT_FALSE(fs::exists(shippedPayloads / "Photoshop/UXP/manifest.json.in"));
    for (const char* file : {"index.html", "main.js", "bridge-client.js"})
        EXPECT_TRUE(fs::is_regular_file(shippedPayloads / "Photoshop/UXP" / file)) << file;
}

TEST(ShippedPayload, InstallsIntoAnEmptyHomeAndThenNeedsNoRefresh) {
    test::PluginTestRoots world;
    // Replaces the world's own payload path, and has to come before installer() is called with the
    // roots.
    world.roots().payloads = shippedPayloads;
    world.addPhotoshop("Adobe Photoshop 2025", false);
    auto installer = world.installer(settings::appVersion());
    EXPECT_FALSE(fs::exists(installer.panelPackage())) << "no package ships: the folder's checksum stands in";
    // ASSERT stops the test here, since the steps after it would have no payload to install or
    // compare with.
    ASSERT_TRUE(installer.panelPayloadChecksum());
    ASSERT_TRUE(payloadChecksum(installer.lightroomPayloadFolder()));

    installer.installPhotoshopPanel();
    installer.installLightroomPlugin();
    // The Photoshop folder began without scripts, yet the status below counts them in 1 из 1, so
    // they are in place once these three calls are done.
    EXPECT_EQ(installer.scriptsCopyCommand(), std::string());

    EXPECT_TRUE(installer.installedPanelMatchesPayload());
    EXPECT_FALSE(installer.panelNeedsRefresh());
    EXPECT_FALSE(installer.lightroomPluginNeedsRefresh());
    EXPECT_TRUE(fs::exists(installer.installedLightroomFolder() / "Info.lua"));
    const auto statuses = installer.pluginStatuses();
    EXPECT_EQ(statuses[0].detail, "Панель: «Плагины → Zorvika Davurod AI» · сценарии: «Файл → Сценарии» (1 из 1)");
    EXPECT_TRUE(statuses[1].pluginInstalled);
}

}  // namespace
}  // namespace zr::host::plugins
