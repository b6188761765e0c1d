#include "platform/Files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/FileText.h"
#include "support/TempHome.h"

namespace zr::platform {
namespace {

namespace fs = std::filesystem;

std::size_t entryCount(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(WriteFileAtomically, ReplacesKeepsModeAndLeavesNoTemporary) {
    test::TempDir dir;
    fs::path file = dir.path() / "a.json";
    writeFileAtomically(file, "first");
    EXPECT_EQ(test::readFileText(file), "first");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    writeFileAtomically(file, std::string("second\0bytes", 12));
    EXPECT_EQ(test::readFileText(file), std::string("second\0bytes", 12));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

TEST(WriteFileAtomically, NamesUpToTheFileSystemLimitCanBeReplaced) {
    test::TempDir dir;
    // The temporary beside the target must fit the 255-byte name limit too.
    const std::string names[] = {
        std::string(255, 'a'),
        std::string(236, 'b') + ".zrpreset",
        std::string(236, 'c') + "\xD0\x96" + std::string(17, 'd'),  // a two-byte letter where a cut would fall
    };
    for (const std::string& name : names) {
        fs::path file = dir.path() / name;
        writeFileAtomically(file, "first");
        writeFileAtomically(file, "second");
        EXPECT_EQ(test::readFileText(file), "second") << name.size();
    }
    EXPECT_EQ(entryCount(dir.path()), 3u);
}

TEST(WriteFileAtomically, FailureLeavesTheEarlierFile) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    test::TempDir dir;
    fs::path file = dir.path() / "keep.json";
    writeFileAtomically(file, "earlier");
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(writeFileAtomically(file, "later"), fs::filesystem_error);
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(test::readFileText(file), "earlier");
    EXPECT_EQ(entryCount(dir.path()), 1u);
    EXPECT_THROW(writeFileAtomically(dir.path() / "missing" / "x", "x"), fs::filesystem_error);
}

TEST(WriteFileAtomically, FailedRenameRemovesTheTemporary) {
    test::TempDir dir;
    fs::path target = dir.path() / "occupied";
    fs::create_directories(target / "inside");
    EXPECT_THROW(writeFileAtomically(target, "x"), fs::filesystem_error);
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

TEST(ReadFile, ReportsMissingTooLargeAndUnreadable) {
    test::TempDir dir;
    fs::path file = dir.path() / "f";
    EXPECT_EQ(readFile(file, 10).status, ReadStatus::missing);
    writeFileAtomically(file, "0123456789");
    FileRead read = readFile(file, 10);
    EXPECT_EQ(read.status, ReadStatus::ok);
    EXPECT_EQ(read.bytes, "0123456789");
    EXPECT_EQ(readFile(file, 9).status, ReadStatus::tooLarge);
    EXPECT_EQ(readFile(dir.path(), 100).status, ReadStatus::unreadable);
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(readFile(dir.path() / "pipe", 100).status, ReadStatus::unreadable) << "a pipe is not read, nor waited on";
    EXPECT_EQ(readFile("/dev/zero", 100).status, ReadStatus::unreadable);
}

}  // namespace
}  // namespace zr::platform
