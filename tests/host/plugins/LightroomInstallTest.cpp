/*
 * Installs the Lightroom plug-in from a payload folder into a temporary tree and checks what is
 * left on disk. An installation puts the payload's files in place together with a version marker
 * and, if the payload has files, a checksum marker; the refresh check later compares both with the
 * installer's version and the payload. Staging folders lie beside the installed one and must be
 * gone after success, failure or a refresh. The last test kills a forked installer at varying
 * moments to show that the installed folder changes from old to new as a whole.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "PluginTestRoots.h"
#include "host/plugins/PayloadChecksum.h"
#include "support/ResourceLimits.h"

namespace zr::host::plugins {
namespace {

namespace fs = std::filesystem;
using test::readFileText;
using test::writeFileText;

fs::path lightroomPayload(test::PluginTestRoots& world) {
    return world.roots().payloads / "Lightroom/ZorvikaDavurodAI.lrplugin";
}

// Lists leftover staging folders, recognised by the plug-in's name with a dot before it and a
// further suffix after it. Lock files are left out, so one may remain without failing a test. The
// modules folder must exist by now, since the directory iterator throws on a missing one.
std::vector<std::string> stagingFolders(const PluginInstaller& installer) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(installer.lightroomModulesFolder())) {
        std::string name = entry.path().filename().string();
        if (name.starts_with(".ZorvikaDavurodAI.lrplugin.") && !name.ends_with(".lock")) names.push_back(name);
    }
    return names;
}

// The installed copy holds exactly the payload's files with the payload's bytes.
bool holdsPayload(const fs::path& installed, const fs::path& payload) {
    // Hidden names are not listed, so the two markers in the installed copy do not count as extra
    // files. Both lists come in the same byte order and can be compared directly.
    const auto want = regularFilesBelow(payload);
    const auto have = regularFilesBelow(installed);
    if (!want || !have || *want != *have) return false;
    for (const std::string& file : *want)
        if (readFileText(installed / file) != readFileText(payload / file)) return false;
    return true;
}

TEST(LightroomPlugin, FirstInstallationCreatesTheFolderChainWithBothMarkers) {
    test::PluginTestRoots world;
    writeFileText(lightroomPayload(world) / "Info.lua", "return {}");
    auto installer = world.installer("2.0.0");
    EXPECT_EQ(installer.installedLightroomPluginVersion(), std::nullopt);

    installer.installLightroomPlugin();

    const fs::path installed = installer.installedLightroomFolder();
    EXPECT_EQ(readFileText(installed / "Info.lua"), "return {}");
    EXPECT_EQ(readFileText(installed / ".zorvika-version"), "2.0.0");
    // The marker holds the bare digest with no line break, as the exact comparison shows.
    EXPECT_EQ(readFileText(installed / ".zorvika-checksum"), *payloadChecksum(lightroomPayload(world)));
    EXPECT_EQ(installer.installedLightroomPluginVersion(), "2.0.0");
    EXPECT_FALSE(installer.lightroomPluginNeedsRefresh());
    EXPECT_TRUE(stagingFolders(installer).empty());
}

TEST(LightroomPlugin, ReinstallingReplacesTheWholeFolder) {
    test::PluginTestRoots world;
    writeFileText(lightroomPayload(world) / "Info.lua", "old");
    // This file is in the first payload only. Copying over the old folder without replacing it
    // would leave it behind, and holdsPayload would then fail.
    writeFileText(lightroomPayload(world) / "OldOnly.lua", "gone afterwards");
    world.installer("1.0.0").installLightroomPlugin();
    fs::remove(lightroomPayload(world) / "OldOnly.lua");
    writeFileText(lightroomPayload(world) / "Info.lua", "new");

    auto installer = world.installer("1.1.0");
    EXPECT_TRUE(installer.lightroomPluginNeedsRefresh());
    installer.installLightroomPlugin();

    EXPECT_TRUE(holdsPayload(installer.installedLightroomFolder(), lightroomPayload(world)));
    EXPECT_EQ(installer.installedLightroomPluginVersion(), "1.1.0");
    EXPECT_TRUE(stagingFolders(installer).empty());
}

TEST(LightroomPlugin, AFailedInstallationRemovesItsStagingAndKeepsTheInstalledCopy) {
    test::PluginTestRoots world;
    writeFileText(lightroomPayload(world) / "Info.lua", "old");
    world.installer("1.0.0").installLightroomPlugin();
    // The 64 KiB file exceeds the 16 KiB limit set below, so writing the copy fails partway
    // through.
    writeFileText(lightroomPayload(world) / "Big.lua", std::string(64 * 1024, 'x'));

    auto installer = world.installer("1.1.0");
    {
        // The limit ends with this block, before the checks look at the result.
        test::ScopedFileSizeLimit limit(16 * 1024);
        EXPECT_THROW(installer.installLightroomPlugin(), fs::filesystem_error);
    }
    EXPECT_TRUE(stagingFolders(installer).empty());
    // The version marker still reads 1.0.0, so the failed attempt never took the place of the
    // installed copy.
    EXPECT_EQ(installer.installedLightroomPluginVersion(), "1.0.0");
    EXPECT_EQ(readFileText(installer.installedLightroomFolder() / "Info.lua"), "old");
}

TEST(LightroomPlugin, NeedsRefreshByVersionTextAndRecordedChecksum) {
    struct Case {
        const char* name;
        bool payloadHasFiles;
        // An empty text creates the installed folder but writes no version marker.
        const char* installedVersion;  // null: not installed
        const char* marker;            // null: no checksum marker; "payload": the payload's
        bool expected;
    };
    const Case cases[] = {
        {"not installed", true, nullptr, nullptr, false},
        {"other version", true, "1.0", "payload", true},
        {"same number, other text", true, "2.0.0.0", "payload", true},
        {"current", true, "2.0.0", "payload", false},
        {"marker missing, payload has one", true, "2.0.0", nullptr, true},
        {"marker differs", true, "2.0.0", "0000", true},
        {"marker but empty payload", false, "2.0.0", "0000", true},
        {"both missing", false, "2.0.0", nullptr, false},
        {"no version marker", true, "", "payload", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PluginTestRoots world;
        fs::create_directories(lightroomPayload(world));
        if (c.payloadHasFiles) writeFileText(lightroomPayload(world) / "Info.lua", "return {}");
        auto installer = world.installer("2.0.0");
        const fs::path installed = installer.installedLightroomFolder();
        // The markers are written with surrounding white space, a line break after the version and
        // a space and a line break around the digest. The "current" case therefore passes only if
        // the reader trims them.
        if (c.installedVersion) {
            fs::create_directories(installed);
            if (*c.installedVersion)
                writeFileText(installed / ".zorvika-version", std::string(c.installedVersion) + "\n");
            if (c.marker)
                writeFileText(installed / ".zorvika-checksum",
                              std::string(c.marker) == "payload"
                                  ? " " + *payloadChecksum(lightroomPayload(world)) + "\n"
                                  : std::string(c.marker));
        }
        EXPECT_EQ(installer.lightroomPluginNeedsRefresh(), c.expected);
    }
}

TEST(LightroomPlugin, AnEmptyPayloadIsInstalledWithoutAChecksumMarker) {
    test::PluginTestRoots world;
    // A folder without files has no checksum, so no marker is written. The refresh check then
    // finds both sides missing and asks for nothing, which keeps an empty payload from being
    // installed again and again.
    fs::create_directories(lightroomPayload(world));
    auto installer = world.installer("2.0.0");
    installer.installLightroomPlugin();
    EXPECT_TRUE(fs::exists(installer.installedLightroomFolder() / ".zorvika-version"));
    EXPECT_FALSE(fs::exists(installer.installedLightroomFolder() / ".zorvika-checksum"));
    EXPECT_FALSE(installer.lightroomPluginNeedsRefresh());
}

// Killed at random moments while it installs, the plug-in folder always holds the old payload
// or the new one whole, and the next launch refresh finishes the job without leftovers.
TEST(LightroomPlugin, KilledAnywhereWhileInstallingLeavesOldOrNewWhole) {
    test::PluginTestRoots world;
    const fs::path payload = lightroomPayload(world);
    const fs::path oldPayload = world.root() / "old-payload";
    for (int i = 0; i < 60; ++i)
        writeFileText(oldPayload / ("old" + std::to_string(i) + ".lua"), std::string(2048, 'o'));
    // The new files have other names than the old ones and are spread over six subfolders, part0
    // to part5, so any mixture of the two payloads differs from both file lists.
    for (int i = 0; i < 60; ++i)
        writeFileText(payload / ("part" + std::to_string(i % 6)) / ("new" + std::to_string(i) + ".lua"),
                      std::string(2048, 'n'));
    auto oldInstaller = world.installer("1.0.0");
    auto newInstaller = world.installer("2.0.0");
    const fs::path installed = newInstaller.installedLightroomFolder();

    // Both installers read the same payload path, so the old files are moved there for the
    // installation and the new ones put back afterwards. Every call ends with the folders where it
    // found them, which lets each round repeat it.
    auto installOld = [&] {
        fs::remove_all(installed);
        fs::rename(payload, world.root() / "new-payload");
        fs::rename(oldPayload, payload);
        oldInstaller.installLightroomPlugin();
        fs::rename(payload, oldPayload);
        fs::rename(world.root() / "new-payload", payload);
    };
    // The timed run replaces an old copy, just as the child does in each round.
    installOld();
    const auto start = std::chrono::steady_clock::now();
    newInstaller.installLightroomPlugin();
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);

    // The fixed seed repeats the same random sequence, though the timing of the child still varies
    // between runs.
    std::mt19937 random(47);
    // A forked child under load takes longer than the warm install timed above: when every kill
    // of a run of rounds lands on one side of the swap, the window is widened or narrowed.
    long long window = took.count() * 3 / 2 + 1000;
    int sawOld = 0, sawNew = 0;
    // At least 100 rounds run; more follow, up to 400, only while one of the two outcomes has not
    // been seen.
    for (int round = 0; round < 100 || ((sawOld == 0 || sawNew == 0) && round < 400); ++round) {
        // Past round 100 one count is still zero. No new copy seen means the kills come too early,
        // so 7000 becomes 14000; no old copy seen means they come too late, so 7000 becomes 3500,
        // and never less than 1000.
        if (round >= 100 && round % 20 == 0) window = sawNew == 0 ? window * 2 : std::max(1000LL, window / 2);
        std::uniform_int_distribution<long long> moment(0, window);
        installOld();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit, which skips destructors and exit handlers, so its copy
        // of the test's objects cannot clean up the tree the parent still uses.
        if (child == 0) {
            try {
                newInstaller.installLightroomPlugin();
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        // A child that has already finished stays a zombie until waitpid, so its process number
        // cannot have passed to another process when the signal is sent.
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, SIGKILL);
        // Waiting makes sure nothing is still writing when the folder is inspected. The status is
        // not checked, because a finished child and a killed one are both expected.
        int status = 0;
        ::waitpid(child, &status, 0);

        // The version marker decides which payload the folder must match. No version at all would
        // mean the kill left a gap between the two copies.
        const auto version = newInstaller.installedLightroomPluginVersion();
        ASSERT_TRUE(version) << "round " << round;
        if (*version == "1.0.0") {
            ASSERT_TRUE(holdsPayload(installed, oldPayload)) << "round " << round;
            ++sawOld;
        } else {
            ASSERT_EQ(*version, "2.0.0");
            ASSERT_TRUE(holdsPayload(installed, payload)) << "round " << round;
            ++sawNew;
        }
        // The refresh has to reach the same end from either outcome: it replaces an old copy, and
        // it clears staging leftovers even where the new copy is already in place.
        newInstaller.refreshInstalledPlugins();
        ASSERT_TRUE(holdsPayload(installed, payload)) << "round " << round;
        ASSERT_EQ(newInstaller.installedLightroomPluginVersion(), "2.0.0");
        ASSERT_TRUE(stagingFolders(newInstaller).empty()) << "round " << round;
    }
    // Both outcomes occur, so the moments did fall inside the installation.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}

}  // namespace
}  // namespace zr::host::plugins
