#include "platform/Files.h"
#include "platform/SystemLog.h"
#include "platform/TerminationCleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "support/FileText.h"
#include "support/ResourceLimits.h"
#include "support/SharedFolder.h"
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

// A new file takes no wider bits than it is allowed (an output than its input); a replaced file
// keeps its own mode whatever the limit says.
TEST(WriteFileAtomically, ANewFileTakesNoWiderModeThanAllowed) {
    const mode_t previousMask = ::umask(022);
    struct Case {
        std::optional<std::uint32_t> limit;
        std::optional<fs::perms> replaced;
        fs::perms expected;
    };
    using fs::perms;
    const perms rw = perms::owner_read | perms::owner_write;
    const Case cases[] = {
        {std::nullopt, std::nullopt, rw | perms::group_read | perms::others_read},
        {0600, std::nullopt, rw},
        {0640, std::nullopt, rw | perms::group_read},
        {0777, std::nullopt, rw | perms::group_read | perms::others_read},
        {0600, rw | perms::group_read | perms::group_write, rw | perms::group_read | perms::group_write},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const fs::path file = dir.path() / "out.tif";
        if (c.replaced) {
            writeFileAtomically(file, "old");
            fs::permissions(file, *c.replaced);
        }
        AtomicWriteOptions options;
        options.newFileModeLimit = c.limit;
        writeFileAtomically(
            file, [](FileSink& sink) { sink.write("new"); }, options);
        EXPECT_EQ(fs::status(file).permissions() & perms::all, c.expected)
            << "limit " << (c.limit ? *c.limit : 0) << (c.replaced ? ", replacing" : "");
    }
    ::umask(previousMask);
}

