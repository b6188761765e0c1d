/*
 * Checks which folder is named for the program's data as XDG_DATA_HOME changes. The tests alter
 * the process environment, and each starts from its own TempHome.
 */
#include "platform/AppFolder.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/TempHome.h"

namespace zr::platform {
namespace {

TEST(AppSupportDirectory, FollowsXdgDataHome) {
    test::TempHome home;
    EXPECT_EQ(appSupportDirectory(), home.root() / ".local/share" / "Zorvika Davurod AI");
    // Set after a first call, so the answer must be worked out anew, not remembered.
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(appSupportDirectory(), std::filesystem::path("/srv/data/Zorvika Davurod AI"));
}

TEST(AppSupportDirectory, FallsBackUnderHomeWhenUnsetOrRelative) {
    test::TempHome home;
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(appSupportDirectory(), home.root() / ".local/share/Zorvika Davurod AI");
    // A relative path would depend on the working directory, so it counts as unset.
    setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(appSupportDirectory(), home.root() / ".local/share/Zorvika Davurod AI");
    EXPECT_FALSE(std::filesystem::exists(appSupportDirectory())) << "the folder is created by writers, not here";
}

}  // namespace
}  // namespace zr::platform
