#include <gtest/gtest.h>

#include "PluginTestRoots.h"

namespace zr::host::plugins {
namespace {

namespace fs = std::filesystem;
using platform::ordered_json;

const std::string captureOne = "com.captureone.COOpenWithPluginPluginHost";
const std::string phaseOne = "com.phaseone.COOpenWithPluginPluginHost";

// The constructor creates a Capture One bundle because registration does nothing without one; a
// test that needs it missing removes it again.
struct World {
    test::PluginTestRoots roots;
    World() { fs::create_directories(roots.roots().applications / "Capture One 23.app"); }
    std::string app() const { return (roots.root() / "Applications/Zorvika Davurod AI.app").string(); }
    std::optional<bool> flag() { return roots.defaults().boolean(captureOneMenuAllowedKey); }
};

TEST(CaptureOne, TakesOnlyThisApplicationOffTheDisabledListEvenUnderAnUnstandardPath) {
    World world;
    // The "/./" survives in the string, since joining paths does not normalise them. With the
    // trailing slash on the last entry it proves that entries are not compared as plain text.
    const std::string dotted = (world.roots.root() / "Applications/./Zorvika Davurod AI.app").string();
    world.roots.domains().domain(captureOne)["disabledApplications"] = {"/Applications/Other.app", dotted,
                                                                        "/Applications/Third.app", world.app() + "/"};
    world.roots.installer("1.0").registerWithCaptureOne();

    EXPECT_EQ(world.roots.domains().domain(captureOne)["disabledApplications"],
              (ordered_json{"/Applications/Other.app", "/Applications/Third.app"}));
    EXPECT_EQ(world.flag(), true);
}

TEST(CaptureOne, WhatCountsAsDealtWithAndWhatIsWritten) {
    struct Case {
        const char* name;
        // An object without keys is a domain that opens but says nothing, which differs from null.
        ordered_json captureOneDomain;  // null: the domain cannot be opened
        ordered_json phaseOneDomain;
        bool dealtWith;
        int writes;
    };
    const ordered_json other = {{"disabledApplications", {"/Applications/Other.app"}}};
    // A disabled list that does not name the application settles the matter, and so does a found
    // list with at least one editor. An empty found list or a value of the wrong type settles
    // nothing. No case has an entry to remove, so zero writes are expected throughout.
    const Case cases[] = {
        {"a list without this application", other, nullptr, true, 0},
        {"only the found editors",
         {{"cachedInstalledApplications", {{"/Applications/Other.app", 1}}}},
         nullptr,
         true,
         0},
        {"an empty found list", {{"cachedInstalledApplications", ordered_json::object()}}, nullptr, false, 0},
        {"neither key", ordered_json::object(), ordered_json::object(), false, 0},
        {"a list of the wrong type", {{"disabledApplications", "text"}}, nullptr, false, 0},
        {"no domain opens", nullptr, nullptr, false, 0},
        {"the second domain only", nullptr, other, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        if (!c.captureOneDomain.is_null()) world.roots.domains().domain(captureOne) = c.captureOneDomain;
        if (!c.phaseOneDomain.is_null()) world.roots.domains().domain(phaseOne) = c.phaseOneDomain;
        world.roots.installer("1.0").registerWithCaptureOne();
        // An unset flag and a stored false both compare unequal to true, so either passes as not
        // dealt with.
        EXPECT_EQ(world.flag() == true, c.dealtWith);
        EXPECT_EQ(world.roots.domains().writes, c.writes);
        if (!c.captureOneDomain.is_null()) {
            EXPECT_EQ(world.roots.domains().domain(captureOne), c.captureOneDomain);
        }
    }
}

TEST(CaptureOne, BothDomainsAreEditedInOrder) {
    World world;
    world.roots.domains().domain(captureOne)["disabledApplications"] = {world.app()};
    world.roots.domains().domain(phaseOne)["disabledApplications"] = {"/Applications/Other.app", world.app()};
    EXPECT_TRUE(world.roots.installer("1.0").enableCaptureOneEditor(world.app()));
    // Removing the only entry leaves an empty array; the key itself stays.
    EXPECT_EQ(world.roots.domains().domain(captureOne)["disabledApplications"], ordered_json::array());
    EXPECT_EQ(world.roots.domains().domain(phaseOne)["disabledApplications"], ordered_json{"/Applications/Other.app"});
    // One write for each domain, not one for each removed entry.
    EXPECT_EQ(world.roots.domains().writes, 2);
}

TEST(CaptureOne, NothingIsWrittenForAnApplicationElsewhereWithoutCaptureOneOrOnceRegistered) {
    struct Case {
        const char* name;
        bool captureOneInstalled;
        const char* bundleFolder;  // relative to the test root
        bool alreadyRegistered;
    };
    const Case cases[] = {
        {"run from another folder", true, "home/Applications", false},
        {"run from a disk image", true, "Volumes/Zorvika", false},
        {"Capture One missing", false, "Applications", false},
        {"already registered", true, "Applications", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        if (!c.captureOneInstalled) fs::remove_all(world.roots.roots().applications / "Capture One 23.app");
        world.roots.roots().bundle = world.roots.root() / c.bundleFolder / "Zorvika Davurod AI.app";
        if (c.alreadyRegistered) world.roots.defaults().setBool(captureOneMenuAllowedKey, true);
        // The list names the bundle at its current place, so an entry to remove exists in each
        // case and only the installer's own conditions can keep the write count at zero.
        world.roots.domains().domain(captureOne)["disabledApplications"] = {world.roots.roots().bundle.string()};

        world.roots.installer("1.0").registerWithCaptureOne();

        EXPECT_EQ(world.roots.domains().writes, 0);
        // In the last case the flag is true because the test set it; in the others the skipped
        // registration must not set it.
        EXPECT_EQ(world.flag() == true, c.alreadyRegistered);
    }
}

TEST(CaptureOne, TheProductStoreOpensNoDomain) {
    NoPreferenceDomains domains;
    EXPECT_EQ(domains.open(captureOne), nullptr);
}

}  // namespace
}  // namespace zr::host::plugins
