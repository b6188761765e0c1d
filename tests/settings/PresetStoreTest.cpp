/*
 * Exercises a store that keeps each preset as one .zrpreset file in a folder, here below a
 * temporary home directory. The id of a listed preset is its file name without the extension, and
 * rename, updateSettings and remove find the file again through it, which is why much of the
 * checking concerns ids. The tests often write raw files to set up a state, call the store, then
 * look at both the returned values and the disk. Later tests cover free names, import from other
 * folders, and the move of old default settings out of the user defaults into a preset.
 */
#include "settings/PresetStore.h"

#include <functional>

#include <gtest/gtest.h>

#include "settings/look/NameSanitizer.h"
#include "platform/SystemLog.h"
#include "platform/Unicode.h"
#include "platform/AppFolder.h"
#include "support/FileText.h"
#include "support/TempHome.h"

namespace zr::settings {
namespace {

namespace fs = std::filesystem;

using zr::test::readFileText;
using zr::test::writeFileText;

// Builds file content with the preset's own encoder. Neither an id nor a creation time is set, so
// a listed id has to come from the file name, and an import has to supply the time.
std::string presetText(const std::string& name, double master = 1) {
    DavurodPreset preset;
    preset.name = name;
    preset.settings.master = master;
    return preset.makeExchangeData();
}

std::vector<std::string> namesOf(const std::vector<DavurodPreset>& presets) {
    std::vector<std::string> names;
    for (const auto& preset : presets) names.push_back(preset.name);
    return names;
}

DavurodPreset named(const std::string& id, const std::string& name) {
    DavurodPreset preset;
    preset.id = id;
    preset.name = name;
    return preset;
}

// Collects log lines for the life of a test.
class CapturedLog {
public:
    // The sink holds a pointer to this object, so the object must stay in place while it is
    // installed. The lines vector is declared before previous_ and is therefore ready before the
    // sink can receive anything.
    CapturedLog()
        : previous_(platform::setSystemLogSink([this](std::string_view line) { lines.emplace_back(line); })) {}
    // Putting the old sink back in the destructor body ends the capture before the lines vector is
    // destroyed.
    ~CapturedLog() { platform::setSystemLogSink(previous_); }
    std::vector<std::string> lines;

private:
    platform::LogSink previous_;
};

class PresetStoreTest : public ::testing::Test {
protected:
    // Must stay the first member: the next one asks for the application folder while it is being
    // initialised, and that path has to lie below this home already. It is also destroyed last.
    zr::test::TempHome home;
    fs::path folder = platform::appSupportDirectory() / "Presets";
    PresetStore store{folder};
    platform::UserDefaults defaults{home.root() / "defaults.json"};
};

TEST_F(PresetStoreTest, SharedStoreLivesInTheApplicationFolder) {
    EXPECT_EQ(PresetStore::shared().directory().filename(), "Presets");
    EXPECT_EQ(store.directory(), home.root() / ".local/share/Zorvika Davurod AI/Presets");
}

TEST_F(PresetStoreTest, ListingSkipsHiddenForeignAndBrokenFilesWithoutDeletingThem) {
    // A folder that does not exist yet lists as empty, just like one without files, and is no
    // error.
    EXPECT_TRUE(store.loadAll().empty()) << "missing folder";
    fs::create_directories(folder);
    EXPECT_TRUE(store.loadAll().empty()) << "empty folder";

    writeFileText(folder / ".hidden.zrpreset", presetText("Hidden"));
    writeFileText(folder / "Caps.ZRPRESET", presetText("Capitals"));
    writeFileText(folder / "broken.zrpreset", "{ not json");
    writeFileText(folder / "empty.zrpreset", "");
    writeFileText(folder / "other.json", presetText("Other"));
    // Trailing spaces leave the JSON valid, so the size is the only ground for refusal. The preset
    // text comes on top of the padding, which puts the file over the limit by that length.
    writeFileText(folder / "big.zrpreset", presetText("Big") + std::string(maxPresetFileBytes, ' '));
    writeFileText(folder / "line\nbreak.zrpreset", presetText("Line"));
    fs::create_directories(folder / "folder.zrpreset");

    CapturedLog log;
    auto presets = store.loadAll();
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0].id, "Caps");
    EXPECT_EQ(presets[0].name, "Capitals");
    for (const char* kept : {"broken.zrpreset", "empty.zrpreset", "big.zrpreset", "line\nbreak.zrpreset"}) {
        EXPECT_TRUE(fs::exists(folder / kept)) << kept;
    }
    // Seven entries are passed over but five lines are expected, so some are skipped in silence.
    // The capture began after the files were written and covers loadAll alone.
    EXPECT_EQ(log.lines.size(), 5u);
    bool loggedTooLarge = false;
    for (const auto& line : log.lines)
        loggedTooLarge |= line.find("big.zrpreset reason=too-large") != std::string::npos;
    EXPECT_TRUE(loggedTooLarge);
}