TEST(WriteFileAtomically, NamesUpToTheFileSystemLimitCanBeReplaced) {
    test::TempDir dir;
    // The temporary beside the target must fit the 255-byte name limit too.
    const std::string names[] = {
        std::string(255, 'a'), std::string(236, 'b') + ".zrpreset",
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

// The same failures for every user, root included: a write cut short by the file-size limit
// and a temporary that cannot be opened.
TEST(WriteFileAtomically, FailuresUnderLimitsLeaveTheEarlierFile) {
    test::TempDir dir;
    fs::path file = dir.path() / "keep.json";
    writeFileAtomically(file, "earlier");
    {
        test::ScopedFileSizeLimit limit(16);
        EXPECT_THROW(writeFileAtomically(file, std::string(100, 'x')), fs::filesystem_error);
    }
    {
        test::ScopedNoMoreDescriptors limit;
        EXPECT_THROW(writeFileAtomically(file, "later"), fs::filesystem_error);
    }
    EXPECT_EQ(test::readFileText(file), "earlier");
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

// Contents written through the sink, read back and overwritten in place, as libraries that
// seek do; the file holds exactly what was written.
TEST(WriteFileAtomically, ContentsThroughTheSink) {
    test::TempDir dir;
    fs::path file = dir.path() / "image.bin";
    writeFileAtomically(file, [](FileSink& sink) {
        sink.write("0123456789");
        sink.seek(2);
        char two[2] = {};
        EXPECT_EQ(sink.read(two, 2), 2);
        EXPECT_EQ(std::string(two, 2), "23");
        sink.write("ab");
        EXPECT_EQ(sink.size(), 10u);
    });
    EXPECT_EQ(test::readFileText(file), "0123ab6789");
    EXPECT_EQ(entryCount(dir.path()), 1u);

    // A failure inside the contents leaves nothing behind.
    EXPECT_THROW(writeFileAtomically(file,
                                     [](FileSink& sink) {
                                         sink.write("partial");
                                         throw std::runtime_error("encoder failed");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(test::readFileText(file), "0123ab6789");
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

// A file that appears at the target between the check and the rename is not replaced when
// replacing was not chosen.
TEST(WriteFileAtomically, RefusesToReplaceAFileThatAppeared) {
    test::TempDir dir;
    fs::path file = dir.path() / "new.jpg";
    AtomicWriteOptions options;
    options.temporaryName = ".pending.jpg";
    options.beforeCommit = [&] {
        EXPECT_TRUE(fs::exists(dir.path() / ".pending.jpg"));
        std::ofstream(file) << "someone else's";
        return Overwrite::refuse;
    };
    try {
        writeFileAtomically(
            file, [](FileSink& sink) { sink.write("ours"); }, options);
        ADD_FAILURE() << "the appeared file was replaced";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::file_exists);
    }
    EXPECT_EQ(test::readFileText(file), "someone else's");
    EXPECT_EQ(entryCount(dir.path()), 1u);

    options.beforeCommit = [] { return Overwrite::refuse; };
    writeFileAtomically(
        dir.path() / "free.jpg", [](FileSink& sink) { sink.write("ours"); }, options);
    EXPECT_EQ(test::readFileText(dir.path() / "free.jpg"), "ours");
}

// Writing through a symbolic link replaces the file it names; the link stays a link.
TEST(WriteFileAtomically, WritesThroughLinks) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "real");
    writeFileAtomically(dir.path() / "real" / "settings.json", "first");
    fs::create_symlink(fs::path("real") / "settings.json", dir.path() / "hop");
    fs::create_symlink("hop", dir.path() / "link.json");
    writeFileAtomically(dir.path() / "link.json", "second");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.json"));
    EXPECT_EQ(test::readFileText(dir.path() / "real" / "settings.json"), "second");
    EXPECT_EQ(entryCount(dir.path() / "real"), 1u);
    EXPECT_EQ(entryCount(dir.path()), 3u);
}

// Links are followed only as a hardened kernel follows them: never another user's link in a
// folder that is sticky and writable by everyone, whatever it points at.
TEST(WriteFileAtomically, FollowsOnlyLinksTheUserMayFollow) {
    test::TempDir dir;
    const fs::path home = dir.path() / "home";
    test::writeFileText(home / "precious.jpg", "keep me");
    const fs::path shared = dir.path() / "shared";
    test::makeSharedFolder(shared);
    fs::create_directories(dir.path() / "team");
    struct Case {
        const char* what;
        fs::path folder;
        fs::path pointsAt;
        uid_t owner;
        bool followed;
    };
    const Case cases[] = {
        {"another user's link to an existing file", shared, home / "precious.jpg", test::otherUser, false},
        {"another user's link to a missing file", shared, home / "new.jpg", test::otherUser, false},
        {"another user's link to a folder", shared, home, test::otherUser, false},
        {"the user's own link in the shared folder", shared, home / "precious.jpg", ::geteuid(), true},
        {"another user's link in a folder that is not shared", dir.path() / "team", home / "precious.jpg",
         test::otherUser, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeFileText(home / "precious.jpg", "keep me");
        const auto before = test::folderContents(home);
        const fs::path link = c.folder / "out.jpg";
        if (!test::plantLink(c.pointsAt, link, c.owner)) GTEST_SKIP() << "another owner needs root";
        EXPECT_EQ(mayFollowLink(link), c.followed);
        try {
            writeFileAtomically(link, "written");
            EXPECT_TRUE(c.followed) << "written through the link";
            EXPECT_EQ(test::readFileText(c.pointsAt), "written");
        } catch (const fs::filesystem_error& error) {
            EXPECT_FALSE(c.followed) << error.what();
            EXPECT_EQ(error.code().value(), ELOOP);
            EXPECT_EQ(test::folderContents(home), before);
        }
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(entryCount(c.folder), 1u);
        fs::remove(link);
    }
}

// In a folder given by descriptor the name is taken as it stands: a link planted at the
// target after every check is replaced by the file, and what it names stays as it was.
TEST(WriteFileAtomically, InAFolderDescriptorALatePlantedLinkIsReplacedNotFollowed) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "jobs");
    writeFileAtomically(dir.path() / "precious", "keep me");
    const int folder = openFolderWithoutLinks(dir.path() / "jobs");
    ASSERT_GE(folder, 0);
    AtomicWriteOptions options;
    options.folder = folder;
    options.beforeCommit = [&] {
        fs::create_symlink(dir.path() / "precious", dir.path() / "jobs" / "out.tif");
        return Overwrite::replace;
    };
    writeFileAtomically(
        dir.path() / "jobs" / "out.tif", [](FileSink& sink) { sink.write("ours"); }, options);
    ::close(folder);
    EXPECT_EQ(test::readFileText(dir.path() / "precious"), "keep me");
    EXPECT_FALSE(fs::is_symlink(dir.path() / "jobs" / "out.tif"));
    EXPECT_EQ(test::readFileText(dir.path() / "jobs" / "out.tif"), "ours");
    EXPECT_EQ(entryCount(dir.path() / "jobs"), 1u);
}

// The folder is the one that was opened, even when its path is moved and another folder (or a
// link) takes its name before the write.
TEST(WriteFileAtomically, InAFolderDescriptorWritesIntoTheOpenedFolder) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "jobs");
    const int folder = openFolderWithoutLinks(dir.path() / "jobs");
    ASSERT_GE(folder, 0);
    fs::rename(dir.path() / "jobs", dir.path() / "moved");
    fs::create_directories(dir.path() / "elsewhere");
    fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "jobs");
    AtomicWriteOptions options;
    options.folder = folder;
    writeFileAtomically(
        dir.path() / "jobs" / "out.tif", [](FileSink& sink) { sink.write("ours"); }, options);
    ::close(folder);
    EXPECT_EQ(test::readFileText(dir.path() / "moved" / "out.tif"), "ours");
    EXPECT_EQ(entryCount(dir.path() / "elsewhere"), 0u);
}

