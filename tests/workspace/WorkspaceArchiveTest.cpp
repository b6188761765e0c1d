/*
 * Tests the JSON file that keeps a workspace between runs: its photographs, the selection and the
 * shoot look. A fixture gives each test a temporary home, the archive's path in it, a filled
 * archive and a JSON tree put together apart from the archive's own encoder, so that encoding is
 * not checked only against itself. Most tests then run a table of cases through save or a raw file
 * write, load the result and compare it with the expected archive. Photograph files have to be on
 * disk before a load, because load moves entries whose file is gone from photos to missingPhotos.
 */
#include "workspace/WorkspaceArchive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "platform/Base64.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/SystemLog.h"
#include "support/FileText.h"
#include "support/ResourceLimits.h"
#include "support/TempHome.h"

namespace zr::workspace {
namespace {

namespace fs = std::filesystem;
using platform::ordered_json;
using Photo = WorkspaceArchive::Photo;

// Only master differs from the defaults. Distinct values, such as 0.4, 0.2 and 0.7 in fullArchive,
// make a mix-up between a photograph's own settings, its preset base and its adoption source show
// as inequality.
settings::DavurodSettings settingsAt(double master) {
    auto settings = settings::DavurodSettings::defaults();
    settings.master = master;
    return settings;
}

// Creates no file. A test that saves and loads such a photograph must create the path first, for
// instance with existing(), or expect it among the missing ones.
Photo photoAt(std::string path, bool edited = false, bool saved = false) {
    Photo photo;
    photo.path = std::move(path);
    photo.isEdited = edited;
    photo.isSaved = saved;
    return photo;
}

// Members are initialised in declaration order, so home must stay above file: defaultLocation()
// then runs with the temporary home already in place.
struct WorkspaceArchiveTest : testing::Test {
    test::TempHome home;
    fs::path file = WorkspaceArchive::defaultLocation();

    // A photograph file that exists, so that loading keeps it.
    std::string existing(const std::string& name) {
        fs::path path = home.root() / "Pictures" / name;
        test::writeFileText(path, "jpeg");
        return path.string();
    }

    // Two photographs with every field the file may hold.
    WorkspaceArchive fullArchive() {
        // The two entries complement each other: the first has settings, a preset and its base,
        // the second has the adoption, sync and host fields. Each optional field is therefore
        // tested both present and absent.
        WorkspaceArchive archive;
        // 60.5 is exact in binary, so the value can be compared with == after a round trip through
        // text.
        archive.savedAt = 60.5;
        Photo first;
        // The name mixes a quote, a backslash, Cyrillic letters, a control character and a
        // newline, so that a missing escape breaks the round trip.
        first.path = existing("a \"quoted\" \\ фото\x01\n.jpg");
        first.settingsData = Photo::encodeSettings(settingsAt(0.4));
        first.presetID = "natural";
        first.presetBaseID = "beauty";
        first.presetBaseSettingsData = Photo::encodeSettings(settingsAt(0.2));
        first.isEdited = true;
        Photo second;
        second.path = existing("b.jpg");
        second.origin = PhotoItem::Origin::editInPlace;
        second.isSaved = true;
        settings::SettingsAdoption adoption;
        adoption.tools = {settings::DavurodTool::heal};
        adoption.taste = true;
        adoption.source = settingsAt(0.7);
        second.pendingAdoption = adoption;
        second.syncOrigin = "a.jpg";
        second.host = "Adobe Photoshop";
        second.hostBundleID = "com.adobe.Photoshop";
        archive.photos = {first, second};
        // With the last entry selected, losing entry 1 must clear the selection and losing entry 0
        // must move it to 0. The malformed-entry cases rely on this.
        archive.selectedIndex = 1;
        looks::LookSettings look;
        look.name = "Плёнка";
        look.amount = 0.5;
        // The look is stored sanitised because loading yields sanitised values. An unsanitised
        // look could differ from its loaded copy.
        archive.shootLook = look.sanitize();
        return archive;
    }