TEST_F(PresetStoreTest, ListingSortsLikeAFileBrowserThenById) {
    writeFileText(folder / "c.zrpreset", presetText("Look 10"));
    writeFileText(folder / "d.zrpreset", presetText("Look 2"));
    writeFileText(folder / "b.zrpreset", presetText("Same"));
    writeFileText(folder / "a.zrpreset", presetText("Same"));
    auto presets = store.loadAll();
    // Digits compare as numbers: 2 comes before 10, where a plain character comparison would put
    // "Look 10" first. The two equal names fall back to the id, so a precedes b although b was
    // written first.
    EXPECT_EQ(namesOf(presets), (std::vector<std::string>{"Look 2", "Look 10", "Same", "Same"}));
    EXPECT_EQ(presets[2].id, "a");
    EXPECT_EQ(presets[3].id, "b");
}

TEST_F(PresetStoreTest, CreateRenameUpdateDelete) {
    EXPECT_THROW(store.create({}, " \n "), PresetStoreError);
    DavurodSettings settings;
    // Spots and faces are filled in so that the checks below can show create and updateSettings
    // dropping them while the rest of the settings stays.
    settings.heal.spots = {{0.1, 0.1, 0.01, false, std::nullopt}};
    settings.faces = {{0.1, 0.1, 0.2, 0.2, 1, 1, FaceOverride::Source::user}};
    settings.master = 0.7;
    DavurodPreset created = store.create(settings, "  Evening\nlight ", "a note");
    // The outer spaces are trimmed and the line break becomes a single space.
    EXPECT_EQ(created.name, "Evening light");
    EXPECT_EQ(created.id.size(), 36u);
    for (char c : created.id)
        EXPECT_TRUE(c == '-' || std::isdigit(static_cast<unsigned char>(c)) || std::isupper(c)) << created.id;
    EXPECT_TRUE(created.settings.heal.spots.empty() && created.settings.faces.empty());
    EXPECT_EQ(created.note, "a note");
    ASSERT_TRUE(created.createdAt);
    // The listing must equal what create returned, so any cleaning or rounding has to show in the
    // returned value and not just in the file.
    EXPECT_EQ(store.loadAll(), std::vector<DavurodPreset>{created});

    fs::path file = folder / (created.id + ".zrpreset");
    // Read before the refused rename, so that the comparison after it proves the file kept its
    // exact bytes.
    std::string before = readFileText(file);
    try {
        store.rename(created.id, "   ");
        ADD_FAILURE() << "renamed to spaces";
    } catch (const PresetStoreError& error) {
        EXPECT_EQ(error.code(), PresetStoreError::Code::emptyName);
    }
    EXPECT_EQ(readFileText(file), before);

    DavurodPreset renamed = store.rename(created.id, "Dusk");
    EXPECT_EQ(renamed.name, "Dusk");
    EXPECT_EQ(renamed.settings, created.settings);
    EXPECT_EQ(renamed.createdAt, created.createdAt);
    EXPECT_EQ(renamed.note, created.note);

    // The name must come from the file: it is Dusk by now, while the settings passed in know
    // nothing of names. These settings still hold the spots, which have to be dropped here as
    // well.
    DavurodPreset updated = store.updateSettings(created.id, settings);
    EXPECT_EQ(updated.name, "Dusk");
    EXPECT_TRUE(updated.settings.heal.spots.empty());
    EXPECT_EQ(store.loadAll(), std::vector<DavurodPreset>{updated});

    store.remove(updated);
    // Removing a second time finds no file and still succeeds, so callers need not check first.
    store.remove(updated);
    EXPECT_TRUE(store.loadAll().empty());
    // Two lambdas have two different types; wrapping both in std::function gives the list a single
    // element type.
    for (auto attempt : {std::function<void()>([&] { store.rename(created.id, "x"); }),
                         std::function<void()>([&] { store.updateSettings(created.id, {}); })}) {
        try {
            attempt();
            ADD_FAILURE() << "changed a deleted preset";
        } catch (const PresetStoreError& error) {
            EXPECT_EQ(error.code(), PresetStoreError::Code::notFound);
        }
    }
}