TEST(OpenFolderWithoutLinks, RefusesALinkAnywhereInThePath) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "real" / "inner");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
    const int direct = openFolderWithoutLinks(dir.path() / "real" / "inner");
    EXPECT_GE(direct, 0);
    ::close(direct);
    for (const fs::path& through : {dir.path() / "link", dir.path() / "link" / "inner"}) {
        errno = 0;
        EXPECT_EQ(openFolderWithoutLinks(through), -1) << through;
        EXPECT_EQ(errno, ELOOP) << through;
    }
    EXPECT_EQ(openFolderWithoutLinks("relative/folder"), -1);
}

TEST(OpenRegularFileAt, OpensRegularFilesOnlyAndNeverALink) {
    test::TempDir dir;
    writeFileAtomically(dir.path() / "photo.jpg", "bytes");
    fs::create_symlink(dir.path() / "photo.jpg", dir.path() / "link.jpg");
    fs::create_directories(dir.path() / "folder.jpg");
    ASSERT_EQ(::mkfifo((dir.path() / "pipe.jpg").c_str(), 0600), 0);
    const int folder = openFolderWithoutLinks(dir.path());
    ASSERT_GE(folder, 0);
    const int file = openRegularFileAt(folder, "photo.jpg");
    EXPECT_GE(file, 0);
    ::close(file);
    for (const char* name : {"link.jpg", "folder.jpg", "pipe.jpg", "missing.jpg", "../photo.jpg"})
        EXPECT_EQ(openRegularFileAt(folder, name), -1) << name;
    ::close(folder);
}

TEST(WriteFileAtomically, FailedRenameRemovesTheTemporary) {
    test::TempDir dir;
    fs::path target = dir.path() / "occupied";
    fs::create_directories(target / "inside");
    EXPECT_THROW(writeFileAtomically(target, "x"), fs::filesystem_error);
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

// A run stopped by SIGINT, SIGTERM or SIGHUP (its terminal closed) in the middle of a write
// ends by that signal, with the original as it was and no hidden temporary left beside it.
TEST(WriteFileAtomically, AnInterruptedRunLeavesTheOriginalAndNoTemporary) {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        test::TempDir dir;
        const fs::path target = dir.path() / "photo.jpg";
        writeFileAtomically(target, std::string_view("original"));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            installTerminationCleanup();
            try {
                writeFileAtomically(target, [signalNumber](FileSink& sink) {
                    sink.write(std::string_view("half of the new"));
                    ::raise(signalNumber);
                    sink.write(std::string_view(" picture"));
                });
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), signalNumber);
        EXPECT_EQ(test::readFileText(target), "original");
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"photo.jpg"});
    }
}

