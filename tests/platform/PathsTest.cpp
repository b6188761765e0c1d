/*
 * Checks which directory resourceDirectory picks for an executable's directory: the share folder
 * next to it if that is a directory, otherwise the executable's own. Each test builds a small
 * install prefix in a temporary directory.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Paths.h"
#include "support/TempHome.h"

namespace zr::platform {
namespace {

namespace fs = std::filesystem;

TEST(ResourceDirectory, InstalledShareFolderWinsOverTheExecutablesOwn) {
    test::TempDir prefix;
    fs::create_directories(prefix.path() / "bin");
    EXPECT_EQ(resourceDirectory(prefix.path() / "bin"), prefix.path() / "bin");

    fs::create_directories(prefix.path() / "share" / "zorvika-davurod");
    EXPECT_EQ(resourceDirectory(prefix.path() / "bin"), prefix.path() / "share" / "zorvika-davurod");
}

TEST(ResourceDirectory, AFileNamedLikeTheShareFolderIsNotIt) {
    test::TempDir prefix;
    fs::create_directories(prefix.path() / "bin");
    fs::create_directories(prefix.path() / "share");
    // The path now exists but is no directory, so testing for mere existence would pick it
    // wrongly.
    std::FILE* file = std::fopen((prefix.path() / "share" / "zorvika-davurod").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_EQ(resourceDirectory(prefix.path() / "bin"), prefix.path() / "bin");
}

}  // namespace
}  // namespace zr::platform