TEST_F(PresetStoreTest, DeletingABuiltInPresetDoesNothing) {
    writeFileText(folder / "natural.zrpreset", presetText("Mine"));
    // A stored file may bear the same id as a built-in preset, so remove has to turn a built-in
    // away before it goes looking for a file.
    store.remove(DavurodPreset::makeBuiltIns()[0]);
    EXPECT_TRUE(fs::exists(folder / "natural.zrpreset"));
}

// A non-empty folder standing at the preset's file name cannot be removed, by root neither.
TEST_F(PresetStoreTest, AFileThatStaysIsReportedAndAGoneOneCountsAsRemoved) {
    DavurodPreset blocked = named("blocked", "Blocked");
    fs::create_directories(folder / "blocked.zrpreset" / "inside");
    EXPECT_THROW(store.remove(blocked), fs::filesystem_error);
    EXPECT_TRUE(fs::exists(folder / "blocked.zrpreset" / "inside"));

    DavurodPreset gone = named("gone", "Gone");
    EXPECT_NO_THROW(store.remove(gone));
}

TEST_F(PresetStoreTest, FilesListedWithACapitalExtensionCanBeChangedAndDeleted) {
    writeFileText(folder / "Caps.ZRPRESET", presetText("Capitals"));
    DavurodPreset listed = store.loadAll().at(0);
    // The id is "Caps", without the extension. A store that simply appended .zrpreset would miss
    // this file where names are case-sensitive, or write a second one beside it, so the file has
    // to be matched whatever the case of its extension.
    store.rename(listed.id, "Renamed");
    store.updateSettings(listed.id, DavurodSettings::makeAllOff());
    auto presets = store.loadAll();
    ASSERT_EQ(presets.size(), 1u) << "no second file beside the first";
    EXPECT_EQ(presets[0].name, "Renamed");
    store.remove(presets[0]);
    EXPECT_TRUE(store.loadAll().empty());
}

TEST_F(PresetStoreTest, HostileIdsAreRefused) {
    // Placed one level above the store, exactly where the id "../outside" would lead once the
    // extension is added.
    writeFileText(folder.parent_path() / "outside.zrpreset", presetText("Outside"));
    writeFileText(folder / "inside.zrpreset", presetText("Inside"));
    // The id with a zero byte needs its length of 3 spelled out, or the string would end after the
    // a. The bytes C2 85 are valid UTF-8 for a control character, while ff is not valid UTF-8. The
    // last entry has 247 bytes, and 9 more for the extension make 256, one over the limit.
    const std::string ids[] = {
        "",
        "../outside",
        "a/b",
        "/etc/passwd",
        ".hidden",
        ".",
        "..",
        "a\nb",
        std::string("a\0b", 3),
        "tab\there",
        "bell\a",
        "del\x7f",
        "c1\xC2\x85",
        "bad\xff",
        std::string(256, 'a'),
        std::string(255, 'a'),
        std::string(247, 'a'),
    };
    // The refusal takes a different form in each operation: rename and updateSettings throw
    // PresetStoreError, save throws filesystem_error, and remove returns quietly without deleting
    // anything.
    for (const auto& id : ids) {
        EXPECT_FALSE(isPlainPresetID(id)) << id;
        EXPECT_THROW(store.rename(id, "x"), PresetStoreError) << id;
        EXPECT_THROW(store.updateSettings(id, {}), PresetStoreError) << id;
        DavurodPreset preset = named(id, "Name");
        EXPECT_THROW(store.save(preset), fs::filesystem_error) << id;
        store.remove(preset);
    }
    EXPECT_EQ(readFileText(folder.parent_path() / "outside.zrpreset"), presetText("Outside"));
    EXPECT_EQ(namesOf(store.loadAll()), std::vector<std::string>{"Inside"});
    // Dots inside an id, spaces and letters beyond ASCII are allowed; among the refused ids above
    // is one with a leading dot. 246 bytes plus 9 for the extension give exactly 255.
    for (const std::string& id :
         std::vector<std::string>{"inside", "ABC-123", "Мой пресет", "a.b", std::string(246, 'a')}) {
        EXPECT_TRUE(isPlainPresetID(id)) << id;
    }
}

