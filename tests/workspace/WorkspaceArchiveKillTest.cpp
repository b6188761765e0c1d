// A process killed while it saves the workspace archive leaves the previous or the new file,
// never a mixture, and the next start clears what the killed writes left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/Files.h"
#include "support/FileText.h"
#include "workspace/WorkspaceArchive.h"

namespace zr::workspace {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int photoCount = 2000;
constexpr int kills = 200;

// An archive of `photoCount` photographs, each with its own settings.
WorkspaceArchive largeArchive(const fs::path& photos, double savedAt, bool edited) {
    WorkspaceArchive archive;
    archive.savedAt = savedAt;
    for (int i = 0; i < photoCount; ++i) {
        WorkspaceArchive::Photo photo;
        photo.path = (photos / ("IMG_" + std::to_string(1000 + i) + ".jpg")).string();
        auto settings = settings::DavurodSettings::defaults();
        settings.master = (i % 150) / 100.0;
        photo.settingsData = WorkspaceArchive::Photo::encodeSettings(settings);
        if (i % 3 == 0) photo.presetID = "natural";
        photo.isEdited = edited && i % 2 == 0;
        photo.isSaved = i % 5 == 0;
        archive.photos.push_back(std::move(photo));
    }
    archive.selectedIndex = edited ? 17 : 1999;
    return archive;
}

bool holdsTemporaries(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(".Workspace.json.", 0) == 0) return true;
    }
    return false;
}

// A child that saves the newer and the older archive by turns for ever, writing one byte to
// the pipe as each save begins.
class SavingChild {
public:
    SavingChild(const WorkspaceArchive& older, const WorkspaceArchive& newer, const fs::path& file) {
        int ends[2];
        if (::pipe(ends) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ends[0]);
            // Never outlives the test, whatever ends it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (;;) {
                [[maybe_unused]] auto a = ::write(ends[1], "n", 1);
                WorkspaceArchive::save(newer, file);
                [[maybe_unused]] auto b = ::write(ends[1], "o", 1);
                WorkspaceArchive::save(older, file);
            }
        }
        ::close(ends[1]);
        readEnd_ = ends[0];
    }
    ~SavingChild() {
        kill();
        if (readEnd_ >= 0) ::close(readEnd_);
    }
    bool started() const { return pid_ > 0 && readEnd_ >= 0; }
    // Waits until the child begins its next save.
    bool awaitSave() {
        char mark = 0;
        return ::read(readEnd_, &mark, 1) == 1;
    }
    // SIGKILL, then reaps it; true when it died of the signal.
    bool kill() {
        if (pid_ <= 0) return false;
        ::kill(pid_, SIGKILL);
        int status = 0;
        bool reaped = ::waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return reaped && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    pid_t pid_ = -1;
    int readEnd_ = -1;
};

// A fresh folder in memory (tmpfs) where there is one, else in the temporary folder. A flush
// costs nothing there, so each of the many kills is cheap; what a kill can interrupt (the
// temporary written but not yet renamed) is the same as on a disk.
class KillFolder {
public:
    KillFolder() {
        std::error_code error;
        fs::path base = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "zr-kill-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~KillFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(WorkspaceArchiveKillTest, KilledSavesLeaveThePreviousOrTheNewArchive) {
    KillFolder dir;
    ASSERT_FALSE(dir.path().empty());
    const fs::path photos = dir.path() / "Pictures";
    const fs::path file = dir.path() / "support" / WorkspaceArchive::fileName;
    const WorkspaceArchive older = largeArchive(photos, 1, false);
    const WorkspaceArchive newer = largeArchive(photos, 2, true);
    for (const auto& photo : older.photos) test::writeFileText(photo.path, "");

    // Each kill is judged by comparing the file with the two encodings; that each of them
    // loads as its archive is checked here once.
    const std::string olderText = *older.encode();
    const std::string newerText = *newer.encode();
    ASSERT_TRUE(WorkspaceArchive::save(newer, file));
    ASSERT_EQ(WorkspaceArchive::load(file), newer);
    ASSERT_TRUE(WorkspaceArchive::save(older, file));
    ASSERT_EQ(WorkspaceArchive::load(file), older);

    // How long the first save of a new child takes here sets how far after its start the kill
    // moments spread (the median of five), so that they fall on encoding, writing, the flush
    // and the rename alike.
    std::vector<Clock::duration> firstSaves;
    for (int child = 0; child < 5; ++child) {
        SavingChild saving(older, newer, file);
        ASSERT_TRUE(saving.started());
        ASSERT_TRUE(saving.awaitSave());
        auto begun = Clock::now();
        ASSERT_TRUE(saving.awaitSave());
        firstSaves.push_back(Clock::now() - begun);
    }
    std::sort(firstSaves.begin(), firstSaves.end());
    const Clock::duration firstSave = firstSaves[firstSaves.size() / 2];
    WorkspaceArchive::removeStaleTemporaries(file);

    std::mt19937 random(20261213);
    const auto spread = std::chrono::duration_cast<std::chrono::microseconds>(firstSave).count();
    std::uniform_int_distribution<long> moment(0, spread);
    int oldKept = 0, newKept = 0, leftBehind = 0;
    for (int kill = 0; kill < kills; ++kill) {
        {
            SavingChild child(older, newer, file);
            ASSERT_TRUE(child.started());
            ASSERT_TRUE(child.awaitSave());  // the newer archive's save begins
            std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
            ASSERT_TRUE(child.kill());
        }
        const std::string text = platform::readFile(file, WorkspaceArchive::maxFileBytes).bytes;
        ASSERT_TRUE(text == olderText || text == newerText) << "after kill " << kill;
        (text == newerText ? newKept : oldKept) += 1;
        // The next start.
        leftBehind += WorkspaceArchive::removeStaleTemporaries(file);
        ASSERT_FALSE(holdsTemporaries(file.parent_path())) << "after kill " << kill;
    }
    RecordProperty("spreadMicroseconds", std::to_string(spread));
    RecordProperty("olderKept", oldKept);
    RecordProperty("newerKept", newKept);
    RecordProperty("killsThatLeftATemporary", leftBehind);
}

}  // namespace
}  // namespace zr::workspace
