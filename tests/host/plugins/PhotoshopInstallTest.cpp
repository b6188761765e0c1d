/*
 * Installs the Photoshop panel and scripts into a temporary tree and checks both routes for the
 * panel. If a package and an installer agent are present, the agent is tried first; if it fails,
 * must be stopped or installs another version, the installer copies the panel and edits the
 * plug-in registry itself. Shell scripts play the agent, and a replaced access probe plays
 * read-only folders. The script tests check that writable folders are served directly and the
 * others lead to a shell command, which can be wrapped for administrator rights.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "host/plugins/PayloadChecksum.h"
#include "host/plugins/PluginInstallError.h"
#include "host/plugins/PluginRoots.h"
#include "platform/Files.h"
#include "PluginTestRoots.h"

namespace zr::host::plugins {
namespace {

namespace fs = std::filesystem;
using test::readFileText;
using test::writeFileText;

// The registry entry expected for version 1.2.0, compared as text. Its keys are in alphabetical
// order and its slashes are written as \/, so a change of the JSON writer's format fails the tests
// that use it.
const std::string entry120 =
    R"({"hostMinVersion":"23.3.0","name":"Zorvika Davurod AI","path":"$localPlugins\/External\/)"
    R"(net.zorvika.davurod.ps_1.2.0","pluginId":"net.zorvika.davurod.ps","status":"enabled","type":"uxp",)"
    R"("versionString":"1.2.0"})";

// The agent is started as a program, so the script needs its interpreter line and the owner's
// execute permission. A second call replaces the agent before it.
void writeAgent(const fs::path& agent, const std::string& body) {
    writeFileText(agent, "#!/bin/sh\n" + body + "\n");
    fs::permissions(agent, fs::perms::owner_all);
}

// The probe is shared by the whole process, so the destructor clears it even when an ASSERT leaves
// the test early. It sets null instead of the previous probe, so two of these must not be nested.
class ScopedAccessProbe {
public:
    explicit ScopedAccessProbe(platform::AccessProbe probe) { platform::setAccessProbe(probe); }
    ~ScopedAccessProbe() { platform::setAccessProbe(nullptr); }
};

// Folders whose path names a beta are not writable for this user.
int betaIsReadOnly(const char* path, int mode) {
    // Answers as access does on failure, with -1 and errno set. Unlike changed permission bits,
    // this also holds when the tests run as root.
    if (std::strstr(path, "Beta") != nullptr) {
        errno = EACCES;
        return -1;
    }
    return ::access(path, mode);
}

TEST(PhotoshopPanel, HighestInstalledVersionWinsByNumberNotText) {
    test::PluginTestRoots world;
    auto installer = world.installer("1.0.0");
    EXPECT_EQ(installer.installedPanelVersion(), std::nullopt);
    fs::create_directories(installer.installedPanelFolder("1.9.0"));
    // As text "1.9.0" sorts after "1.10.0", but as numbers 10 is greater than 9. The other
    // plug-in's 2.0.0 must not count, though it is the highest.
    fs::create_directories(installer.installedPanelFolder("1.10.0"));
    fs::create_directories(installer.externalPluginsFolder() / "com.other.plugin_2.0.0");
    EXPECT_EQ(installer.installedPanelVersion(), "1.10.0");
}

TEST(PhotoshopPanel, WithoutARegistryTheCopyRegistersThePanelAlone) {
    test::PluginTestRoots world;
    world.writePanelPayload();
    auto installer = world.installer("1.2.0");
    installer.installPhotoshopPanel();

    EXPECT_EQ(readFileText(installer.registryFile()), "{\"plugins\":[" + entry120 + "]}");
    EXPECT_EQ(readFileText(installer.installedPanelFolder("1.2.0") / "js/panel.js"), "console.log('panel')");
    // There is no package here, so the marker records the checksum of the panel folder. With a
    // package, the tests below expect the digest of the package's bytes instead.
    EXPECT_EQ(readFileText(installer.panelChecksumMarker()), *payloadChecksum(installer.panelPayloadFolder()));
    EXPECT_TRUE(installer.installedPanelMatchesPayload());
    EXPECT_FALSE(installer.panelNeedsRefresh());
}

TEST(PhotoshopPanel, KeepsEveryOtherMemberAndPluginAndPutsTheNewEntryLast) {
    test::PluginTestRoots world;
    world.writePanelPayload();
    auto installer = world.installer("1.2.0");
    // The members are deliberately out of alphabetical order, and the panel's own 0.9 entry stands
    // between two others, so the result shows both the sorting and the place of the new entry.
    writeFileText(installer.registryFile(),
                  R"({"zeta":1.5,"plugins":[{"pluginId":"com.other","path":"a/b"},)"
                  R"({"pluginId":"net.zorvika.davurod.ps","versionString":"0.9"},{"pluginId":"com.third"}],)"
                  R"("alpha":{"nested":true}})");
    fs::create_directories(installer.installedPanelFolder("0.9"));
    fs::create_directories(installer.externalPluginsFolder() / "com.other_1.0");

    installer.installPanelByCopy();

    // Members come out sorted, and a/b is written as a\/b. The 0.9 entry is gone from the middle,
    // the other plug-ins keep their order, and the new entry is last.
    EXPECT_EQ(readFileText(installer.registryFile()),
              R"({"alpha":{"nested":true},"plugins":[{"path":"a\/b","pluginId":"com.other"},)"
              R"({"pluginId":"com.third"},)" +
                  entry120 + R"(],"zeta":1.5})");
    EXPECT_FALSE(fs::exists(installer.installedPanelFolder("0.9")));
    EXPECT_TRUE(fs::exists(installer.externalPluginsFolder() / "com.other_1.0"));
}

TEST(PhotoshopPanel, ARegistryItCannotUnderstandIsKeptOnceAndNothingIsCopied) {
    // In turn: plugins is not a list, the text is not JSON, the top level is not an object, a list
    // item is not an object, and a string holds a byte that is not valid UTF-8.
    const std::string broken[] = {R"({"plugins":{}})", "not json", "[1,2]", R"({"plugins":[1]})",
                                  "{\"plugins\":[], \"name\":\"\xff\"}"};
    for (const std::string& bytes : broken) {
        SCOPED_TRACE(bytes);
        test::PluginTestRoots world;
        world.writePanelPayload();
        auto installer = world.installer("1.2.0");
        writeFileText(installer.registryFile(), bytes);
        // The name comes from the first 12 hex digits of the content's digest, so equal contents
        // always lead to the same backup file and different ones get their own.
        const std::string backupName = "PS.json.broken-" + sha256Hex(bytes).substr(0, 12);
        const fs::path backup = installer.registryFile().parent_path() / backupName;

        // Caught by hand because the backup name and the message for the user are checked too,
        // which EXPECT_THROW does not allow.
        try {
            installer.installPhotoshopPanel();
            ADD_FAILURE() << "installed over a broken registry";
        } catch (const PluginInstallError& error) {
            EXPECT_EQ(error.backupName(), backupName);
            EXPECT_EQ(error.userMessage(),
                      "файл списка плагинов Photoshop (PS.json) повреждён и оставлен без изменений, копия: «" +
                          backupName + "»");
        }
        EXPECT_EQ(readFileText(installer.registryFile()), bytes);
        EXPECT_EQ(readFileText(backup), bytes);
        // No plug-ins folder was created, so the registry is read and judged before any file is
        // copied.
        EXPECT_FALSE(fs::exists(installer.externalPluginsFolder()));

        // The same content is not copied again.
        writeFileText(backup, "kept");
        // If the backup were written a second time, the text put there just above would be lost.
        EXPECT_THROW(installer.installPhotoshopPanel(), PluginInstallError);
        EXPECT_EQ(readFileText(backup), "kept");
    }
}

TEST(PhotoshopPanel, ARegistryThatExistsButCannotBeReadIsNeverReplaced) {
    test::PluginTestRoots world;
    world.writePanelPayload();
    auto installer = world.installer("1.2.0");
    // A folder in the registry's place: it is there, but nothing can be read from it.
    fs::create_directories(installer.registryFile() / "inside");

    // A registry that cannot be read gives a file system error, not the one for broken content, as
    // there are no bytes to judge or back up.
    EXPECT_THROW(installer.installPhotoshopPanel(), fs::filesystem_error);

    EXPECT_TRUE(fs::is_directory(installer.registryFile() / "inside"));
    EXPECT_FALSE(fs::exists(installer.externalPluginsFolder()));
}

TEST(PhotoshopPanel, AnInstalledPanelDifferingOnlyInItsManifestMatches) {
    test::PluginTestRoots world;
    world.writePanelPayload();
    auto installer = world.installer("1.2.0");
    installer.installPanelByCopy();
    const fs::path installed = installer.installedPanelFolder("1.2.0");

    // Only the manifest may differ. A changed or missing file elsewhere in the panel makes the
    // comparison fail.
    writeFileText(installed / "manifest.json", "{\"rewritten\": true}");
    EXPECT_TRUE(installer.installedPanelMatchesPayload());
    writeFileText(installed / "js/panel.js", "changed");
    EXPECT_FALSE(installer.installedPanelMatchesPayload());
    fs::remove(installed / "js/panel.js");
    EXPECT_FALSE(installer.installedPanelMatchesPayload());
}

TEST(PhotoshopPanel, TheAgentRouteIsTakenOnlyWhenItInstallsThisVersionExactly) {
    test::PluginTestRoots world;
    world.writePanelPayload();
    writeFileText(world.roots().payloads / "Photoshop/ZorvikaDavurodAI.ccx", "package bytes");
    auto installer = world.installer("1.2.0");
    const fs::path arguments = world.root() / "agent-arguments";
    // This agent records its arguments and then copies the payload to the folder for exactly this
    // version, which is what the installer looks for afterwards. It writes no registry.
    writeAgent(world.roots().installerAgent, "echo \"$@\" > '" + arguments.string() + "'\nmkdir -p '" +
                                                 installer.externalPluginsFolder().string() + "'\ncp -R '" +
                                                 installer.panelPayloadFolder().string() + "' '" +
                                                 installer.installedPanelFolder("1.2.0").string() + "'");

    installer.installPhotoshopPanel();

    EXPECT_EQ(readFileText(arguments),
              "--install " + (world.roots().payloads / "Photoshop/ZorvikaDavurodAI.ccx").string() + "\n");
    // The copy route always writes the registry, so its absence shows that only the agent did the
    // installation.
    EXPECT_FALSE(fs::exists(installer.registryFile())) << "the agent's installation was copied over";
    EXPECT_EQ(readFileText(installer.panelChecksumMarker()), sha256Hex("package bytes"));
}

TEST(PhotoshopPanel, AnAgentThatInstallsAnotherVersionOrFailsSendsTheInstallationToCopying) {
    // The first agent succeeds but leaves version 9.9.9, the second fails with status 3, and the
    // third ignores termination and has to be killed. All must end in the same copied
    // installation.
    const std::string agents[] = {"mkdir -p \"$EXTERNAL/net.zorvika.davurod.ps_9.9.9\"", "exit 3",
                                  "trap '' TERM\nwhile :; do :; done"};
    for (const std::string& agent : agents) {
        SCOPED_TRACE(agent);
        test::PluginTestRoots world;
        world.writePanelPayload();
        writeFileText(world.roots().payloads / "Photoshop/ZorvikaDavurodAI.ccx", "package bytes");
        // Short waits keep the agent that never ends from holding up the test.
        auto installer = world.installer(
            "1.2.0", {std::chrono::milliseconds(300), std::chrono::milliseconds(200), std::chrono::milliseconds(2000)});
        // EXTERNAL is set on the line before the agent's body, because the first agent uses it.
        writeAgent(world.roots().installerAgent,
                   "EXTERNAL='" + installer.externalPluginsFolder().string() + "'\n" + agent);

        installer.installPhotoshopPanel();

        EXPECT_EQ(readFileText(installer.registryFile()), "{\"plugins\":[" + entry120 + "]}");
        EXPECT_EQ(installer.installedPanelVersion(), "1.2.0");
        // The copy removes the panel folder of the other version that the agent left behind.
        EXPECT_FALSE(fs::exists(installer.installedPanelFolder("9.9.9")));
        EXPECT_EQ(readFileText(installer.panelChecksumMarker()), sha256Hex("package bytes"));
    }
}

TEST(InstallerAgent, ReportsTheExitStatusAndNothingForAnAgentThatMustBeStopped) {
    test::PluginTestRoots world;
    auto installer = world.installer(
        "1.0.0", {std::chrono::milliseconds(200), std::chrono::milliseconds(200), std::chrono::milliseconds(2000)});
    // A missing agent gives the same empty result as one that had to be stopped; callers cannot
    // tell the two apart.
    EXPECT_EQ(installer.runInstallerAgent({}), std::nullopt) << "no agent";
    writeAgent(world.roots().installerAgent, "exit 7");
    EXPECT_EQ(installer.runInstallerAgent({"--install", "x"}), 7);

    writeAgent(world.roots().installerAgent, "trap '' TERM\nwhile :; do :; done");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(installer.runInstallerAgent({}), std::nullopt);
    // The last wait alone may take 2000 ms, so staying under two seconds shows that the installer
    // returns once the killed agent has ended instead of using up the whole wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(PhotoshopScripts, ReadOnlyFoldersGetOneQuotedCopyCommandForEveryInstallation) {
    test::PluginTestRoots world;
    world.writeScriptsPayload();
    const fs::path writable = world.addPhotoshop("Adobe Photoshop 2024", false);
    const fs::path beta = world.addPhotoshop("Adobe Photoshop 'Beta'", false);
    world.addPhotoshop("Adobe Photoshop Without Scripts Folder", false);
    // An installation without its Presets folder must not appear in the command.
    fs::remove_all(world.roots().applications / "Adobe Photoshop Without Scripts Folder/Presets");
    auto installer = world.installer("1.0.0");
    ScopedAccessProbe probe(betaIsReadOnly);

    // One read-only folder is enough to put both installations in the command, even though the
    // writable one already receives its scripts during this call.
    const auto command = installer.scriptsCopyCommand();

    ASSERT_TRUE(command);
    std::string expected;
    // "'" sorts before "2".
    for (const fs::path& folder : {beta, writable}) {
        for (std::string_view script : photoshopScriptNames) {
            // Joined with &&, so a failed copy stops the ones after it and the whole command
            // reports the failure.
            if (!expected.empty()) expected += " && ";
            std::string destination = (folder / "Presets/Scripts").string() + "/" + std::string(script);
            std::string source = (installer.scriptsPayloadFolder() / std::string(script)).string();
            auto quoted = [](std::string text) {
                std::string out = "'";
                // Inside single quotes the shell has no escape, so each quote closes the text,
                // adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
                for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
                return out + "'";
            };
            expected += "/bin/cp -f " + quoted(source) + " " + quoted(destination);
        }
    }
    EXPECT_EQ(*command, expected);
    // Checks the quoting against a literal text too, independently of the helper above.
    EXPECT_NE(command->find("Adobe Photoshop '\\''Beta'\\''/Presets/Scripts/Zorvika Davurod AI.jsx'"),
              std::string::npos);
    EXPECT_TRUE(PluginInstaller::hasAllScripts(writable)) << "the writable folder is served at once";
    EXPECT_FALSE(PluginInstaller::hasAllScripts(beta));
}

TEST(PhotoshopScripts, NothingWithoutPhotoshopAndAnEmptyCommandWhenAllFoldersAreWritable) {
    test::PluginTestRoots world;
    world.writeScriptsPayload();
    auto installer = world.installer("1.0.0");
    // No value means that no Photoshop was found, while an empty command means that the scripts
    // are already in place and nothing is left to run. Callers must keep the two apart.
    EXPECT_EQ(installer.scriptsCopyCommand(), std::nullopt);
    const fs::path folder = world.addPhotoshop("Adobe Photoshop 2025", true);
    EXPECT_EQ(installer.scriptsCopyCommand(), std::string());
    EXPECT_EQ(readFileText(folder / "Presets/Scripts/ZorvikaDavurodCore.jsxinc"), "// ZorvikaDavurodCore.jsxinc");
}

TEST(PhotoshopScripts, TheAdministratorScriptEscapesBackslashesThenQuotes) {
    // The order matters: a\b becomes a\\b and then " becomes \". With quotes first, the backslash
    // added for each quote would be doubled in the second step and the quote would end the
    // AppleScript string early.
    EXPECT_EQ(PluginInstaller::administratorScriptSource(R"(/bin/cp -f 'a\b' '"c"')", scriptsAdministratorPrompt),
              R"(do shell script "/bin/cp -f 'a\\b' '\"c\"'" with administrator privileges with prompt )"
              R"("Zorvika Davurod AI добавит сценарии в Photoshop")");
    // A script that could not be run is reported as false, not as an exception.
    EXPECT_FALSE(PluginInstaller::runAdministratorScript("do shell script \"true\""));
}

}  // namespace
}  // namespace zr::host::plugins
