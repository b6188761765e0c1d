// Recognising the application that sent an open request, over a fake process table.
#include "host/OpeningHost.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

namespace zr::host {
namespace {

namespace fs = std::filesystem;

// Answers from plain maps. An unlisted process has no executable path and an unlisted bundle has
// no identifier, so a test describes just the part of the system it needs.
class FakeLookup final : public ProcessLookup {
public:
    std::map<std::int32_t, fs::path> executables;
    std::map<fs::path, std::string> bundles;
    std::optional<std::int32_t> sender;
    std::optional<std::string> frontmost;

    std::optional<fs::path> executablePath(std::int32_t pid) const override {
        const auto found = executables.find(pid);
        if (found == executables.end()) return std::nullopt;
        return found->second;
    }
    std::optional<std::string> bundleIdentifier(const fs::path& bundle) const override {
        const auto found = bundles.find(bundle);
        if (found == bundles.end()) return std::nullopt;
        return found->second;
    }
    std::optional<std::int32_t> currentRequestSender() const override { return sender; }
    std::optional<std::string> frontmostBundleID() const override { return frontmost; }
};

TEST(OpeningHost, TheProcessIsAttributedToItsEnclosingHostBundle) {
    FakeLookup lookup;
    lookup.bundles = {
        {"/Applications/Capture One.app", "com.CaptureOne.CaptureOne16"},
        {"/Applications/Capture One.app/Contents/Helpers/Helper.app", "net.example.helper"},
        {"/Applications/Phase.app", "com.phaseone.captureone"},
        {"/Applications/Impostor.app", "org.example.com.captureone.captureone"},
        {"/Applications/Finder.app", "com.apple.finder"},
    };
    lookup.executables = {
        {10, "/Applications/Capture One.app/Contents/MacOS/Capture One"},
        {11, "/Applications/Capture One.app/Contents/Helpers/Helper.app/Contents/MacOS/Helper"},
        {12, "/Applications/Phase.app/Contents/MacOS/Phase"},
        {13, "/Applications/Impostor.app/Contents/MacOS/Impostor"},
        {14, "/Applications/Finder.app/Contents/MacOS/Finder"},
        {15, "/"},
        {16, "Capture One.app"},
    };
    struct Case {
        std::int32_t pid;
        std::optional<OpeningHost> host;
    };
    // Process 11 runs inside Helper.app, whose identifier is no host, so the search continues
    // outward to the enclosing bundle. Process 12 shows that the display name does not come from
    // the bundle's folder, which is Phase.app. Identifiers match by prefix regardless of letter
    // case and are returned as written, so one with the prefix further inside, as for process 13,
    // does not count.
    const Case cases[] = {
        {10, OpeningHost{"Capture One", "com.CaptureOne.CaptureOne16"}},  // letter case kept
        {11, OpeningHost{"Capture One", "com.CaptureOne.CaptureOne16"}},  // a nested helper
        {12, OpeningHost{"Capture One", "com.phaseone.captureone"}},
        {13, std::nullopt},  // the prefix only further inside
        {14, std::nullopt},
        {15, std::nullopt},  // fewer than two components
        {16, std::nullopt},
        {0, std::nullopt},
        {-1, std::nullopt},
        {99, std::nullopt},  // no such process
    };
    for (const Case& c : cases) EXPECT_EQ(OpeningHost::fromProcess(c.pid, lookup), c.host) << c.pid;
}

TEST(OpeningHost, WhenTheSenderIsNoHostTheFrontmostApplicationDecides) {
    FakeLookup lookup;
    lookup.bundles = {{"/Applications/Finder.app", "com.apple.finder"},
                      {"/Applications/Capture One.app", "com.captureone.captureone"}};
    lookup.executables = {{20, "/Applications/Finder.app/Contents/MacOS/Finder"},
                          {21, "/Applications/Capture One.app/Contents/MacOS/Capture One"}};
    struct Case {
        std::optional<std::int32_t> sender;
        std::optional<std::string> frontmost;
        std::optional<OpeningHost> host;
    };
    // A sender that is a host wins, whatever is in front. Otherwise the frontmost identifier is
    // tested by the same prefix rule, so one ending in .beta still matches and keeps its ending.
    // With neither, there is no host.
    const Case cases[] = {
        {21, std::string("com.apple.finder"), OpeningHost{"Capture One", "com.captureone.captureone"}},
        {20, std::string("com.captureone.captureone.beta"),
         OpeningHost{"Capture One", "com.captureone.captureone.beta"}},
        {20, std::string("com.apple.finder"), std::nullopt},
        {std::nullopt, std::string("com.CaptureOne.CaptureOne"),
         OpeningHost{"Capture One", "com.CaptureOne.CaptureOne"}},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Both fields are set in each round, empty ones included, so nothing from the previous
        // case can decide the next.
        lookup.sender = c.sender;
        lookup.frontmost = c.frontmost;
        EXPECT_EQ(OpeningHost::current(lookup), c.host) << c.sender.value_or(0) << " " << c.frontmost.value_or("-");
    }
}

TEST(OpeningHost, ThisDesktopRecognisesNoHost) {
    SystemProcessLookup lookup;
    EXPECT_EQ(OpeningHost::current(lookup), std::nullopt);
    // The test's own process does not run inside a host's bundle, so no host is expected. An
    // unreadable path would give the same empty answer, which is why the last check confirms that
    // the path was found.
    EXPECT_EQ(OpeningHost::fromProcess(static_cast<std::int32_t>(::getpid()), lookup), std::nullopt);
    // The executable path itself is read.
    EXPECT_TRUE(lookup.executablePath(static_cast<std::int32_t>(::getpid())).has_value());
}

}  // namespace
}  // namespace zr::host