    // The same archive as a tree, built apart from the writer.
    ordered_json treeOf(const WorkspaceArchive& archive) {
        // ordered_json keeps insertion order, so the order of the assignments below is the key
        // order expected in the file. Swapping two of them breaks the text comparison with
        // encode(). Photos set aside as missing or undecoded are not added here, so the tree fits
        // only archives without them.
        ordered_json photos = ordered_json::array();
        for (const auto& photo : archive.photos) {
            ordered_json object;
            object["path"] = photo.path;
            object["origin"] = photo.origin == PhotoItem::Origin::added ? "added" : "editInPlace";
            // An empty optional leaves its key out altogether instead of writing null, here and
            // for the optional fields below.
            if (photo.settingsData) object["settingsData"] = platform::encodeBase64(*photo.settingsData);
            if (photo.presetID) object["presetID"] = *photo.presetID;
            if (photo.presetBaseID) object["presetBaseID"] = *photo.presetBaseID;
            if (photo.presetBaseSettingsData)
                object["presetBaseSettingsData"] = platform::encodeBase64(*photo.presetBaseSettingsData);
            object["isEdited"] = photo.isEdited;
            object["isSaved"] = photo.isSaved;
            if (photo.pendingAdoption) object["pendingAdoption"] = photo.pendingAdoption->encode();
            if (photo.syncOrigin) object["syncOrigin"] = *photo.syncOrigin;
            if (photo.host) object["host"] = *photo.host;
            if (photo.hostBundleID) object["hostBundleID"] = *photo.hostBundleID;
            photos.push_back(object);
        }
        ordered_json tree;
        tree["version"] = archive.version;
        tree["savedAt"] = archive.savedAt;
        tree["photos"] = photos;
        if (archive.selectedIndex) tree["selectedIndex"] = *archive.selectedIndex;
        if (archive.shootLook) tree["shootLook"] = archive.shootLook->toJson();
        return tree;
    }

