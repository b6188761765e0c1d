// A workspace killed right after it wrote its archive loses nothing: a second process, this
// program started again, edits photographs on fakes and is killed; a new model over the same
// application folder brings every photograph back as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "support/WorkspaceModelFixture.h"
#include "platform/Files.h"
#include "support/FileText.h"
#include "support/RunningApplication.h"

namespace zr::workspace {
namespace {

namespace fs = std::filesystem;

// Where the child finds the parent's folders.
constexpr const char* rootVariable = "ZR_RESUME_KILL_ROOT";
constexpr const char* photosVariable = "ZR_RESUME_KILL_PHOTOS";
constexpr const char* childTest = "WorkspaceResumeKill.DISABLED_ChildEditsUntilKilled";
constexpr const char* tickedMark = "ticked";

settings::DavurodSettings withMaster(double master) {
    auto settings = settings::DavurodSettings::defaults();
    settings.master = master;
    return settings;
}

settings::SettingsAdoption waitingAdoption() {
    return {{settings::DavurodTool::skinTone}, true, false, false, withMaster(0.7)};
}

class WorkspaceResumeKill : public test::WorkspaceModelFixture {
protected:
    // The folders the model works in: this test's own, or in the child the parent's.
    fs::path root;
    fs::path photos;
    std::optional<platform::UserDefaults> sharedDefaults;
    std::optional<settings::PresetStore> sharedPresets;

    void useFolders(const fs::path& rootFolder, const fs::path& photoFolder) {
        root = rootFolder;
        photos = photoFolder;
        sharedDefaults.emplace(root / "defaults.json");
        sharedPresets.emplace(root / "Presets");
        model.reset();
        auto s = services();
        s.defaults = &*sharedDefaults;
        s.presets = &*sharedPresets;
        s.appFolder = root / "app";
        // The program's own temporary folder, whose photographs are never archived.
        s.temporaryFolder = root / "tmp";
        make(std::move(s));
    }
    // Starts the child below on this test's folders and kills it once its archive has ticked.
    void killChildAfterItsTick() {
        useFolders(home.root(), folder.path());
        for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) photoFile(name);

        ::setenv(rootVariable, root.c_str(), 1);
        ::setenv(photosVariable, photos.c_str(), 1);
        const pid_t child = zr::test::spawnProgram(
            fs::read_symlink("/proc/self/exe"),
            {"--gtest_also_run_disabled_tests", std::string("--gtest_filter=") + childTest}, root, "child");
        ::unsetenv(rootVariable);
        ::unsetenv(photosVariable);
        ASSERT_GT(child, 0);

