/*
 * Pins down how a payload folder is turned into one checksum: the visible regular files are listed
 * by relative path, and their paths and bytes are hashed in that order. The tests build small
 * folders and compare the list and the digest, including what is left out and when there is no
 * result.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "host/plugins/PayloadChecksum.h"
#include "support/FileText.h"
#include "support/TempHome.h"

namespace zr::host::plugins {
namespace {

namespace fs = std::filesystem;
using test::writeFileText;

TEST(PayloadChecksum, FeedsPathThenBytesOfEachFileInByteOrderOfThePaths) {
    test::TempDir dir;
    writeFileText(dir.path() / "a.lua", "lower");
    writeFileText(dir.path() / "B.lua", "upper");
    writeFileText(dir.path() / "Z/x.lua", "folder");
    writeFileText(dir.path() / "é.txt", "accented");

    const auto files = regularFilesBelow(dir.path());
    ASSERT_TRUE(files);
    // Byte order puts capitals first: B is 0x42, Z is 0x5A and a is 0x61.
    EXPECT_EQ(*files, (std::vector<std::string>{"B.lua", "Z/x.lua", "a.lua", "é.txt"}));
    // Paths and contents follow each other with no separator.
    EXPECT_EQ(payloadChecksum(dir.path()), sha256Hex("B.luaupperZ/x.luafoldera.lualoweré.txtaccented"));
}

TEST(PayloadChecksum, SkipsHiddenNamesAndNeverFollowsLinks) {
    test::TempDir dir;
    test::TempDir elsewhere;
    writeFileText(dir.path() / "Info.lua", "return {}");
    const auto before = payloadChecksum(dir.path());

    writeFileText(dir.path() / ".zorvika-version", "1.0");
    // A hidden folder hides everything below it, even files with visible names.
    writeFileText(dir.path() / ".hidden/inside.lua", "x");
    writeFileText(dir.path() / "sub/.DS_Store", "x");
    writeFileText(elsewhere.path() / "outside.lua", "outside");
    fs::create_directory_symlink(elsewhere.path(), dir.path() / "linked-folder");
    fs::create_symlink(elsewhere.path() / "outside.lua", dir.path() / "linked.lua");

    EXPECT_EQ(payloadChecksum(dir.path()), before);
    EXPECT_EQ(*regularFilesBelow(dir.path()), std::vector<std::string>{"Info.lua"});
}

TEST(PayloadChecksum, NoneForAnEmptyOrMissingFolder) {
    test::TempDir dir;
    // Folders alone give no checksum, just like a missing folder.
    fs::create_directories(dir.path() / "only/folders");
    EXPECT_EQ(payloadChecksum(dir.path()), std::nullopt);
    EXPECT_EQ(payloadChecksum(dir.path() / "missing"), std::nullopt);
    EXPECT_EQ(regularFilesBelow(dir.path() / "missing"), std::nullopt);
}

TEST(PayloadChecksum, HexDigestIsLowerCase) {
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace zr::host::plugins
