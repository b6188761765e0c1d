// The path policy in folders under /tmp, with links where they matter.
#include "host/bridge/BridgePathPolicy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "TmpFolder.h"
#include "support/TempHome.h"

namespace zr::host::bridge {
namespace {

namespace fs = std::filesystem;
using test::TmpFolder;

// Each row is judged alone by whether resolvePaths returns a value; the checks after the table
// look at which paths it returns. The folders and links are made first because the policy works on
// the real file system.
TEST(BridgePathPolicy, RefusesWhatItMustAndAcceptsTheRest) {
    zr::test::TempHome home;
    TmpFolder tmp;
    const fs::path photo = tmp.file("jobs/photo.jpg");
    tmp.file("jobs/sub/inner.jpg");
    tmp.file("other/x.jpg");
    fs::create_directories(tmp / "jobs/folder.jpg");
    fs::create_symlink(photo, tmp / "jobs/out-link.tif");
    // A relative target is read from the folder the link lies in, so this one leads to
    // jobs/photo.jpg.
    fs::create_symlink("photo.jpg", tmp / "jobs/same-folder-link.jpg");
    // Outside every allowed folder: beside the test program.
    TmpFolder outside(fs::current_path());
    const fs::path foreign = outside.file("foreign.jpg");
    fs::create_symlink(foreign, tmp / "jobs/escape.jpg");
    // The working folder may itself lie under an allowed folder, for instance when the tests are
    // built in /tmp. The file is then rightly accepted, and the checks that depend on it are left
    // out below.
    const bool outsideIsOutside = !isAllowedPath(foreign);

    const std::string jobs = (tmp / "jobs").string();
    struct Row {
        const char* what;
        std::string input;
        std::string output;
        bool accepted;
    };
    // Accepted pairs end in the same folder once resolved: jobs/./sub/../photo.jpg comes to
    // jobs/photo.jpg and jobs/sub/../new.tif to jobs/new.tif, while jobs/sub/out.tif has the
    // parent jobs/sub and is refused. Links are treated unequally: one is fine as the input, but
    // an existing one is refused as the output even if it stays in the folder. The NUL is added as
    // a string of length one because a plain literal would end there.
    const Row rows[] = {
        {"a new output beside the input", jobs + "/photo.jpg", jobs + "/photo.tif", true},
        {"the input itself", jobs + "/photo.jpg", jobs + "/photo.jpg", true},
        {"dots in the texts", jobs + "/./sub/../photo.jpg", jobs + "/sub/../new.tif", true},
        {"output named .", jobs + "/photo.jpg", jobs + "/.", false},
        {"output named ..", jobs + "/photo.jpg", jobs + "/..", false},
        {"relative output", jobs + "/photo.jpg", "photo.tif", false},
        {"relative input", "photo.jpg", jobs + "/photo.tif", false},
        {"output in a sub-folder", jobs + "/photo.jpg", jobs + "/sub/out.tif", false},
        {"output in a sibling folder", jobs + "/photo.jpg", (tmp / "other/out.tif").string(), false},
        {"output folder missing", jobs + "/photo.jpg", jobs + "/missing/out.tif", false},
        {"output an existing link into the folder", jobs + "/photo.jpg", jobs + "/out-link.tif", false},
        {"output a folder", jobs + "/photo.jpg", jobs + "/folder.jpg", false},
        {"input a folder", jobs + "/folder.jpg", jobs + "/out.tif", false},
        {"input missing", jobs + "/missing.jpg", jobs + "/out.tif", false},
        {"input a link to a file in its folder", jobs + "/same-folder-link.jpg", jobs + "/out.tif", true},
        {"NUL in the input", jobs + "/photo.jpg" + std::string(1, '\0') + "x", jobs + "/out.tif", false},
        {"NUL in the output", jobs + "/photo.jpg", jobs + "/out.tif" + std::string(1, '\0') + "x", false},
    };
    for (const Row& row : rows) EXPECT_EQ(resolvePaths(row.input, row.output).has_value(), row.accepted) << row.what;

    const auto same = resolvePaths(jobs + "/photo.jpg", jobs + "/photo.jpg");
    ASSERT_TRUE(same);
    EXPECT_EQ(same->output, photo);
    EXPECT_EQ(same->input, photo);
    const auto linked = resolvePaths(jobs + "/same-folder-link.jpg", jobs + "/out.tif");
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->input, photo) << "judged by the file the link names";

    if (outsideIsOutside) {
        // The link lies in an allowed folder, but its target does not, and the target decides. In
        // the next check input and output share a folder, which does not help when that folder is
        // not allowed.
        EXPECT_FALSE(resolvePaths(jobs + "/escape.jpg", jobs + "/out.tif")) << "a link out of every allowed folder";
        EXPECT_FALSE(resolvePaths(foreign.string(), (outside / "out.tif").string()));
    }
}

// A path reached through a linked folder counts by where it resolves to.
TEST(BridgePathPolicy, LinkedFoldersAreJudgedResolved) {
    TmpFolder tmp;
    const fs::path photo = tmp.file("real/photo.jpg");
    fs::create_directory_symlink(tmp / "real", tmp / "via");
    // The output does not exist yet, so only its folder can be resolved: via becomes real, and the
    // name out.tif is put back behind it.
    const auto paths = resolvePaths((tmp / "via/photo.jpg").string(), (tmp / "via/out.tif").string());
    ASSERT_TRUE(paths);
    EXPECT_EQ(paths->input, photo);
    EXPECT_EQ(paths->output, tmp / "real/out.tif");
}

TEST(BridgePathPolicy, AllowedFoldersHoldOnlyWhatLiesInsideThem) {
    zr::test::TempHome home;
    // A home outside /tmp, so that only its own allowed folders count.
    TmpFolder outsideHome(fs::current_path());
    // In an allowed working folder the Pictures path below would be accepted for that reason
    // alone, and the test would prove nothing.
    if (isAllowedPath(outsideHome / "x")) GTEST_SKIP() << "the test folder lies in an allowed folder";
    // The checks below rely on the policy reading HOME when it is asked, not keeping an earlier
    // value.
    setenv("HOME", outsideHome.path().c_str(), 1);
    const fs::path caches = outsideHome / "Library/Caches";
    fs::create_directories(caches);
    EXPECT_TRUE(isAllowedPath(fs::canonical(caches) / "file.jpg"));
    EXPECT_FALSE(isAllowedPath(fs::canonical(caches)));
    EXPECT_FALSE(isAllowedPath(outsideHome / "Pictures/photo.jpg"));
    // An allowed folder is not inside itself, and the comparison goes by whole path components:
    // /tmpfoo begins with the same letters as /tmp but is another folder.
    EXPECT_FALSE(isAllowedPath("/tmp"));
    EXPECT_TRUE(isAllowedPath("/tmp/x"));
    EXPECT_FALSE(isAllowedPath("/tmpfoo/x"));
    // The plug-in folder is missing in this home: its root is left out, without error.
    EXPECT_FALSE(fs::exists(outsideHome / "Library/Application Support/Adobe/UXP"));
    EXPECT_EQ(bridgeRootFolders().size(), 5u);
}

}  // namespace
}  // namespace zr::host::bridge