// The longest id whose file name (with ".zrpreset") fits the 255-byte limit is stored, listed,
// renamed and deleted like any other; one byte more is refused before touching the disk.
TEST_F(PresetStoreTest, LongestIdFitsTheFileNameLimit) {
    const std::string longest = std::string(244, 'a') + "\xD0\x96";  // 246 bytes, ends in "Ж"
    DavurodPreset preset = named(longest, "Long");
    store.save(preset);
    EXPECT_EQ((folder / (longest + ".zrpreset")).filename().string().size(), 255u);
    auto presets = store.loadAll();
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0].id, longest);
    // Renaming changes the name inside the file and not the id, so the preset listed earlier still
    // leads remove to the right file.
    EXPECT_EQ(store.rename(longest, "Longer").name, "Longer");
    store.remove(presets[0]);
    EXPECT_TRUE(store.loadAll().empty());

    // The second id has only 245 characters but 243 + 2 + 2 = 247 bytes, which shows that the
    // limit counts bytes.
    for (const std::string& id : {std::string(247, 'b'), std::string(243, 'b') + "\xD0\x96\xD0\x96"}) {
        SCOPED_TRACE(id.size());
        try {
            store.save(named(id, "Too long"));
            ADD_FAILURE() << "saved";
        } catch (const fs::filesystem_error& error) {
            // The code invalid_argument marks the store's own check; a name rejected by the file
            // system would carry another code.
            EXPECT_EQ(error.code(), std::make_error_code(std::errc::invalid_argument)) << error.what();
        }
    }
    EXPECT_TRUE(store.loadAll().empty());
}

// Names are compared after folding case, accents and full-width letters. "Portrait" is taken by
// "PORTRAIT" and "Portrait 2" is taken as well, so the next free number is 3. The optional third
// argument leaves out the preset with that id, which lets a preset keep its own name.
TEST_F(PresetStoreTest, UniqueNameFoldsAndNumbers) {
    std::vector<DavurodPreset> presets = {named("1", "PORTRAIT"), named("2", "Portrait 2"), named("3", "ｃａｆé")};
    EXPECT_EQ(PresetStore::uniqueName("Portrait", presets), "Portrait 3");
    EXPECT_EQ(PresetStore::uniqueName(" Portrait\n", presets, "1"), "Portrait");
    EXPECT_EQ(PresetStore::uniqueName("Café", presets), "Café 2");
    EXPECT_EQ(PresetStore::uniqueName("Fresh", presets), "Fresh");
    EXPECT_EQ(PresetStore::uniqueName("Fresh", {}), "Fresh");
}

TEST_F(PresetStoreTest, UniqueNameOfALongTakenNameStillEnds) {
    // A suffix such as " 2" takes two characters, so 78 is the longest base that fits into 80
    // uncut; 79 and 80 have to be shortened.
    for (std::size_t length : {78u, 79u, 80u}) {
        std::string base(length, 'x');
        std::vector<DavurodPreset> presets = {named("0", base)};
        // Every name the plain numbering could produce by cutting is taken too.
        presets.push_back(named("1", base.substr(0, 78) + " 1"));
        // With a base of 80 characters, appending a number and then cutting to 80 would give the
        // base again each time, and a search built that way would never end.
        for (int n = 2; n < 40; ++n) presets.push_back(named(std::to_string(n), base + " " + std::to_string(n)));
        std::string unique = PresetStore::uniqueName(base, presets);
        // The result must already be in cleaned form, or cleaning it later could turn it back into
        // a taken name.
        EXPECT_EQ(looks::sanitizeName(unique), unique) << length;
        EXPECT_LE(platform::graphemeCount(unique), 80u);
        // These presets all have default settings, so only a differing name can make isDuplicate
        // return false.
        for (const auto& preset : presets) EXPECT_FALSE(PresetStore::isDuplicate(preset, named("u", unique))) << unique;
    }
    std::string base(80, 'y');
    // The base is cut to 78 characters so that the suffix fits and the whole is exactly 80.
    EXPECT_EQ(PresetStore::uniqueName(base, {named("0", base)}), std::string(78, 'y') + " 2");
}