// What a run killed outright left behind goes with the next write into its folder: only this
// program's temporaries, only old ones, and none that a living process still writes.
TEST(WriteFileAtomically, ALaterWriteRemovesStaleTemporariesOfKilledRuns) {
    test::TempDir dir;
    struct Row {
        std::string name;
        bool old;
        bool held;
        bool removed;
    };
    const Row rows[] = {
        {".photo.jpg.0123456789ab.tmp", true, false, true},
        {".0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0.jpg", true, false, true},
        {".0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0.heic", true, true, false},  // a living run's
        {".settings.json.fedcba987654.tmp", false, false, false},           // young
        {".photo.jpg.0123456789AB.tmp", true, false, false},                // not the pattern
        {".0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0.jpg", true, false, false},
        {".notes.txt", true, false, false},
        {"photo.jpg.0123456789ab.tmp", true, false, false},
    };
    std::vector<int> open;
    for (const Row& row : rows) {
        const fs::path file = dir.path() / row.name;
        test::writeFileText(file, "partial");
        if (row.old) {
            const std::time_t twoHoursAgo = std::time(nullptr) - 2 * 3600;
            const timespec times[2] = {{twoHoursAgo, 0}, {twoHoursAgo, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        }
        if (row.held) open.push_back(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    }
    writeFileAtomically(dir.path() / "new.json", "later");
    for (const Row& row : rows) EXPECT_EQ(!fs::exists(dir.path() / row.name), row.removed) << row.name;
    EXPECT_EQ(test::readFileText(dir.path() / "new.json"), "later");
    for (int fd : open) ::close(fd);
    EXPECT_EQ(removeStaleTemporaries(dir.path()), 1) << "once no process holds it";
}

// A sweep at a start with no age at all never takes a write that another process is still
// making for an abandoned one, up to the moment it gets its name.
TEST(WriteFileAtomically, ASweepWithNoAgeLeavesAWriteInProgress) {
    test::TempDir dir;
    AtomicWriteOptions options;
    int removedMeanwhile = -1;
    options.beforeCommit = [&] {
        removedMeanwhile = removeStaleTemporaries(dir.path(), std::chrono::seconds(0));
        return Overwrite::replace;
    };
    writeFileAtomically(
        dir.path() / "photo Zorvika.jpg", [](FileSink& sink) { sink.write("complete"); }, options);
    EXPECT_EQ(removedMeanwhile, 0);
    EXPECT_EQ(test::readFileText(dir.path() / "photo Zorvika.jpg"), "complete");
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

// A file kept by a fixed name is never written through a link planted at it: the link and
// what it names stay, the write fails and the log says why. Without a link, it is an ordinary
// atomic write.
TEST(WriteFixedFileAtomically, RefusesALinkAtTheNameAndLogsIt) {
    test::TempDir dir;
    test::writeFileText(dir.path() / "precious", "keep me");
    std::vector<std::string> lines;
    auto previous = setSystemLogSink([&](std::string_view line) { lines.emplace_back(line); });
    struct Case {
        const char* what;
        fs::path linkTo;
    };
    const Case cases[] = {{"a link to a file", dir.path() / "precious"},
                          {"a dangling link", dir.path() / "created-through-the-link"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lines.clear();
        const fs::path file = dir.path() / "Workspace.json";
        fs::create_symlink(c.linkTo, file);
        try {
            writeFixedFileAtomically(file, "hostile");
            ADD_FAILURE() << "written through the link";
        } catch (const fs::filesystem_error& error) {
            EXPECT_EQ(error.code().value(), ELOOP);
        }
        EXPECT_TRUE(fs::is_symlink(file));
        EXPECT_EQ(test::readFileText(dir.path() / "precious"), "keep me");
        EXPECT_FALSE(fs::exists(dir.path() / "created-through-the-link"));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(file.string()), std::string::npos) << lines[0];
        fs::remove(file);
    }
    setSystemLogSink(previous);
    EXPECT_EQ(entryCount(dir.path()), 1u) << "no temporary left";

    writeFixedFileAtomically(dir.path() / "Workspace.json", "first");
    ::chmod((dir.path() / "Workspace.json").c_str(), 0600);
    writeFixedFileAtomically(dir.path() / "Workspace.json", "second");
    EXPECT_EQ(test::readFileText(dir.path() / "Workspace.json"), "second");
    EXPECT_EQ(fs::status(dir.path() / "Workspace.json").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(entryCount(dir.path()), 2u);
}

// In a folder of another user, who could swap its entries between the look and the write,
// nothing is written.
TEST(WriteFixedFileAtomically, RefusesAFolderOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only a privileged run can hand a folder to another user";
    test::TempDir dir;
    const fs::path theirs = dir.path() / "theirs";
    fs::create_directories(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), 54321, 54321), 0);
    std::vector<std::string> lines;
    auto previous = setSystemLogSink([&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_THROW(writeFixedFileAtomically(theirs / "defaults.json", "{}"), fs::filesystem_error);
    setSystemLogSink(previous);
    EXPECT_EQ(entryCount(theirs), 0u);
    EXPECT_EQ(lines.size(), 1u);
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