        // Until the child marks its tick, or ends without it; the bound only guards a hang.
        const auto deadline = std::chrono::steady_clock::now() + zr::test::processBound;
        std::optional<int> ended;
        while (!fs::exists(root / tickedMark) && std::chrono::steady_clock::now() < deadline) {
            ended = zr::test::waitForExit(child, std::chrono::milliseconds(10));
            if (ended) break;
        }
        const std::string childOutput = zr::test::readFileText(root / "child.out");
        if (!ended) {
            ::kill(child, SIGKILL);
            ended = zr::test::waitForExit(child);
        }
        ASSERT_TRUE(fs::exists(root / tickedMark)) << childOutput;
        ASSERT_EQ(ended, 128 + SIGKILL) << childOutput;
    }
    fs::path photo(const std::string& name) const { return photos / name; }
    QUuid idOf(const std::string& name) const {
        for (const auto& item : model->photos())
            if (item.url.filename() == name) return item.id;
        return {};
    }
};

// Run only by the parent below, in a process of its own: edits on fakes, lets the archive tick,
// marks that it did and waits to be killed.
TEST_F(WorkspaceResumeKill, DISABLED_ChildEditsUntilKilled) {
    const char* rootText = ::getenv(rootVariable);
    const char* photosText = ::getenv(photosVariable);
    ASSERT_TRUE(rootText && photosText);
    // Never outlives the test that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    useFolders(rootText, photosText);

    addAndSettle({photo("a.png"), photo("b.png"), photo("c.png"), photo("d.png")});
    // a: edited and left; b: edited and still open, its settings only in the editor.
    model->selectPhoto(idOf("a.png"));
    model->editor().apply(withMaster(0.3), std::string("soft"));
    model->selectPhoto(idOf("b.png"));
    model->editor().apply(withMaster(0.6), std::string("bold"));
    // c: a result written beside it.
    model->markPhotoWritten(idOf("c.png"), photos / "c Zorvika.png", true);
    // d: a sync waiting until it is opened.
    model->setPendingAdoption(idOf("d.png"), waitingAdoption());
    model->noteSynced(idOf("d.png"), "a.png");

    clock.advance(std::chrono::seconds(10));
    ASSERT_FALSE(model->archiveDirty());
    zr::test::writeFileText(root / tickedMark, "");
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

TEST_F(WorkspaceResumeKill, AKilledWorkspaceResumesEveryPhotograph) {
    killChildAfterItsTick();
    if (HasFatalFailure()) return;

    useFolders(home.root(), folder.path());
    ASSERT_TRUE(model->resumable());
    model->resumePreviousWork();

    struct Expected {
        const char* name;
        double master;
        std::optional<std::string> presetID;
        bool isEdited;
        bool isSaved;
    };
    const double untouched = settings::DavurodSettings::defaults().master;
    const Expected expected[] = {{"a.png", 0.3, "soft", true, false},
                                 {"b.png", 0.6, "bold", true, false},
                                 {"c.png", untouched, std::nullopt, false, true},
                                 {"d.png", untouched, std::nullopt, false, false}};
    ASSERT_EQ(model->photos().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const PhotoItem& item = model->photos()[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(item.url, photo(expected[i].name));
        EXPECT_EQ(item.settings ? item.settings->master : untouched, expected[i].master);
        EXPECT_EQ(item.presetID, expected[i].presetID);
        EXPECT_EQ(item.isEdited, expected[i].isEdited);
        EXPECT_EQ(item.isSaved, expected[i].isSaved);
        const auto adoption = model->pendingAdoption(item.id);
        EXPECT_EQ(adoption.has_value(), i == 3);
    }
    const QUuid waiting = model->photos()[3].id;
    EXPECT_EQ(model->pendingAdoption(waiting), waitingAdoption());
    ASSERT_EQ(model->syncOrigins().count(waiting), 1u);
    EXPECT_EQ(model->syncOrigins().at(waiting), "a.png");
}

// A photograph of the killed run's work opened again at the next start, before the offer is
// answered, keeps its unsaved edits through the archive writes that follow.
TEST_F(WorkspaceResumeKill, APhotographOpenedAgainAfterTheKillKeepsItsEdits) {
    killChildAfterItsTick();
    if (HasFatalFailure()) return;

    useFolders(home.root(), folder.path());
    ASSERT_TRUE(model->resumable());
    model->addPhotos({photo("a.png")}, PhotoItem::Origin::editInPlace, true);
    probes.runAll();
    zr::test::processPendingEvents();
    clock.advance(WorkspaceModel::archiveInterval);
    model->writeArchive();  // the quit step

    const auto archive = WorkspaceArchive::load(root / "app" / WorkspaceArchive::fileName);
    ASSERT_TRUE(archive);
    ASSERT_EQ(archive->photos.size(), 4u);
    EXPECT_EQ(archive->photos[0].path, photo("a.png").string());
    EXPECT_EQ(archive->photos[0].presetID, "soft");
    EXPECT_TRUE(archive->photos[0].isEdited);
    ASSERT_TRUE(archive->photos[0].settingsData);
    EXPECT_EQ(settings::DavurodSettings::initFromPartialJSON(*archive->photos[0].settingsData).master, 0.3);

    model->resumePreviousWork();
    ASSERT_EQ(model->photos().size(), 4u);
    const auto bold = std::find_if(model->photos().begin(), model->photos().end(),
                                   [&](const PhotoItem& item) { return item.url == photo("b.png"); });
    ASSERT_NE(bold, model->photos().end());
    EXPECT_EQ(bold->presetID, "bold");
    EXPECT_TRUE(bold->isEdited);
}

// A save killed outright leaves its hidden temporary beside the photograph; the next start
// removes it (this program's own, by name and owner), and nothing else.
TEST_F(WorkspaceResumeKill, TheNextStartRemovesWhatAKilledSaveLeft) {
    useFolders(home.root(), folder.path());
    const fs::path original = photoFile("a.png");
    const fs::path output = photos / "a Zorvika.png";
    zr::test::writeFileText(photos / ".notes.tmp", "someone else's");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        try {
            platform::writeFileAtomically(output, [&](platform::FileSink& sink) {
                sink.write(std::string(1 << 16, 'x'));
                [[maybe_unused]] const auto told = ::write(ready[1], "w", 1);
                for (;;) ::pause();
            });
        } catch (...) {
        }
        ::_exit(1);
    }
    ::close(ready[1]);
    char mark = 0;
    ASSERT_EQ(::read(ready[0], &mark, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ASSERT_EQ(zr::test::waitForExit(child), 128 + SIGKILL);
    auto names = [&] {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(photos)) found.insert(entry.path().filename().string());
        return found;
    };
    ASSERT_EQ(names().size(), 3u) << "the killed save's temporary is there";

    WorkspaceArchive previous;
    WorkspaceArchive::Photo entry;
    entry.path = original.string();
    previous.photos.push_back(entry);
    ASSERT_TRUE(WorkspaceArchive::save(previous, root / "app" / WorkspaceArchive::fileName));
    useFolders(home.root(), folder.path());
    probes.runAll();
    zr::test::processPendingEvents();
    EXPECT_EQ(names(), (std::set<std::string>{"a.png", ".notes.tmp"}));
    EXPECT_FALSE(fs::exists(output));
}

}  // namespace
}  // namespace zr::workspace