    // Slashes come out as \/ because the comparison with encode() is byte for byte.
    static std::string compact(const ordered_json& tree) {
        platform::JsonWriteOptions options;
        options.escapeSlashes = true;
        return platform::writeJson(tree, options);
    }
};

TEST_F(WorkspaceArchiveTest, WritesCompactJsonAndReadsItBack) {
    const WorkspaceArchive archive = fullArchive();
    auto text = archive.encode();
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, compact(treeOf(archive)));
    // The first photograph's name contains a newline, so this also shows that it was escaped and
    // not written raw.
    EXPECT_EQ(text->find('\n'), std::string::npos);
    EXPECT_NE(text->find(R"("path":"\/)"), std::string::npos);  // slashes escaped as the platform writes

    ASSERT_TRUE(WorkspaceArchive::save(archive, file));
    EXPECT_EQ(test::readFileText(file), *text);
    // load sorts out photographs whose file is gone, yet must return the archive unchanged here,
    // since fullArchive created both files.
    EXPECT_EQ(WorkspaceArchive::load(file), archive);
    EXPECT_EQ(WorkspaceArchive::decode(*text), archive);

    // The settings travel as Base64 of their own JSON document.
    auto document = platform::parseJson(*text);
    EXPECT_EQ(platform::decodeBase64(document["photos"][0]["settingsData"].get<std::string>()),
              settingsAt(0.4).encodeText());
    EXPECT_FALSE(document["photos"][1].contains("settingsData"));
    EXPECT_FALSE(document["photos"][1].contains("presetID"));
}

TEST_F(WorkspaceArchiveTest, SavedAtCountsSecondsSince2001) {
    using namespace std::chrono;
    const auto oneMinuteIn = sys_days(year(2001) / January / 1) + minutes(1);
    WorkspaceArchive archive;
    archive.savedAt = WorkspaceArchive::secondsSinceReferenceDate(oneMinuteIn);
    EXPECT_EQ(archive.savedAt, 60);
    // A whole number is written without a fraction. The comma in the pattern marks the end of the
    // number, so 60.0 or 600 would not match.
    EXPECT_NE(archive.encode()->find(R"("savedAt":60,)"), std::string::npos);
    // From 1970 to 2001 there are 31 years with 8 leap days: 31 * 365 + 8 = 11,323 days, times
    // 86,400 seconds gives 978,307,200, negative because it lies before the reference.
    EXPECT_EQ(WorkspaceArchive::secondsSinceReferenceDate(sys_days(year(1970) / January / 1)), -978307200);
}

TEST_F(WorkspaceArchiveTest, SettingsThatCannotBeEncodedAreLeftOut) {
    // JSON has no way to write NaN, so the encoder returns an empty optional and the settingsData
    // field stays unset.
    EXPECT_FALSE(Photo::encodeSettings(settingsAt(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(Photo::encodeSettings(settingsAt(0.5)));
}

// A file that loads must not be touched by loading, whatever it holds.
struct FileState {
    std::string bytes;
    // Value-initialised, so that a failed stat leaves zeros and the comparison still reads defined
    // values.
    timespec modified{};
    std::set<std::string> folder;

    // Taken once before and once after a load; equality of the two snapshots is the proof that
    // loading wrote nothing.
    static FileState of(const fs::path& file) {
        FileState state;
        // The cap of 1 GiB lies well above the largest test file, 64 MiB, so the content is
        // compared in full.
        state.bytes = platform::readFile(file, std::size_t(1) << 30).bytes;
        struct stat status {};
        if (::stat(file.c_str(), &status) == 0) state.modified = status.st_mtim;
        // Collecting the names in the folder also catches a file that loading might add, rename or
        // delete beside the archive.
        for (const auto& entry : fs::directory_iterator(file.parent_path())) state.folder.insert(entry.path().string());
        return state;
    }
    // timespec has no operator==, so its parts are compared one by one. The nanoseconds can reveal
    // a rewrite with identical bytes within the same second.
    bool operator==(const FileState& other) const {
        return bytes == other.bytes && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec && folder == other.folder;
    }
};

// There are three grades of damage. A fault in the document or a required top-level field refuses
// the whole file (nullopt), a fault in a strict photo field sets that entry aside (entryCase), and
// a fault in a lenient field loses only that field (without).
TEST_F(WorkspaceArchiveTest, MalformedFilesYieldNoneOrLoseOnlyTheirEntryOrLenientField) {
    const WorkspaceArchive archive = fullArchive();
    const ordered_json valid = treeOf(archive);
    // Trailing spaces are legal JSON whitespace, so padding changes the size and nothing else. 64
    // MiB is 64 * 1024 * 1024 = 67,108,864 bytes; the two padded cases are one byte below that and
    // exactly on it.
    const auto padded = [](std::string text, std::size_t size) {
        text.resize(size, ' ');
        return text;
    };
    // The parser's depth limit lies between these two: 600 levels make it refuse the document,
    // while 100 levels inside host cost only that field.
    const std::string deepNesting = std::string(600, '[') + std::string(600, ']');
    const std::string shallowNesting = std::string(100, '[') + std::string(100, ']');
    // Applies the change to a copy of the archive and returns it as an optional, the type that
    // Case::expected and load() share.
    auto without = [&](auto change) {
        WorkspaceArchive expected = archive;
        change(expected);
        return std::optional<WorkspaceArchive>(expected);
    };
    // Works on a copy of the valid tree, so no case sees another's edit.
    auto edited = [&](std::function<void(ordered_json&)> edit) {
        ordered_json tree = valid;
        edit(tree);
        return compact(tree);
    };
    auto withSecondPhoto = [&](const char* key, const std::string& valueText) {
        // The key's value is replaced by raw text, which a tree cannot hold when it is too deep.
        ordered_json tree = valid;
        // The old key goes first, or the text would hold the same key twice.
        tree["photos"][1].erase(key);
        std::string text = compact(tree);
        // Only the second photograph has isSaved true, so the first match is in its entry. For
        // host the text becomes "isSaved":true,"host":[[[ and so on.
        std::string anchor = R"("isSaved":true)";
        return text.insert(text.find(anchor) + anchor.size(), ",\"" + std::string(key) + "\":" + valueText);
    };
    struct Case {
        const char* name;
        std::string text;
        std::optional<WorkspaceArchive> expected;
    };
    // An entry that cannot be decoded is set aside alone, as its JSON text; the others are read
    // and the selection follows its entry.
    auto entryCase = [&](const char* name, std::size_t index, std::function<void(ordered_json&)> edit) {
        ordered_json tree = valid;
        edit(tree);
        WorkspaceArchive expected = archive;
        // The kept text is the entry as dump() writes it, with plain slashes, and not a copy of
        // the file's bytes, where slashes are escaped.
        expected.undecodedPhotos = {tree["photos"][index].dump()};
        // The case that appends a third entry passes index 2, equal to photos.size(); no decoded
        // photograph has to go then, and erasing would run past the end.
        if (index < expected.photos.size()) expected.photos.erase(expected.photos.begin() + std::ptrdiff_t(index));
        // The selection starts at 1. A bad entry 1 clears it, a bad entry 0 lowers it to 0, and a
        // bad entry 2 leaves it alone.
        if (expected.selectedIndex && *expected.selectedIndex == std::int64_t(index)) {
            expected.selectedIndex.reset();
        } else if (expected.selectedIndex && *expected.selectedIndex > std::int64_t(index)) {
            --*expected.selectedIndex;
        }
        return Case{name, compact(tree), expected};
    };
    // Numbers are judged by value: version 1.0 passes as 1, while version 1.5 and selectedIndex
    // 0.5 refuse the file. A null in an optional field counts as absent, whereas a wrong type in
    // selectedIndex refuses everything.
    const std::vector<Case> cases = {
        {"valid", compact(valid), archive},
        {"version 2", edited([](auto& t) { t["version"] = 2; }), std::nullopt},
        {"version 1.0", edited([](auto& t) { t["version"] = 1.0; }), archive},
        {"version 1.5", edited([](auto& t) { t["version"] = 1.5; }), std::nullopt},
        {"version missing", edited([](auto& t) { t.erase("version"); }), std::nullopt},
        {"version as text", edited([](auto& t) { t["version"] = "1"; }), std::nullopt},
        {"savedAt missing", edited([](auto& t) { t.erase("savedAt"); }), std::nullopt},
        {"savedAt as text", edited([](auto& t) { t["savedAt"] = "2001-01-01"; }), std::nullopt},
        {"photos missing", edited([](auto& t) { t.erase("photos"); }), std::nullopt},
        {"photos an object", edited([](auto& t) { t["photos"] = ordered_json::object(); }), std::nullopt},
        {"photos empty", edited([](auto& t) { t["photos"] = ordered_json::array(); }), without([](auto& a) {
             // An empty list is valid, but index 1 then points at nothing, so the selection goes
             // too.
             a.photos.clear();
             a.selectedIndex.reset();
         })},
        entryCase("a photo not an object", archive.photos.size(), [](auto& t) { t["photos"].push_back(1); }),
        entryCase("origin EditInPlace", 1, [](auto& t) { t["photos"][1]["origin"] = "EditInPlace"; }),
        entryCase("origin empty", 0, [](auto& t) { t["photos"][0]["origin"] = ""; }),
        entryCase("origin missing", 0, [](auto& t) { t["photos"][0].erase("origin"); }),
        entryCase("path missing", 0, [](auto& t) { t["photos"][0].erase("path"); }),
        entryCase("path a number", 0, [](auto& t) { t["photos"][0]["path"] = 5; }),
        entryCase("pathBytes not Base64", 0,
                  [](auto& t) {
                      // Without path the entry depends on pathBytes alone. Three characters are
                      // not a full Base64 group of four, so decoding must refuse them.
                      t["photos"][0].erase("path");
                      t["photos"][0]["pathBytes"] = "L3R";
                  }),
        entryCase("pathBytes empty", 0,
                  [](auto& t) {
                      t["photos"][0].erase("path");
                      t["photos"][0]["pathBytes"] = "";
                  }),
        entryCase("pathBytes a number", 0,
                  [](auto& t) {
                      t["photos"][0].erase("path");
                      t["photos"][0]["pathBytes"] = 5;
                  }),
        entryCase("isEdited missing", 0, [](auto& t) { t["photos"][0].erase("isEdited"); }),
        entryCase("isSaved as 1", 0, [](auto& t) { t["photos"][0]["isSaved"] = 1; }),
        entryCase("settingsData not Base64", 0, [](auto& t) { t["photos"][0]["settingsData"] = "e30"; }),
        entryCase("settingsData with a line break", 0, [](auto& t) { t["photos"][0]["settingsData"] = "e30=\n"; }),
        entryCase("settingsData a number", 0, [](auto& t) { t["photos"][0]["settingsData"] = 5; }),
        {"settingsData null", edited([](auto& t) { t["photos"][0]["settingsData"] = nullptr; }),
         without([](auto& a) { a.photos[0].settingsData.reset(); })},
        entryCase("presetID a number", 0, [](auto& t) { t["photos"][0]["presetID"] = 3; }),
        // The preset base is read leniently: an older file has none, and a base whose settings
        // cannot be read is dropped whole rather than taken for the photograph's own settings.
        {"presetBaseID a number", edited([](auto& t) { t["photos"][0]["presetBaseID"] = 3; }), without([](auto& a) {
             // The base settings in this entry are still valid but go with the unreadable ID: the
             // two fields are kept together or not at all.
             a.photos[0].presetBaseID.reset();
             a.photos[0].presetBaseSettingsData.reset();
         })},
        {"presetBaseSettingsData not Base64", edited([](auto& t) { t["photos"][0]["presetBaseSettingsData"] = "e30"; }),
         without([](auto& a) {
             a.photos[0].presetBaseID.reset();
             a.photos[0].presetBaseSettingsData.reset();
         })},
        {"presetBaseSettingsData a number", edited([](auto& t) { t["photos"][0]["presetBaseSettingsData"] = 1; }),
         without([](auto& a) {
             a.photos[0].presetBaseID.reset();
             a.photos[0].presetBaseSettingsData.reset();
         })},
        {"presetBaseSettingsData without presetBaseID", edited([](auto& t) { t["photos"][0].erase("presetBaseID"); }),
         without([](auto& a) {
             a.photos[0].presetBaseID.reset();
             a.photos[0].presetBaseSettingsData.reset();
         })},
        {"an older file without the preset base", edited([](auto& t) {
             t["photos"][0].erase("presetBaseID");
             t["photos"][0].erase("presetBaseSettingsData");
         }),
         without([](auto& a) {
             a.photos[0].presetBaseID.reset();
             a.photos[0].presetBaseSettingsData.reset();
         })},
        {"selectedIndex as text", edited([](auto& t) { t["selectedIndex"] = "1"; }), std::nullopt},
        {"selectedIndex 0.5", edited([](auto& t) { t["selectedIndex"] = 0.5; }), std::nullopt},
        {"selectedIndex null", edited([](auto& t) { t["selectedIndex"] = nullptr; }),
         without([](auto& a) { a.selectedIndex.reset(); })},
        {"host a number", edited([](auto& t) { t["photos"][1]["host"] = 12; }),
         without([](auto& a) { a.photos[1].host.reset(); })},
        {"syncOrigin a Boolean", edited([](auto& t) { t["photos"][1]["syncOrigin"] = false; }),
         without([](auto& a) { a.photos[1].syncOrigin.reset(); })},
        {"hostBundleID an object", edited([](auto& t) {
             t["photos"][1]["hostBundleID"] = {{"a", 1}};
         }),
         without([](auto& a) { a.photos[1].hostBundleID.reset(); })},
        {"pendingAdoption a number", edited([](auto& t) { t["photos"][1]["pendingAdoption"] = 4; }),
         without([](auto& a) { a.photos[1].pendingAdoption.reset(); })},
        {"pendingAdoption without source", edited([](auto& t) {
             // The tools list alone is readable, but an adoption without its source settings is
             // dropped whole, and the photograph stays.
             t["photos"][1]["pendingAdoption"] = {{"tools", {"heal"}}};
         }),
         without([](auto& a) { a.photos[1].pendingAdoption.reset(); })},
        {"shootLook text", edited([](auto& t) { t["shootLook"] = "look"; }),
         without([](auto& a) { a.shootLook.reset(); })},
        {"shootLook out of range", edited([](auto& t) { t["shootLook"]["amount"] = 7; }), without([](auto& a) {
             // The expected amount is taken from sanitize() and not written as a number, so the
             // case keeps holding if the allowed range changes. The look's name must survive.
             looks::LookSettings look;
             look.amount = 7;
             a.shootLook->amount = look.sanitize().amount;
         })},
        {"unknown keys", edited([](auto& t) {
             // Unknown keys are skipped at the top level and within a photograph, and the result
             // equals the archive without them.
             t["extra"] = {1, 2};
             t["photos"][0]["colour"] = "red";
         }),
         archive},
        {"nested within the parser's limit in a lenient field", withSecondPhoto("host", shallowNesting),
         without([](auto& a) { a.photos[1].host.reset(); })},
        {"nested beyond the parser's limit", withSecondPhoto("pendingAdoption", deepNesting), std::nullopt},
        {"nested beyond the limit at the top", deepNesting, std::nullopt},
        {"top level an array", "[" + compact(valid) + "]", std::nullopt},
        {"not JSON", "Workspace", std::nullopt},
        {"empty", "", std::nullopt},
        {"cut short", compact(valid).substr(0, compact(valid).size() / 2), std::nullopt},
        {"not UTF-8", edited([](auto& t) {
                          // The position is found in the valid text and still fits, because the
                          // edit changes nothing before it. The R of PRESET becomes the bytes C3
                          // 28; C3 opens a two-byte sequence that 28 cannot continue, so the text
                          // is not UTF-8.
                          t["photos"][0]["presetID"] = "PRESET";
                      }).replace(compact(valid).find("natural") + 1, 1, "\xC3\x28"),
         std::nullopt},
        {"two documents", compact(valid) + compact(valid), std::nullopt},
        // 64 MiB or more is not even decoded.
        {"67,108,863 bytes", padded(compact(valid), 67'108'863), archive},
        {"67,108,864 bytes", padded(compact(valid), 67'108'864), std::nullopt},
    };
    for (const auto& c : cases) {
        // Written raw and not through save, which would not produce most of these texts.
        test::writeFileText(file, c.text);
        const FileState before = FileState::of(file);
        EXPECT_EQ(WorkspaceArchive::load(file), c.expected) << c.name;
        EXPECT_TRUE(FileState::of(file) == before) << c.name << ": loading changed the folder";
    }
    // A missing file and a folder both give an empty result, not an exception.
    EXPECT_FALSE(WorkspaceArchive::load(file.parent_path() / "missing.json"));
    EXPECT_FALSE(WorkspaceArchive::load(file.parent_path()));  // a folder
}

TEST_F(WorkspaceArchiveTest, GonePhotosAreKeptApartAndTheSelectionFollowsItsPath) {
    struct Case {
        const char* name;
        // Says which files are really created. The archive lists all three in every case.
        std::vector<bool> exists;  // of A, B, C
        std::optional<std::int64_t> selected;
        std::vector<std::string> kept;
        std::optional<std::int64_t> expectedSelection;
    };
    // Selection 1 means B. When A is gone, B moves to index 0 and stays selected; when B itself is
    // gone, nothing is selected instead of a neighbour. Indexes 7 and -1 match no entry and are
    // cleared.
    const std::vector<Case> cases = {
        {"all there", {true, true, true}, 1, {"A", "B", "C"}, 1},
        {"the selected one gone", {true, false, true}, 1, {"A", "C"}, std::nullopt},
        {"one before it gone", {false, true, true}, 1, {"B", "C"}, 0},
        {"out of range", {true, true, true}, 7, {"A", "B", "C"}, std::nullopt},
        {"negative", {true, true, true}, -1, {"A", "B", "C"}, std::nullopt},
        {"none selected", {true, true, true}, std::nullopt, {"A", "B", "C"}, std::nullopt},
        {"all gone", {false, false, false}, 0, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        WorkspaceArchive archive;
        // Each case has its own folder, so a file created for an earlier case cannot make a
        // photograph exist in a later one.
        const fs::path folder = home.root() / c.name;
        for (int i = 0; i < 3; ++i) {
            const std::string name(1, static_cast<char>('A' + i));
            Photo photo;
            photo.path = (folder / name).string();
            if (c.exists[static_cast<std::size_t>(i)]) test::writeFileText(photo.path, name);
            archive.photos.push_back(photo);
        }
        archive.selectedIndex = c.selected;
        // Saving does not drop photographs whose file is gone; the split into photos and
        // missingPhotos shows up after load.
        ASSERT_TRUE(WorkspaceArchive::save(archive, file));
        auto loaded = WorkspaceArchive::load(file);
        ASSERT_TRUE(loaded) << c.name;
        std::vector<std::string> kept, missing, expectedMissing;
        for (const auto& photo : loaded->photos) kept.push_back(fs::path(photo.path).filename().string());
        for (const auto& photo : loaded->missingPhotos) missing.push_back(fs::path(photo.path).filename().string());
        for (int i = 0; i < 3; ++i)
            if (!c.exists[static_cast<std::size_t>(i)]) expectedMissing.emplace_back(1, static_cast<char>('A' + i));
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_EQ(missing, expectedMissing) << c.name << ": gone photographs are kept apart, not dropped";
        EXPECT_EQ(loaded->selectedIndex, c.expectedSelection) << c.name;
    }

    // A folder counts as existing; a path with a NUL byte names nothing.
    WorkspaceArchive odd;
    odd.photos.push_back(photoAt(home.root().string()));
    // Read as a C string, this path would end at the NUL and name the home folder, which exists.
    // The entry must still not count as present, and the selection pointing at it is cleared.
    odd.photos.push_back(photoAt(home.root().string() + std::string(1, '\0') + "x"));
    odd.selectedIndex = 1;
    ASSERT_TRUE(WorkspaceArchive::save(odd, file));
    auto loaded = WorkspaceArchive::load(file);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->photos.size(), 1u);
    EXPECT_EQ(loaded->selectedIndex, std::nullopt);
}

// The merged list starts with the new photographs in their order, followed by the previous ones
// whose standardised path is not among them.
TEST_F(WorkspaceArchiveTest, MergingKeepsPreviousPhotosByExactStandardisedPath) {
    auto archiveOf = [](std::vector<std::string> paths) {
        WorkspaceArchive archive;
        for (auto& path : paths) archive.photos.push_back(photoAt(path));
        return archive;
    };
    auto pathsOf = [](const WorkspaceArchive& archive) {
        std::vector<std::string> paths;
        for (const auto& photo : archive.photos) paths.push_back(photo.path);
        return paths;
    };
    struct Case {
        std::vector<std::string> next;
        std::optional<std::vector<std::string>> previous;
        std::vector<std::string> merged;
    };
    // "/a/./x.jpg", "/a//x.jpg" and "/a/b/../x.jpg" all standardise to "/a/x.jpg" and are dropped
    // as already present. "/A/x.jpg" differs in case and stays. Duplicates are looked for only
    // against the new list, so "/c/z.jpg" given twice among the previous ones is kept twice.
    const std::vector<Case> cases = {
        {{"/a/x.jpg"}, std::vector<std::string>{"/a/./x.jpg", "/b/y.jpg"}, {"/a/x.jpg", "/b/y.jpg"}},
        {{"/a/x.jpg"}, std::vector<std::string>{"/A/x.jpg"}, {"/a/x.jpg", "/A/x.jpg"}},
        {{"/a/x.jpg"}, std::vector<std::string>{"/a/b/../x.jpg", "/a//x.jpg"}, {"/a/x.jpg"}},
        {{"/a/x.jpg"}, std::vector<std::string>{"/c/z.jpg", "/c/z.jpg"}, {"/a/x.jpg", "/c/z.jpg", "/c/z.jpg"}},
        {{"/a/x.jpg"}, std::nullopt, {"/a/x.jpg"}},
        {{}, std::vector<std::string>{"/b/y.jpg"}, {"/b/y.jpg"}},
    };
    for (const auto& c : cases) {
        WorkspaceArchive next = archiveOf(c.next);
        // The time and selection differ from the previous archive's 1 and 1, so the checks below
        // show that both come from the new one.
        next.savedAt = 5;
        next.selectedIndex = 0;
        std::optional<WorkspaceArchive> previous;
        if (c.previous) {
            previous = archiveOf(*c.previous);
            previous->savedAt = 1;
            previous->selectedIndex = 1;
        }
        auto merged = WorkspaceArchive::mergingPrevious(next, previous);
        EXPECT_EQ(pathsOf(merged), c.merged);
        EXPECT_EQ(merged.savedAt, 5);
        EXPECT_EQ(merged.selectedIndex, 0);
    }
}

// A photograph counts as temporary when it lies at some depth below one of the given folders, or
// in a folder with the program's own name prefix inside the system's temporary folder. Being in
// the system's temporary folder is not enough.
TEST_F(WorkspaceArchiveTest, OnlyTheProgramsOwnTemporaryPhotosAreRecognised) {
    const fs::path own = "/var/folders/q/r/T";
    const fs::path sessions = "/home/a/.local/share/app/Sessions";
    const fs::path system = WorkspaceArchive::systemTemporaryFolder();
    // With an empty folder the paths built from it below would be relative, and the cases
    // expecting false would prove nothing.
    ASSERT_FALSE(system.empty());
    struct Case {
        fs::path path;
        bool temporary;
    };
    // A leading /private makes no difference and ".." is resolved before comparing. The prefix has
    // to be on a folder: a file with a similar name directly in the temporary folder is the
    // photographer's.
    const std::vector<Case> cases = {
        {"/var/folders/q/r/T/p.jpg", true},
        {"/var/folders/q/r/T/sub/p.jpg", true},
        {"/private/var/folders/q/r/T/p.jpg", true},
        {"/var/folders/q/r/T/../T/p.jpg", true},
        {sessions / "4F2A" / "p.jpg", true},
        {"/var/folders/x/y/T/zorvika-123/p.jpg", true},
        {system / "zorvika-drop" / "p.jpg", true},
        // A photographer's own files in the system's temporary folder: an unpacked download,
        // a card reader's copy.
        {system / "p.jpg", false},
        {system / "card" / "DCIM" / "p.jpg", false},
        {system / "zorvika.jpg", false},
        {"/Users/a/T/zorvika.jpg", false},
        {"/Users/a/Pictures/p.jpg", false},
        {"/var/folders/q/r/Tx/p.jpg", false},  // a sibling sharing the name's beginning
        {"/private/var/folders/q/r/Tx/p.jpg", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorkspaceArchive::isTemporary(c.path, {own, sessions}), c.temporary) << c.path;
    // A trailing slash on the given folder changes nothing, and a match must end at a whole path
    // component, so /scratch does not cover /scratchfiles.
    EXPECT_TRUE(WorkspaceArchive::isTemporary("/scratch/a.jpg", {"/scratch/"}));
    EXPECT_FALSE(WorkspaceArchive::isTemporary("/scratchfiles/a.jpg", {"/scratch"}));
    EXPECT_FALSE(WorkspaceArchive::isTemporary("/scratch/a.jpg", {}));
}

// The steps build on one another: each failure is compared with the file saved at the start, and
// the link can be made only after that file is removed.
TEST_F(WorkspaceArchiveTest, SavingCreatesTheFolderAndFailuresKeepTheOldFile) {
    ASSERT_FALSE(fs::exists(file.parent_path()));
    WorkspaceArchive archive = fullArchive();
    ASSERT_TRUE(WorkspaceArchive::save(archive, file));
    const std::string saved = test::readFileText(file);

    WorkspaceArchive unencodable = archive;
    // Infinity has no JSON form, so encode() fails and save has nothing to write over the old
    // file.
    unencodable.savedAt = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(unencodable.encode());
    EXPECT_FALSE(WorkspaceArchive::save(unencodable, file));
    EXPECT_EQ(test::readFileText(file), saved);

    WorkspaceArchive bigger = archive;
    for (int i = 0; i < 50; ++i) bigger.photos.push_back(archive.photos[0]);
    {
        // The limit is 10 bytes above the old file's size, and the archive with 50 more entries
        // needs far more, so the write fails. The braces end the limit before the rest of the test
        // writes files.
        test::ScopedFileSizeLimit limit(saved.size() + 10);
        EXPECT_FALSE(WorkspaceArchive::save(bigger, file));
    }
    EXPECT_EQ(test::readFileText(file), saved);
    EXPECT_EQ(WorkspaceArchive::removeStaleTemporaries(file), 0);  // the failed write left none

    WorkspaceArchive::remove(file);
    EXPECT_FALSE(fs::exists(file));
    WorkspaceArchive::remove(file);  // nothing there: ignored

    // A link planted at the archive's name is never written through.
    const fs::path precious = file.parent_path() / "precious.json";
    test::writeFileText(precious, "keep me");
    fs::create_symlink(precious, file);
    // Messages logged during the refused save are dropped. The check between the two sink calls is
    // EXPECT and not ASSERT, because a failed ASSERT would return before the earlier sink is put
    // back.
    auto previous = platform::setSystemLogSink([](std::string_view) {});
    EXPECT_FALSE(WorkspaceArchive::save(archive, file));
    platform::setSystemLogSink(previous);
    EXPECT_EQ(test::readFileText(precious), "keep me");
    // The refused save must leave the link itself in place too, not replace it with a regular
    // file.
    EXPECT_TRUE(fs::is_symlink(file));
}

TEST_F(WorkspaceArchiveTest, PathsThatAreNotUtf8KeepTheirBytes) {
    WorkspaceArchive archive;
    archive.photos.push_back(photoAt(existing("one.jpg")));
    // The byte FF never occurs in UTF-8 and a JSON string must be UTF-8, so this path is written
    // as Base64 in pathBytes instead of path.
    archive.photos.push_back(photoAt(existing("bad\xFF.jpg"), true));
    archive.photos.back().settingsData = Photo::encodeSettings(settingsAt(0.3));
    archive.photos.back().presetID = "beauty";
    archive.photos.push_back(photoAt(existing("three.jpg")));
    // C0 80 is not valid UTF-8 either, but a preset ID has no byte form, so the ID is lost while
    // the photograph is kept.
    archive.photos.back().presetID = std::string("\xC0\x80");
    // This file is never created, so load has to put the entry back into missingPhotos.
    archive.missingPhotos.push_back(photoAt((home.root() / "gone\xFE\xFF.jpg").string(), true));
    archive.selectedIndex = 1;
    ASSERT_TRUE(WorkspaceArchive::save(archive, file));

    // A reader that knows only "path" finds none in the byte entries and leaves them unread.
    const ordered_json tree = platform::parseJson(test::readFileText(file));
    // Three photographs plus the missing one, which is written after them at index 3. Indexes 1
    // and 3 are therefore the entries with byte paths.
    ASSERT_EQ(tree["photos"].size(), 4u);
    for (std::size_t index : {1u, 3u}) {
        EXPECT_FALSE(tree["photos"][index].contains("path")) << index;
        EXPECT_TRUE(tree["photos"][index]["pathBytes"].is_string()) << index;
    }
    EXPECT_TRUE(tree["photos"][0]["path"].is_string());

    auto loaded = WorkspaceArchive::load(file);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->photos.size(), 3u);
    // Compares the whole entry: settings, preset ID and the edited flag must survive beside a byte
    // path.
    EXPECT_EQ(loaded->photos[1], archive.photos[1]);
    EXPECT_EQ(loaded->photos[2].path, archive.photos[2].path);
    EXPECT_EQ(loaded->photos[2].presetID, std::nullopt);
    EXPECT_EQ(loaded->selectedIndex, 1);
    // The photograph that is gone is carried, its bytes intact.
    ASSERT_EQ(loaded->missingPhotos.size(), 1u);
    EXPECT_EQ(loaded->missingPhotos[0].path, archive.missingPhotos[0].path);
}

TEST_F(WorkspaceArchiveTest, StartRemovesWhatKilledWritesLeft) {
    const WorkspaceArchive archive = fullArchive();
    ASSERT_TRUE(WorkspaceArchive::save(archive, file));
    const fs::path folder = file.parent_path();
    // What a write killed before its rename leaves, beside files that are not its.
    const std::vector<std::string> stale = {".Workspace.json.0123456789ab.tmp", ".Workspace.json.ffffffffffff.tmp"};
    // Each name misses the pattern in one respect: another file's name, no .tmp ending, no leading
    // dot, or more text after .tmp.
    const std::vector<std::string> others = {".defaults.json.0123456789ab.tmp", ".Workspace.json.notours",
                                             "Workspace.json.0123456789ab.tmp",
                                             ".Workspace.json.0123456789ab.tmp.keep"};
    for (const auto& name : stale) test::writeFileText(folder / name, "{\"version\":1,\"sav");
    for (const auto& name : others) test::writeFileText(folder / name, "x");

    // Loading ignores the leftovers and does not delete them; the count of 2 on the next line
    // would otherwise be lower.
    EXPECT_EQ(WorkspaceArchive::load(file), archive);
    EXPECT_EQ(WorkspaceArchive::removeStaleTemporaries(file), 2);
    for (const auto& name : stale) EXPECT_FALSE(fs::exists(folder / name)) << name;
    for (const auto& name : others) EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_EQ(WorkspaceArchive::load(file), archive);
    // A folder that does not exist counts as nothing to remove, not as an error.
    EXPECT_EQ(WorkspaceArchive::removeStaleTemporaries(home.root() / "nowhere" / "Workspace.json"), 0);
}

TEST_F(WorkspaceArchiveTest, UnsavedEditsAreEditedAndNotSaved) {
    WorkspaceArchive archive;
    // Naming std::pair in the first element lets the type of the other braced pairs be deduced.
    // Only the first and last are edited and not saved, which gives 2; they share one path, so
    // entries are counted and not distinct paths.
    for (auto [edited, saved] : {std::pair{true, false}, {true, true}, {false, false}, {false, true}, {true, false}}) {
        archive.photos.push_back(photoAt("/p.jpg", edited, saved));
    }
    EXPECT_EQ(archive.unsavedEditCount(), 2);
    EXPECT_EQ(WorkspaceArchive().unsavedEditCount(), 0);
}

}  // namespace
}  // namespace zr::workspace
