// The archive written on the stepped clock while something changed, and the previous work
// offered back at the next start.
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/WorkspaceModelFixture.h"
#include "session/StandardizedPath.h"
#include "support/FileText.h"
#include "platform/SystemLog.h"
#include "workspace/WorkspaceValues.h"

namespace zr::workspace {
namespace {

// Runs a workspace model on a hand-stepped clock and checks what reaches the archive file and what
// a later model offers and restores from it. A restart is played by destroying the model and
// making another over the same home folder, so the file carries the work across. Tests let the
// clock reach an archive tick or call writeArchive directly, then decode the file from disk;
// others save an archive or hand one to setResumable and then resume. Work queued on the probe
// lane and in the event loop has to be run before results that depend on it are checked.
class WorkspaceArchiving : public test::WorkspaceModelFixture {
protected:
    // Files the model is told it may not write. The lookup is by exact path, so a test inserts the
    // same spelling it puts in the archive.
    std::set<std::filesystem::path> readOnly;
    // Counts archiving events across the models of one test. Remaking the model does not reset it,
    // so a test that remakes has to compare with an earlier value.
    int archivings = 0;

    WorkspaceServices keepingServices() {
        auto s = services();
        // The program's own temporary folder, whose photographs are never archived.
        s.temporaryFolder = home.root() / "tmp";
        // The set is consulted when the model asks, not when the services are built, so a file
        // added to it after SetUp still counts as locked.
        s.isWritable = [this](const std::filesystem::path& file) { return readOnly.count(file) == 0; };
        return s;
    }
    void SetUp() override { remake(); }
    // Plays a restart. The old model is destroyed first so that two models do not share the
    // archive file, and the new one looks at that file while it is being made, so a test has to
    // put the archive in place before calling this. The subscription goes with the old model's
    // events and is made again here.
    void remake() {
        model.reset();
        make(keepingServices());
        model->events().archiving.subscribe([this] { ++archivings; });
    }
    std::filesystem::path archiveFile() const { return home.root() / "app" / WorkspaceArchive::fileName; }
    // Reads the file instead of asking the model, so a test sees what the next start would find.
    // The result is optional, and callers assert it before looking inside.
    std::optional<WorkspaceArchive> archived() const {
        return WorkspaceArchive::decode(zr::test::readFileText(archiveFile()));
    }
};

// Adding a photograph marks the archive as changed. Nine seconds bring no write and the tenth
// brings one, which also clears the dirty flag.
TEST_F(WorkspaceArchiving, WrittenOnlyAfterAChangeAtTheNextTick) {
    addAndSettle({photoFile("a.png")});
    clock.advance(std::chrono::seconds(9));
    EXPECT_EQ(archivings, 0);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(archivings, 1);
    EXPECT_FALSE(model->archiveDirty());
    // Thirty seconds cover three ten-second ticks, and with the flag clear none of them may write.
    clock.advance(std::chrono::seconds(30));
    EXPECT_EQ(archivings, 1) << "nothing changed since";

    // An edit of the open photograph alone makes the next tick write its live settings.
    model->selectPhoto(ids()[0]);
    // Selecting may mark the archive as changed too. Letting a tick pass first gives a count to
    // start from, so the single extra write expected below belongs to the edit.
    clock.advance(std::chrono::seconds(10));
    const int before = archivings;
    auto edited = model->editor().settings();
    edited.master = 0.4;
    // The settings go to the editor, and the test does not commit them to the photograph itself.
    // Both the preset name and the 0.4 must still be in the file one tick later.
    model->editor().apply(edited, std::string("mine"));
    clock.advance(std::chrono::seconds(10));
    EXPECT_EQ(archivings, before + 1);
    const auto archive = archived();
    ASSERT_TRUE(archive && archive->photos.size() == 1);
    EXPECT_EQ(archive->photos[0].presetID, "mine");
    ASSERT_TRUE(archive->photos[0].settingsData);
    EXPECT_EQ(settings::DavurodSettings::initFromPartialJSON(*archive->photos[0].settingsData).master, 0.4);
    // The selection is stored as a position in the archive's own list, here the first and sole
    // entry.
    EXPECT_EQ(archive->selectedIndex, 0);
}

TEST_F(WorkspaceArchiving, HostAndTemporaryPhotographsAreNeverArchived) {
    const auto hosted = photoFile("hosted.png");
    const auto dropped = home.root() / "tmp" / "dropped.png";
    std::filesystem::create_directories(dropped.parent_path());
    // A real file is needed under the folder that keepingServices names as temporary, so that it
    // is its place, not its absence, that keeps it out of the archive.
    std::filesystem::copy_file(photoFile("x.png"), dropped);
    // The set of files in host sessions holds standardized paths, so the path is brought to that
    // form before it goes in.
    hosts.active.insert(session::standardizedPath(hosted));
    addAndSettle({hosted, dropped});
    std::filesystem::create_directories(archiveFile().parent_path());
    // Written after the model was made, so it is not read as an offer. It is there so that its
    // removal can be seen: both listed photographs are excluded, which leaves nothing to archive.
    zr::test::writeFileText(archiveFile(), "stale");
    model->writeArchive();
    EXPECT_FALSE(std::filesystem::exists(archiveFile())) << "with no offer waiting the file goes";

    // A waiting offer survives writes: the file stays, and later its photographs follow ours.
    WorkspaceArchive offer;
    WorkspaceArchive::Photo earlier;
    earlier.path = photoFile("earlier.png").string();
    offer.photos.push_back(earlier);
    // An offer held in memory does not by itself bring a file into being. With no file on disk and
    // no photograph of ours to archive, the write leaves the folder as it was.
    model->setResumable(offer);
    model->writeArchive();
    EXPECT_FALSE(std::filesystem::exists(archiveFile()));
    // Now the offer is on disk as well, and the next write, still with nothing of ours to store,
    // must leave the file in place instead of removing it as it did above.
    WorkspaceArchive::save(offer, archiveFile());
    model->writeArchive();
    EXPECT_TRUE(std::filesystem::exists(archiveFile()));
    addAndSettle({photoFile("kept.png")});
    model->writeArchive();
    const auto archive = archived();
    ASSERT_TRUE(archive);
    // Three photographs are listed by now, but the hosted and the temporary one are skipped. That
    // leaves kept.png, followed by earlier.png from the offer: two entries.
    ASSERT_EQ(archive->photos.size(), 2u);
    EXPECT_EQ(std::filesystem::path(archive->photos[0].path).filename(), "kept.png");
    EXPECT_EQ(std::filesystem::path(archive->photos[1].path).filename(), "earlier.png");
}

TEST_F(WorkspaceArchiving, ASyncWaitingForAPhotographSurvivesARestart) {
    addAndSettle({photoFile("a.png"), photoFile("b.png")});
    const QUuid waiting = ids()[1];
    settings::DavurodSettings source = settings::DavurodSettings::defaults();
    source.master = 0.7;
    // The adoption is compared as a whole after the restart, so its tool set, its flags and the
    // source settings with the 0.7 all have to pass through the file.
    const settings::SettingsAdoption adoption{{settings::DavurodTool::skinTone}, true, false, false, source};
    model->setPendingAdoption(waiting, adoption);
    // The name of the photograph the sync came from is kept apart from the adoption and is checked
    // separately below.
    model->noteSynced(waiting, "a.png");
    model->writeArchive();

    remake();
    ASSERT_TRUE(model->resumable());
    model->resumePreviousWork();
    ASSERT_EQ(model->photos().size(), 2u);
    // The id is taken from the list again by position, so the test does not depend on ids staying
    // the same over a restart. What was waiting must be attached to whatever id the photograph has
    // now.
    const QUuid back = model->photos()[1].id;
    EXPECT_EQ(model->pendingAdoption(back), adoption);
    EXPECT_EQ(model->syncOrigins().at(back), "a.png");
}

// The offer holds four entries with different fates: one comes back as it was, one comes back with
// another origin, one is already listed and one has no file.
TEST_F(WorkspaceArchiving, ResumingRestoresWhatIsStillThere) {
    const auto kept = photoFile("kept.png");
    const auto lockedFile = photoFile("locked.png");
    const auto listed = photoFile("listed.png");
    // Just a path; no file is made for it.
    const auto gone = folder.path() / "gone.png";
    WorkspaceArchive offer;
    auto entry = [](const std::filesystem::path& file, PhotoItem::Origin origin) {
        WorkspaceArchive::Photo photo;
        photo.path = file.string();
        photo.origin = origin;
        photo.isEdited = true;
        photo.presetID = "p";
        return photo;
    };
    offer.photos = {entry(kept, PhotoItem::Origin::editInPlace), entry(lockedFile, PhotoItem::Origin::editInPlace),
                    entry(listed, PhotoItem::Origin::added), entry(gone, PhotoItem::Origin::added)};
    offer.photos[0].settingsData = R"({"master":0.5})";  // an older version's fewer keys
    offer.selectedIndex = 3;                             // a photograph that is gone
    // A photograph archived as edited in place cannot go on that way when its file is locked, so
    // it is expected back with the origin "added".
    readOnly.insert(lockedFile);
    // This photograph is in the workspace before the offer is taken up, so resuming must not list
    // it a second time.
    addAndSettle({listed});
    int resumed = 0;
    model->events().resumed.subscribe([&] { ++resumed; });
    model->setResumable(offer);
    model->resumePreviousWork();

    struct Expected {
        const char* name;
        PhotoItem::Origin origin;
    };
    // What was listed already stays in front, and the restored ones follow in the offer's order.
    // The missing file has no row.
    const Expected expected[] = {{"listed.png", PhotoItem::Origin::added},
                                 {"kept.png", PhotoItem::Origin::editInPlace},
                                 {"locked.png", PhotoItem::Origin::added}};
    ASSERT_EQ(model->photos().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(model->photos()[i].url.filename(), expected[i].name);
        EXPECT_EQ(model->photos()[i].origin, expected[i].origin);
    }
    ASSERT_TRUE(model->photos()[1].settings);
    EXPECT_EQ(model->photos()[1].settings->master, 0.5);
    // The archived settings held just the master value, so every other key, powder among them, has
    // to come from the defaults.
    EXPECT_EQ(model->photos()[1].settings->powder, settings::DavurodSettings::defaults().powder);
    EXPECT_TRUE(model->photos()[1].isEdited);
    // The archived selection was index 3, the missing file. It falls back to the first photograph
    // brought back, kept.png, which sits at position 1 because listed.png stands before it.
    EXPECT_EQ(model->selectedID(), model->photos()[1].id) << "the first restored one";
    // Two are counted, kept.png and locked.png; the one already listed and the one without a file
    // are not.
    EXPECT_EQ(model->notice()->text, "Работа восстановлена: фото 2");
    EXPECT_EQ(resumed, 1);
    EXPECT_FALSE(model->resumable());

    // Nothing left to bring back.
    WorkspaceArchive::save(offer, archiveFile());
    // The same offer again: three of its files are listed now and the fourth is missing, so
    // nothing can be added. The person gets a warning and the resumed event is not sent a second
    // time.
    model->setResumable(offer);
    model->resumePreviousWork();
    EXPECT_EQ(model->photos().size(), 3u);
    EXPECT_EQ(model->notice()->text, "Фото из прошлой работы больше не найдены");
    EXPECT_EQ(model->notice()->tone, Notice::Tone::warning);
    EXPECT_EQ(resumed, 1);
    // The photograph that is gone stays in the file, not shown.
    model->writeArchive();
    const auto written = archived();
    ASSERT_TRUE(written);
    // Three listed photographs plus the entry whose file is missing, which goes last.
    ASSERT_EQ(written->photos.size(), 4u);
    EXPECT_EQ(written->photos.back().path, gone.string());
}

// An entry that names its preset but lost its settings comes back under that preset, with the
// preset's settings; one naming a preset that is no longer there starts as a new photograph.
TEST_F(WorkspaceArchiving, AnEntryWithoutSettingsKeepsItsPreset) {
    struct Case {
        const char* presetID;
        const char* shown;  // the editor's preset once it is selected
    };
    for (const Case c : {Case{"delicate", "delicate"}, Case{"deleted-long-ago", "auto"}}) {
        SCOPED_TRACE(c.presetID);
        // A fresh model for each case, so the list holds one photograph and the editor has no
        // preset left from the case before.
        remake();
        WorkspaceArchive offer;
        WorkspaceArchive::Photo entry;
        entry.path = photoFile(std::string(c.presetID) + ".png").string();
        entry.origin = PhotoItem::Origin::added;
        entry.presetID = c.presetID;
        offer.photos = {entry};
        model->setResumable(offer);
        model->resumePreviousWork();
        // Whether the file is one of our outputs is read on the probe lane before it settles.
        settleProbes();
        ASSERT_EQ(model->photos().size(), 1u);
        EXPECT_EQ(model->selectedID(), model->photos()[0].id);
        EXPECT_EQ(model->editor().presetID(), std::optional<std::string>(c.shown));
        // For the preset that no longer exists, the editor's choice is all there is to check. The
        // lines below compare with a stored preset and need one that can be found.
        if (std::string(c.shown) == "auto") continue;
        const auto preset = model->findPreset(c.presetID);
        ASSERT_TRUE(preset);
        EXPECT_EQ(model->photos()[0].presetID, std::optional<std::string>(c.presetID));
        ASSERT_TRUE(model->photos()[0].settings);
        // A preset's settings are stripped of photo marks before they are put on a photograph, so
        // the comparison strips them too.
        EXPECT_EQ(*model->photos()[0].settings, settings::withoutPhotoMarks(preset->settings));
        EXPECT_EQ(model->editor().settings(), settings::withoutPhotoMarks(preset->settings));
    }
}

// Preferences that could not be read are reset, and the person is told where the old file is.
TEST_F(WorkspaceArchiving, ASetAsideDefaultsFileIsNamedInANotice) {
    const auto file = home.root() / "oversized" / "defaults.json";
    // The padding value alone is as long as the limit, and the key, quotes and braces around it
    // add 14 bytes, so the file is just over the size that may be read.
    zr::test::writeFileText(file, "{\"padding\":\"" + std::string(platform::UserDefaults::maxFileBytes, 'x') + "\"}");
    platform::UserDefaults oversized(file);
    // The log is silenced while the model is made, and the previous sink is put back right after
    // so that other tests keep theirs.
    auto previous = platform::setSystemLogSink([](std::string_view) {});
    model.reset();
    auto s = keepingServices();
    // The services hold a plain pointer to a local variable, so the object has to outlive the
    // model made from them.
    s.defaults = &oversized;
    make(std::move(s));
    platform::setSystemLogSink(previous);
    const std::string aside = file.string() + ".unreadable";
    ASSERT_TRUE(std::filesystem::exists(aside));
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(model->notice()->text,
              "Настройки не удалось прочитать, они сброшены; прежний файл сохранён как «" + aside + "»");
    EXPECT_EQ(model->notice()->tone, Notice::Tone::warning);
    // The model belongs to the fixture and would otherwise live past the end of this body, when
    // the local defaults object it points to is already gone.
    model.reset();
}

// A photograph of the previous work opened again before the offer is answered (by any of the
// ways a file reaches the workspace) comes back with its archived edits, and the archive
// written next keeps them instead of a fresh state.
TEST_F(WorkspaceArchiving, ReopeningAPhotographOfThePreviousWorkKeepsItsEdits) {
    const auto edited = photoFile("shoot/edited.png");
    const auto other = photoFile("other.png");
    const auto fresh = photoFile("elsewhere/fresh.png");
    settings::DavurodSettings beauty = settings::DavurodSettings::defaults();
    beauty.master = 0.3;
    WorkspaceArchive previous;
    WorkspaceArchive::Photo entry;
    entry.path = edited.string();
    entry.settingsData = WorkspaceArchive::Photo::encodeSettings(beauty);
    entry.presetID = "beauty";
    entry.isEdited = true;
    previous.photos.push_back(entry);
    // The entry is reused, so the second photograph carries the same settings and edited mark as
    // the first and differs in path and preset.
    entry.path = other.string();
    entry.presetID = "soft";
    previous.photos.push_back(entry);

    // One way for a file to reach the workspace. Each runs against a new model that still holds
    // the unanswered offer.
    struct Way {
        const char* what;
        std::function<void()> open;
    };
    const Way ways[] = {
        {"an argument at the start",
         [&] {
             model->addPhotos({edited}, PhotoItem::Origin::editInPlace, true);
             probes.runAll();
         }},
        {"a later start's hand-over",
         [&] {
             addAndSettle({fresh});
             model->addPhotos({edited}, PhotoItem::Origin::editInPlace, true);
             probes.runAll();
         }},
        {"its folder dropped",
         [&] {
             model->acceptDroppedFiles({edited.parent_path()}, std::nullopt);
             probes.runAll();
         }},
        {"a host's edit session", [&] { model->openWithPreset(edited, std::nullopt, true); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        // Saved again for every way, because the round before has rewritten the file. It has to be
        // there before remake, when the new model reads it.
        ASSERT_TRUE(WorkspaceArchive::save(previous, archiveFile()));
        remake();
        ASSERT_TRUE(model->resumable());
        way.open();
        // Events queued by the opening are handled before the clock moves, so that the tick's
        // archive already includes the reopened photograph.
        zr::test::processPendingEvents();
        clock.advance(WorkspaceModel::archiveInterval);

        const auto listed = std::find_if(model->photos().begin(), model->photos().end(),
                                         [&](const PhotoItem& photo) { return photo.url == edited; });
        ASSERT_NE(listed, model->photos().end());
        EXPECT_EQ(listed->presetID, "beauty");
        EXPECT_TRUE(listed->isEdited);
        ASSERT_TRUE(listed->settings);
        EXPECT_EQ(listed->settings->master, 0.3);

        const auto archive = archived();
        ASSERT_TRUE(archive);
        // The file is searched by path, not by position, because the hand-over case lists another
        // photograph before this one.
        const auto written = std::find_if(archive->photos.begin(), archive->photos.end(),
                                          [&](const auto& photo) { return photo.path == edited.string(); });
        ASSERT_NE(written, archive->photos.end());
        EXPECT_EQ(written->presetID, "beauty");
        EXPECT_TRUE(written->isEdited);
        ASSERT_TRUE(written->settingsData);
        EXPECT_EQ(settings::DavurodSettings::initFromPartialJSON(*written->settingsData).master, 0.3);

        // Continue then brings the rest back, and the reopened photograph once.
        const std::size_t before = model->photos().size();
        model->resumePreviousWork();
        // Just other.png is still missing from the list. In the hand-over case, for example,
        // fresh.png and edited.png make two, and resuming makes it three.
        EXPECT_EQ(model->photos().size(), before + 1);
        EXPECT_EQ(std::count_if(model->photos().begin(), model->photos().end(),
                                [&](const PhotoItem& photo) { return photo.url == edited; }),
                  1);
    }
}

// A photograph whose name is not UTF-8 keeps its edits through a quit and comes back under
// "Continue" at the next start.
TEST_F(WorkspaceArchiving, APhotographNamedInBytesSurvivesAQuitAndAResume) {
    // JSON strings are Unicode text, so a path with these bytes needs a form in the file that
    // gives back exactly the same bytes. The restored path is compared with this one below.
    const auto named = photoFile("shoot/\xCF\xEE\xF0\xF2\xF0\xE5\xF2.png");  // a Windows-1251 name
    const auto plain = photoFile("shoot/plain.png");
    settings::DavurodSettings beauty = settings::DavurodSettings::defaults();
    beauty.master = 0.3;
    WorkspaceArchive previous;
    WorkspaceArchive::Photo entry;
    entry.path = named.string();
    entry.settingsData = WorkspaceArchive::Photo::encodeSettings(beauty);
    entry.presetID = "beauty";
    entry.isEdited = true;
    previous.photos.push_back(entry);
    entry.path = plain.string();
    previous.photos.push_back(entry);
    previous.selectedIndex = 0;
    ASSERT_TRUE(WorkspaceArchive::save(previous, archiveFile()));

    // The first round reads the archive saved above, and the second reads the one written at the
    // end of the first. A name or an edit damaged by the model's own writing would therefore show
    // in the second.
    for (const char* start : {"first", "second"}) {
        SCOPED_TRACE(start);
        remake();
        ASSERT_TRUE(model->resumable());
        model->resumePreviousWork();
        probes.runAll();
        zr::test::processPendingEvents();
        ASSERT_EQ(model->photos().size(), 2u);
        const PhotoItem& back = model->photos()[0];
        EXPECT_EQ(back.url, named);
        EXPECT_EQ(back.presetID, "beauty");
        EXPECT_TRUE(back.isEdited);
        ASSERT_TRUE(back.settings);
        EXPECT_EQ(back.settings->master, 0.3);
        model->writeArchive();  // the quit step
    }
}

// Only the program's own temporary folders are left out of the archive: a photographer's files
// in the system's temporary folder (an unpacked download) come back after a restart.
TEST_F(WorkspaceArchiving, PhotographsInTheSystemTemporaryFolderAreArchived) {
    model.reset();
    auto s = keepingServices();
    s.temporaryFolder.clear();
    make(std::move(s));
    const auto download = photoFile("download/portrait.png");
    ASSERT_TRUE(WorkspaceArchive::isTemporary(download, {}) == false);
    // A search from position 0 that returns 0 means the path begins with the folder. Without this
    // the test could pass on a machine where the photographs lie elsewhere and would prove
    // nothing.
    ASSERT_EQ(download.string().rfind(WorkspaceArchive::systemTemporaryFolder().string(), 0), 0u)
        << "the test's photographs lie in the system's temporary folder";
    // A file under the Sessions folder in the program's own data. It is listed beside the download
    // but must be missing from the archive, which is why one entry is expected.
    const auto session = home.root() / "app" / "Sessions" / "4F2A" / "host.png";
    std::filesystem::create_directories(session.parent_path());
    std::filesystem::copy_file(download, session);
    addAndSettle({download, session});
    model->writeArchive();
    const auto archive = archived();
    ASSERT_TRUE(archive);
    ASSERT_EQ(archive->photos.size(), 1u);
    EXPECT_EQ(archive->photos[0].path, download.string());
}

// An archive that cannot be read is set aside, and the person and the log are told where.
TEST_F(WorkspaceArchiving, ASetAsideArchiveIsNamedInANoticeAndTheLog) {
    std::filesystem::create_directories(archiveFile().parent_path());
    // The text breaks off inside the photo list, so it does not parse.
    zr::test::writeFileText(archiveFile(), "{\"version\":1,\"photos\":[");
    std::vector<std::string> lines;
    // Lines are collected just while the model is being made, which is when the archive is read.
    // The single line expected below is the one about the file set aside.
    auto previous = platform::setSystemLogSink([&](std::string_view line) { lines.emplace_back(line); });
    remake();
    platform::setSystemLogSink(previous);
    const std::string aside = archiveFile().string() + ".unreadable";
    ASSERT_TRUE(std::filesystem::exists(aside));
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(model->notice()->text, "Прошлую работу не удалось прочитать, она сохранена как «" + aside + "»");
    EXPECT_EQ(model->notice()->tone, Notice::Tone::warning);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(aside), std::string::npos) << lines[0];
    EXPECT_FALSE(model->resumable());

    // The start's own photographs come in at once and their notice takes the place; the set-aside
    // one comes back after it, for its full time.
    const std::string setAside = model->notice()->text;
    // The first notice is still within its lifetime when the next one replaces it, so it has not
    // been seen in full and is owed another showing.
    clock.advance(std::chrono::milliseconds(500));
    addAndSettle({photoFile("a.png"), photoFile("b.png")});
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(model->notice()->text, "Добавлено фото: 2");
    // One millisecond short of its lifetime the newer notice still stands. The next millisecond
    // ends it and brings the earlier one back.
    clock.advance(WorkspaceModel::noticeLifetime - std::chrono::milliseconds(1));
    EXPECT_EQ(model->notice()->text, "Добавлено фото: 2");
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(model->notice()->text, setAside);
    EXPECT_EQ(model->notice()->tone, Notice::Tone::warning);
    // The returning notice gets a whole lifetime, not what was left after its first half second.
    clock.advance(WorkspaceModel::noticeLifetime - std::chrono::milliseconds(1));
    EXPECT_TRUE(model->notice());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(model->notice());
    // Seen in full, it does not come back.
    model->postNotice("Сохранено: a.png", Notice::Tone::success);
    clock.advance(WorkspaceModel::noticeLifetime);
    EXPECT_FALSE(model->notice());
}

// Entries the workspace cannot show (photographs on a drive not mounted, an entry this version
// cannot read) survive a start and a quit in the file; a file that cannot be read at all, or
// that a newer version wrote, is set aside once and never written over.
TEST_F(WorkspaceArchiving, AStartAndAQuitKeepEveryEntryOfTheArchive) {
    // The folder in this path is not created, which stands for a drive that is not mounted.
    const std::string unmounted = (folder.path() / "unmounted" / "portrait.jpg").string();
    const std::string entryOf = R"({"path":")" + unmounted + R"(","origin":"added","settingsData":")" +
                                "eyJtYXN0ZXIiOjAuM30=" + R"(","isEdited":true,"isSaved":false})";
    // The photograph itself exists here. What cannot be read is the origin value, and the entry
    // must still be kept as it is.
    const std::string unknownOrigin = R"({"path":")" + photoFile("odd.png").string() +
                                      R"(","origin":"fromTheFuture","isEdited":true,"isSaved":false})";
    const std::string readable =
        R"({"path":")" + photoFile("here.png").string() + R"(","origin":"added","isEdited":false,"isSaved":false})";
    // Builds the file's text by hand, because the test needs versions and origins that the archive
    // type would not write itself.
    auto archiveText = [](int version, const std::string& photos) {
        return R"({"version":)" + std::to_string(version) + R"(,"savedAt":1,"photos":[)" + photos + "]}";
    };
    struct Case {
        const char* what;
        std::string text;
        bool setAside;
    };
    const Case cases[] = {
        {"photographs on a drive not mounted", archiveText(1, entryOf), false},
        {"an entry with an unknown origin", archiveText(1, readable + "," + unknownOrigin + "," + entryOf), false},
        {"a newer version", archiveText(2, readable), true},
        {"not JSON", "{\"version\":1,\"photos\":[", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each text goes through a quit with an untouched list and through one where a new
        // photograph makes the model write an archive of its own.
        for (bool addsAPhotograph : {false, true}) {
            std::filesystem::create_directories(archiveFile().parent_path());
            // Removes the archive and everything whose name begins with the archive's, the
            // ".unreadable" copy included. A copy left from the round before would pass for one
            // set aside in this round.
            for (const auto& entry : std::filesystem::directory_iterator(archiveFile().parent_path()))
                if (entry.path().filename().string().starts_with(WorkspaceArchive::fileName))
                    std::filesystem::remove(entry.path());
            zr::test::writeFileText(archiveFile(), c.text);
            remake();
            if (addsAPhotograph) addAndSettle({photoFile("new.png")});
            model->writeArchive();  // the quit step
            const std::filesystem::path aside = archiveFile().string() + ".unreadable";
            if (c.setAside) {
                EXPECT_EQ(zr::test::readFileText(aside), c.text);
                // The unreadable file has been moved away, so a file stands under the usual name
                // just when there was a new photograph to write.
                EXPECT_EQ(std::filesystem::exists(archiveFile()), addsAPhotograph);
                // A second start and quit with the copy already there. It must still hold the
                // first text, whatever the new archive contains.
                remake();
                if (addsAPhotograph) addAndSettle({photoFile("newer.png")});
                model->writeArchive();
                EXPECT_EQ(zr::test::readFileText(aside), c.text) << "set aside once, never written over";
                continue;
            }
            EXPECT_FALSE(std::filesystem::exists(aside));
            const auto written = archived();
            ASSERT_TRUE(written) << addsAPhotograph;
            // Parsed values are compared, so the order of keys and the spacing may change, but no
            // key or value may. The case with an unknown origin starts with three entries and must
            // end with three, or four when a photograph was added.
            const auto before = nlohmann::json::parse(c.text)["photos"];
            const auto after = nlohmann::json::parse(zr::test::readFileText(archiveFile()))["photos"];
            // Every entry of the file as it was, after what the workspace lists now.
            ASSERT_EQ(after.size(), before.size() + (addsAPhotograph ? 1 : 0)) << addsAPhotograph;
            for (const auto& entry : before) {
                const bool found = std::find(after.begin(), after.end(), entry) != after.end();
                EXPECT_TRUE(found) << entry.dump() << (addsAPhotograph ? " with a photograph added" : "");
            }
        }
    }
}

// The preset a photograph's settings started from comes back with it, resumed or reopened after
// a restart, so the preset bar names it and tells whether it was changed since.
TEST_F(WorkspaceArchiving, APhotographKeepsThePresetItStartedFromAcrossARestart) {
    using Kind = PresetState::Kind;
    // The probes are run after selecting so that the photograph has settled before a case applies
    // a preset or edits it.
    const auto selectFirst = [this] {
        model->selectPhoto(ids()[0]);
        settleProbes();
    };
    // Changes a copy of the editor's settings and sets it back without naming a preset, as a
    // change by hand would.
    const auto handEdit = [this](const std::function<void(settings::DavurodSettings&)>& change) {
        settings::DavurodSettings edited = model->editor().settings();
        change(edited);
        model->editor().setSettings(edited);
    };
    // The last three fields are the preset state expected after the restart, not the one before
    // it.
    struct Case {
        const char* name;
        std::function<void()> prepare;  // selects the photograph and edits it
        bool olderFile;                 // the archive as an older version wrote it
        Kind kind;
        std::optional<std::string> preset;
        bool modified;
    };
    const Case cases[] = {
        {"an unchanged preset",
         [&] {
             selectFirst();
             model->applyPreset("men");
         },
         false, Kind::builtIn, "men", false},
        {"a preset and a brush mark",
         [&] {
             selectFirst();
             model->applyPreset("men");
             // A mark belongs to the photograph and not to the preset, so adding one must not make
             // the preset count as changed.
             handEdit([](auto& s) { s.heal.spots.push_back({0.3, 0.3, 0.01, true, std::nullopt}); });
         },
         false, Kind::builtIn, "men", false},
        {"a changed preset",
         [&] {
             selectFirst();
             model->applyPreset("beauty");
             // Picks a value that differs from the preset's whatever that is: 0.8 would become
             // 0.2, and 0.4 would become 0.9.
             handEdit([](auto& s) { s.master = s.master > 0.5 ? 0.2 : 0.9; });
         },
         false, Kind::builtIn, "beauty", true},
        {"own settings",
         [&] {
             // Settings of its own, never from a preset: no base to recall.
             auto photos = model->photos();
             settings::DavurodSettings own = settings::DavurodSettings::defaults();
             own.master = 0.35;
             photos[0].settings = own;
             photos[0].presetID.reset();
             model->setPhotos(std::move(photos));
             selectFirst();
         },
         false, Kind::custom, std::nullopt, false},
        {"a changed preset in an older file",
         [&] {
             selectFirst();
             model->applyPreset("beauty");
             // The same edit as in the case above, but the base preset is cut from the file later.
             // With nothing to compare against, the settings are expected back as custom and not
             // as a changed preset.
             handEdit([](auto& s) { s.master = s.master > 0.5 ? 0.2 : 0.9; });
         },
         true, Kind::custom, std::nullopt, false},
    };
    for (const Case& c : cases) {
        for (const bool reopened : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (reopened ? ", reopened" : ", resumed"));
            // Without this, the archive of the round before would be offered to the new model and
            // mix with the photograph added here.
            WorkspaceArchive::remove(archiveFile());
            remake();
            const auto file = photoFile(std::string(c.name) + ".png");
            addAndSettle({file});
            c.prepare();
            const PresetState before = model->presetState();
            model->writeArchive();
            if (c.olderFile) {
                auto tree = nlohmann::json::parse(zr::test::readFileText(archiveFile()));
                // Makes sure the current writer does store the base preset. If the key were
                // missing, erasing it would change nothing and the case would no longer stand for
                // an older file.
                ASSERT_TRUE(tree["photos"][0].contains("presetBaseID"));
                for (auto& photo : tree["photos"]) {
                    photo.erase("presetBaseID");
                    photo.erase("presetBaseSettingsData");
                }
                zr::test::writeFileText(archiveFile(), tree.dump());
            }

            remake();
            ASSERT_TRUE(model->resumable());
            // Opening the file while the offer waits and accepting the offer must lead to the same
            // preset state and selection.
            if (reopened)
                addAndSettle({file}, PhotoItem::Origin::added, true);
            else
                model->resumePreviousWork();
            ASSERT_EQ(model->photos().size(), 1u);
            ASSERT_EQ(model->selectedID(), model->photos()[0].id);

            const PresetState after = model->presetState();
            EXPECT_EQ(after.kind, c.kind);
            EXPECT_EQ(after.preset ? std::optional<std::string>(after.preset->id) : std::nullopt, c.preset);
            EXPECT_EQ(after.modified, c.modified);
            // The cut-down file cannot give back the earlier state, since a changed preset has
            // become custom settings, so the full comparison leaves it out.
            if (!c.olderFile) {
                EXPECT_EQ(after, before) << "as it was before the restart";
            }
        }
    }
}

}  // namespace
}  // namespace zr::workspace