TEST_F(PresetStoreTest, DuplicateTestComparesCleanedFoldedNamesAndSettings) {
    DavurodPreset a = named("a", "  Café ");
    DavurodPreset b = named("b", "CAFE");
    // Time, note and id all differ between the two, yet they remain duplicates; changing a single
    // setting further down is enough to separate them.
    b.createdAt = std::chrono::system_clock::now();
    b.note = "different note";
    EXPECT_TRUE(PresetStore::isDuplicate(a, b));
    b.settings.master = 0.9;
    EXPECT_FALSE(PresetStore::isDuplicate(a, b));
}

TEST_F(PresetStoreTest, ImportDeduplicatesNumbersAndReportsFailures) {
    zr::test::TempDir incoming;
    DavurodPreset stored = store.create({}, "Stored");
    // The name matches "Stored" after folding and the settings are equal, so nothing new is
    // stored. The next file has the same name but master 0.5, and is therefore imported as "Stored
    // 2".
    writeFileText(incoming.path() / "same.zrpreset", presetText("stored"));
    writeFileText(incoming.path() / "renamed.zrpreset", presetText("Stored", 0.5));
    writeFileText(incoming.path() / "fresh.zrpreset", presetText("Fresh", 0.6));
    // Equal to the file before it, so it has to be recognised against a preset imported earlier in
    // the same call.
    writeFileText(incoming.path() / "fresh-again.zrpreset", presetText("Fresh", 0.6));
    writeFileText(incoming.path() / "big.zrpreset", std::string(2'000'000, ' '));
    writeFileText(incoming.path() / "text.zrpreset", "just some words");

    // Rounded down to whole seconds because a creation time may be kept without fractions: a start
    // at 10.9 s would otherwise seem later than an import recorded as 10 s.
    auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    CapturedLog log;
    PresetImportResult result = store.importFiles(
        {incoming.path() / "same.zrpreset", incoming.path() / "renamed.zrpreset", incoming.path() / "big.zrpreset",
         incoming.path() / "fresh.zrpreset", incoming.path() / "fresh-again.zrpreset",
         incoming.path() / "text.zrpreset", incoming.path() / "missing.zrpreset"});
    EXPECT_EQ(namesOf(result.imported), (std::vector<std::string>{"Stored 2", "Fresh"}));
    ASSERT_EQ(result.existing.size(), 2u);
    EXPECT_EQ(result.existing[0], stored);
    EXPECT_EQ(result.existing[1], result.imported[1]);
    // Failures are reported by file name in the order given. One does not stop the run, since the
    // fresh files come after big.zrpreset and are still imported.
    EXPECT_EQ(result.failed, (std::vector<std::string>{"big.zrpreset", "text.zrpreset", "missing.zrpreset"}));
    for (const auto& preset : result.imported) {
        ASSERT_TRUE(preset.createdAt);
        EXPECT_GE(*preset.createdAt, before) << "no creation time in the file: the time of the import";
        EXPECT_FALSE(preset.isBuiltIn);
    }
    // The original "Stored" plus the two imported presets.
    EXPECT_EQ(store.loadAll().size(), 3u);
    EXPECT_TRUE(fs::exists(incoming.path() / "big.zrpreset")) << "the source files stay";
}

TEST_F(PresetStoreTest, ImportKeepsTheFilesCreationTimeAndNote) {
    zr::test::TempDir incoming;
    writeFileText(incoming.path() / "dated.zrpreset",
                  R"({"name": "Dated", "settings": {}, "createdAt": "2020-01-02T03:04:05Z", "note": " kept "})");
    PresetImportResult result = store.importFiles({incoming.path() / "dated.zrpreset"});
    ASSERT_EQ(result.imported.size(), 1u);
    EXPECT_EQ(platform::formatISO8601(*result.imported[0].createdAt), "2020-01-02T03:04:05Z");
    EXPECT_EQ(result.imported[0].note, "kept");
    EXPECT_EQ(store.loadAll(), result.imported);
}

TEST_F(PresetStoreTest, LegacyDefaultsBecomeAPresetOnce) {
    DavurodSettings legacy;
    legacy.master = 0.8;
    defaults.setData("defaultSettings", legacy.encodeText());
    defaults.setBool("autoOnOpen", false);

    // With automatic mode off and readable old settings, the first call stores them as a preset
    // and picks that preset for new photos.
    std::string id = store.newPhotoPresetID(defaults);
    auto presets = store.loadAll();
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0].name, "Мои настройки по умолчанию");
    EXPECT_EQ(presets[0].settings, legacy);
    EXPECT_EQ(id, presets[0].id);
    EXPECT_EQ(defaults.string("newPhotoPreset"), id);
    EXPECT_FALSE(defaults.value("defaultSettings"));
    EXPECT_EQ(defaults.boolean("autoOnOpen"), false) << "never removed";
    // The second call finds the id recorded by the first and returns it without creating another
    // preset.
    EXPECT_EQ(store.newPhotoPresetID(defaults), id);
    EXPECT_EQ(store.loadAll().size(), 1u);
}

TEST_F(PresetStoreTest, LegacyDefaultsFindAnEqualStoredPreset) {
    DavurodSettings legacy;
    legacy.volume.enabled = true;
    DavurodPreset existing = store.create(legacy, "Already here");
    defaults.setData("defaultSettings", legacy.encodeText());
    defaults.setBool("autoOnOpen", false);
    // The match goes by settings, since the stored preset has a name of its own; its id is
    // returned and no copy is written.
    EXPECT_EQ(store.migrateLegacyDefaults(defaults), existing.id);
    EXPECT_EQ(store.loadAll().size(), 1u);
}

// A non-empty stored id wins over everything else. Otherwise the answer is "auto" unless
// autoOnOpen is really the boolean false; a text such as "no" counts as unset. Old settings are
// stored as a preset even when automatic mode is on, which is why that case returns "auto" and
// still expects one preset.
TEST_F(PresetStoreTest, NewPhotoPresetDecisions) {
    struct Case {
        const char* name;
        std::function<void(platform::UserDefaults&)> setUp;
        std::string expected;  // "<migrated>" for the created preset's id
        std::size_t presetsAfter;
    };
    const Case cases[] = {
        {"stored", [](auto& d) { d.setString("newPhotoPreset", "beauty"); }, "beauty", 0},
        {"nothing", [](auto&) {}, "auto", 0},
        {"auto off, no settings", [](auto& d) { d.setBool("autoOnOpen", false); }, "natural", 0},
        {"auto on with settings",
         [](auto& d) {
             d.setBool("autoOnOpen", true);
             d.setData("defaultSettings", R"({"master": 0.6})");
         },
         "auto", 1},
        {"auto not a flag", [](auto& d) { d.setString("autoOnOpen", "no"); }, "auto", 0},
        {"settings not JSON",
         [](auto& d) {
             d.setData("defaultSettings", "not json");
             d.setBool("autoOnOpen", false);
         },
         "natural", 0},
        {"empty stored id", [](auto& d) { d.setString("newPhotoPreset", ""); }, "auto", 0},
    };
    for (const auto& c : cases) {
        // Each case gets its own folder, defaults and store, because the call records its answer
        // and would otherwise decide the next case.
        zr::test::TempDir dir;
        platform::UserDefaults d(dir.path() / "defaults.json");
        PresetStore s(dir.path() / "Presets");
        c.setUp(d);
        EXPECT_EQ(s.newPhotoPresetID(d), c.expected) << c.name;
        EXPECT_EQ(d.string("newPhotoPreset"), c.expected) << c.name;
        // The old entry is gone even when it was not JSON, so unreadable settings are not tried
        // again.
        EXPECT_FALSE(d.value("defaultSettings")) << c.name;
        EXPECT_EQ(s.loadAll().size(), c.presetsAfter) << c.name;
    }
}

TEST_F(PresetStoreTest, FailedMigrationLeavesTheLegacySettingsForTheNextStart) {
    // A regular file in the folder's place makes it impossible to store the preset.
    writeFileText(folder, "a file where the folder should be");
    defaults.setData("defaultSettings", R"({"master": 0.6})");
    defaults.setBool("autoOnOpen", false);
    CapturedLog log;
    // The answer "auto" holds for this call only. Recording it would make the next start return it
    // at once and never retry the move, so neither key may change.
    EXPECT_EQ(store.newPhotoPresetID(defaults), "auto");
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(defaults.value("defaultSettings"));
    EXPECT_FALSE(defaults.value("newPhotoPreset"));
}

}  // namespace
}  // namespace zr::settings
