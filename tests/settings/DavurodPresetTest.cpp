/*
 * Pins down the built-in presets, how a preset is applied to a photograph, and the two ways a
 * preset is written. The exchange form is for sharing: it leaves out the id, empties the spots and
 * faces, and is read back leniently but within strict limits. The record form written by encode
 * keeps the id and the built-in flag and needs them when read. Several tests pick built-ins by
 * position, so the order checked first also matters to the later ones.
 */
#include "settings/DavurodPreset.h"

#include <functional>

#include <gtest/gtest.h>

#include "SettingsTestValues.h"

namespace zr::settings {
namespace {

using Json = platform::ordered_json;

// The order is part of the contract: index 1 is delicate, 2 is beauty and 3 is men, and tests here
// and for the batch source rely on those positions.
TEST(BuiltInPresets, IdsNamesAndOrder) {
    auto presets = DavurodPreset::makeBuiltIns();
    const std::pair<const char*, const char*> expected[] = {
        {"natural", "Естественный"}, {"delicate", "Деликатный"}, {"beauty", "Бьюти"},     {"men", "Мужской"},
        {"wedding", "Свадьба"},      {"studio", "Студия"},       {"skin", "Только кожа"},
    };
    // Must stop the test on a mismatch, because the loop indexes expected by the number of
    // presets.
    ASSERT_EQ(presets.size(), std::size(expected));
    for (std::size_t i = 0; i < presets.size(); ++i) {
        EXPECT_EQ(presets[i].id, expected[i].first);
        EXPECT_EQ(presets[i].name, expected[i].second);
        EXPECT_TRUE(presets[i].isBuiltIn);
        EXPECT_FALSE(presets[i].createdAt || presets[i].note);
        EXPECT_TRUE(presets[i].settings.heal.spots.empty() && presets[i].settings.faces.empty());
        // No built-in carries a look of its own, which is why applying one leaves the photograph's
        // look in place.
        EXPECT_EQ(presets[i].settings.look, looks::LookSettings::defaults());
        EXPECT_EQ(presets[i].settings.master, 1);
        EXPECT_EQ(presets[i].settings.powder, PowderSettings{});
    }
    EXPECT_EQ(presets[0].settings, DavurodSettings::defaults());
}

TEST(BuiltInPresets, SettingsTable) {
    using S = DavurodSettings;
    // One row follows a single setting across all the presets. Flags are read through the same
    // double-returning function, so true appears in the table as 1 and false as 0.
    struct Row {
        const char* field;
        std::function<double(const S&)> read;
        double values[7];  // natural, delicate, beauty, men, wedding, studio, skin
    };
    const Row rows[] = {
        {"heal.amount", [](const S& s) { return s.heal.amount; }, {0.9, 0.75, 1.0, 0.8, 0.95, 0.9, 0.9}},
        {"heal.sensitivity", [](const S& s) { return s.heal.sensitivity; }, {0.55, 0.4, 0.75, 0.5, 0.6, 0.55, 0.55}},
        {"heal.keepFreckles", [](const S& s) { return s.heal.keepFreckles; }, {1, 1, 0, 1, 1, 1, 1}},
        {"dodgeBurn.amount", [](const S& s) { return s.dodgeBurn.amount; }, {0.6, 0.35, 0.85, 0.4, 0.65, 0.6, 0.6}},
        {"dodgeBurn.micro", [](const S& s) { return s.dodgeBurn.micro; }, {0.55, 0.55, 0.7, 0.35, 0.55, 0.55, 0.55}},
        {"dodgeBurn.mid", [](const S& s) { return s.dodgeBurn.mid; }, {0.5, 0.5, 0.7, 0.5, 0.5, 0.5, 0.5}},
        {"dodgeBurn.large", [](const S& s) { return s.dodgeBurn.large; }, {0.3, 0.3, 0.45, 0.3, 0.3, 0.3, 0.3}},
        {"dodgeBurn.underEyes",
         [](const S& s) { return s.dodgeBurn.underEyes; },
         {0.35, 0.35, 0.55, 0.3, 0.35, 0.35, 0.35}},
        {"skinTone.amount", [](const S& s) { return s.skinTone.amount; }, {0.6, 0.4, 0.8, 0.45, 0.65, 0.6, 0.6}},
        {"skinTone.evenness", [](const S& s) { return s.skinTone.evenness; }, {0.6, 0.6, 0.8, 0.6, 0.6, 0.6, 0.6}},
        {"skinTone.redness", [](const S& s) { return s.skinTone.redness; }, {0.4, 0.4, 0.6, 0.4, 0.4, 0.4, 0.4}},
        {"mattify.amount", [](const S& s) { return s.mattify.amount; }, {0.5, 0.3, 0.7, 0.6, 0.6, 0.5, 0.5}},
        {"eyeWhites.enabled", [](const S& s) { return s.eyeWhites.enabled; }, {1, 1, 1, 1, 1, 1, 0}},
        {"eyeWhites.amount", [](const S& s) { return s.eyeWhites.amount; }, {0.5, 0.3, 0.6, 0.4, 0.5, 0.5, 0.5}},
        {"eyeBrilliance.enabled", [](const S& s) { return s.eyeBrilliance.enabled; }, {1, 1, 1, 1, 1, 1, 0}},
        {"eyeBrilliance.amount",
         [](const S& s) { return s.eyeBrilliance.amount; },
         {0.45, 0.25, 0.55, 0.25, 0.45, 0.45, 0.45}},
        {"teeth.enabled", [](const S& s) { return s.teeth.enabled; }, {1, 1, 1, 1, 1, 1, 0}},
        {"teeth.amount", [](const S& s) { return s.teeth.amount; }, {0.5, 0.3, 0.6, 0.4, 0.5, 0.5, 0.5}},
        {"volume.enabled", [](const S& s) { return s.volume.enabled; }, {0, 0, 1, 1, 1, 1, 0}},
        {"volume.amount", [](const S& s) { return s.volume.amount; }, {0.6, 0.6, 0.45, 0.35, 0.3, 0.35, 0.6}},
        {"volume.shadows", [](const S& s) { return s.volume.shadows; }, {0.6, 0.6, 0.6, 0.75, 0.6, 0.6, 0.6}},
        {"backdrop.enabled", [](const S& s) { return s.backdrop.enabled; }, {0, 0, 0, 0, 0, 1, 0}},
        {"backdrop.amount", [](const S& s) { return s.backdrop.amount; }, {0.7, 0.7, 0.7, 0.7, 0.7, 0.75, 0.7}},
        {"fabric.enabled", [](const S& s) { return s.fabric.enabled; }, {0, 0, 0, 0, 1, 1, 0}},
        {"fabric.amount", [](const S& s) { return s.fabric.amount; }, {0.5, 0.5, 0.5, 0.5, 0.4, 0.45, 0.5}},
    };
    auto presets = DavurodPreset::makeBuiltIns();
    // The position p selects the column of the table, so the columns have to follow the order of
    // makeBuiltIns. For beauty p is 2, and heal.amount is expected to be 1.0.
    for (std::size_t p = 0; p < presets.size(); ++p) {
        // Every field outside the table keeps its default: undo the table and compare whole.
        DavurodSettings undone = presets[p].settings;
        for (const auto& row : rows)
            EXPECT_EQ(row.read(presets[p].settings), row.values[p]) << presets[p].id << " " << row.field;
        // Heal is restored member by member rather than as a whole, so an unexpected change to
        // another heal setting, such as texture, still shows in the final comparison.
        undone.heal.amount = 0.9, undone.heal.sensitivity = 0.55, undone.heal.keepFreckles = true;
        undone.dodgeBurn = DavurodSettings::defaults().dodgeBurn;
        undone.skinTone = DavurodSettings::defaults().skinTone;
        undone.mattify.amount = 0.5;
        undone.eyeWhites = DavurodSettings::defaults().eyeWhites;
        undone.eyeBrilliance = DavurodSettings::defaults().eyeBrilliance;
        undone.teeth = DavurodSettings::defaults().teeth;
        // Volume, backdrop and fabric are also undone one member at a time, using the default
        // values that the natural column lists.
        undone.volume.enabled = false, undone.volume.amount = 0.6, undone.volume.shadows = 0.6;
        undone.backdrop.enabled = false, undone.backdrop.amount = 0.7;
        undone.fabric.enabled = false, undone.fabric.amount = 0.5;
        EXPECT_EQ(undone, DavurodSettings::defaults()) << presets[p].id;
    }
}

TEST(BuiltInPresets, DescriptionsAndLookup) {
    // "auto" has a description although makeBuiltIns returns no preset with that id. Ids are
    // matched by exact case, and an unknown or empty id gives no description.
    EXPECT_EQ(DavurodPreset::builtInDescription("auto"), "Подбирает настройки под каждое фото");
    EXPECT_EQ(DavurodPreset::builtInDescription("skin"), "Глаза, зубы и фон остаются как есть");
    EXPECT_EQ(DavurodPreset::builtInDescription("studio"), "Чистый фон, объём и ровная одежда");
    EXPECT_FALSE(DavurodPreset::builtInDescription("Natural"));
    EXPECT_FALSE(DavurodPreset::builtInDescription(""));

    auto presets = DavurodPreset::makeBuiltIns();
    DavurodPreset fake = presets[1];
    // The id "auto" is reserved: findByID must refuse it even when the list does hold a preset
    // with that id, as this one does after the insert.
    fake.id = "auto";
    presets.insert(presets.begin(), fake);
    EXPECT_FALSE(DavurodPreset::findByID("auto", presets));
    EXPECT_EQ(DavurodPreset::findByID("men", presets)->name, "Мужской");
    EXPECT_FALSE(DavurodPreset::findByID("nobody", presets));
    // The fake preset at the front has moved the others up by one, so index 2 is now delicate, not
    // beauty. Its renamed copy at the end makes the id a duplicate, and the lookup must return the
    // earlier entry.
    presets.push_back(presets[2]);
    presets.back().name = "second";
    EXPECT_EQ(DavurodPreset::findByID("delicate", presets)->name, "Деликатный") << "the first match";
}

// Applying a preset replaces the slider values but not what belongs to the photograph. The
// expected heal.amount of 1.0 is beauty's own value, which shows that the preset's settings really
// came through.
TEST(DavurodPresetApply, KeepsThePhotographsMarksOverridesAndLook) {
    DavurodSettings photo = test::fullyNonDefault();
    DavurodPreset noLook = DavurodPreset::makeBuiltIns()[2];
    DavurodSettings applied = noLook.apply(photo);
    EXPECT_EQ(applied.heal.spots, photo.heal.spots);
    EXPECT_EQ(applied.faces, photo.faces);
    EXPECT_EQ(applied.look, photo.look);
    EXPECT_EQ(applied.heal.amount, 1.0);
    EXPECT_EQ(applied.master, 1);

    DavurodPreset withLook = noLook;
    // The members are filled by position, so this line depends on the declaration order of
    // LookSettings. With an id present, the preset's look must replace the photograph's
    // completely.
    withLook.settings.look = {"builtin.mono.2", "Mono", 0.5, 1, 1, 0.7, 0, 0, 0.5, 1};
    EXPECT_EQ(withLook.apply(photo).look, withLook.settings.look);
}

// Builds a preset with every setting away from its default, so that a member lost in writing or
// reading shows up as a difference. Spots and faces are cleared because the exchange form does not
// carry them; left in, they would make the round trip comparison fail.
DavurodPreset userPreset() {
    DavurodPreset preset;
    preset.id = "ID";
    preset.name = "Portrait";
    preset.settings = test::fullyNonDefault();
    preset.settings.heal.spots.clear();
    preset.settings.faces.clear();
    return preset;
}

TEST(PresetExchange, WritesSortedPrettyJSONWithTheGivenMembers) {
    DavurodPreset preset = userPreset();
    // An empty note counts as no note: the key list below has neither "note" nor "createdAt",
    // which was not set.
    preset.note = "";
    std::string text = preset.makeExchangeData();
    EXPECT_NE(text.find('\n'), std::string::npos);
    // This JSON type sorts its keys while parsing, so the list gathered from it shows which
    // members exist but not the order they were written in. The order is therefore checked on the
    // raw text further down.
    auto document = nlohmann::json::parse(text);
    std::vector<std::string> keys;
    for (auto& [key, value] : document.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "name", "settings"}));
    EXPECT_EQ(document["format"], 1);
    // Nested keys are sorted too.
    EXPECT_LT(text.find("\"backdrop\""), text.find("\"dodgeBurn\""));
    EXPECT_LT(text.find("\"amount\""), text.find("\"enabled\""));

    // Both lists are filled again to show that the writer itself empties them, leaving empty
    // arrays rather than dropping the keys.
    preset.settings.heal.spots = {{0.1, 0.1, 0.01, false, std::nullopt}};
    preset.settings.faces = {{0.1, 0.1, 0.2, 0.2, 1, 1, FaceOverride::Source::user}};
    document = nlohmann::json::parse(preset.makeExchangeData());
    EXPECT_EQ(document["settings"]["heal"]["spots"], nlohmann::json::array());
    EXPECT_EQ(document["settings"]["faces"], nlohmann::json::array());

    preset.settings.master = std::numeric_limits<double>::infinity();
    EXPECT_THROW(preset.makeExchangeData(), platform::JsonWriteError);
    // Starts from a fresh preset, since the infinite master would throw by itself and hide whether
    // the bad name does.
    preset = userPreset();
    // The byte 0xff cannot occur in valid UTF-8, so the name cannot be written as JSON.
    preset.name = "bad \xff name";
    EXPECT_THROW(preset.makeExchangeData(), platform::JsonWriteError);
}

TEST(PresetExchange, RoundTrips) {
    using namespace std::chrono;
    DavurodPreset preset = userPreset();
    // Whole seconds are used because the date is written as text without fractions; a finer time
    // would not compare equal after reading.
    preset.createdAt = sys_days(2024y / May / 1) + 9h + 30min;
    preset.note = "for the studio";
    // The id is not in the document, so the caller supplies the one the imported preset gets. It
    // is set back to the original below so that the two presets can be compared whole.
    auto read = DavurodPreset::initFromExchangeData(preset.makeExchangeData(), "other");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->id, "other");
    EXPECT_FALSE(read->isBuiltIn);
    read->id = preset.id;
    EXPECT_EQ(*read, preset);
    EXPECT_NE(preset.makeExchangeData().find("\"2024-05-01T09:30:00Z\""), std::string::npos);
}

TEST(PresetExchange, ReadsLenientlyWhereItMay) {
    // Pairs a document that must be accepted with a check of what was made of it.
    struct Case {
        std::string document;
        std::function<void(const DavurodPreset&)> check;
    };
    // Faults in the optional parts cost only that part: a bad date or note is dropped and the
    // preset is still read. Names are tidied as well, so a line break becomes a space and 100
    // letters are cut to 80.
    const Case cases[] = {
        {R"({"name": "A", "settings": {}})",
         [](const DavurodPreset& p) {
             EXPECT_EQ(p.name, "A");
             // Unlike the strict settings reader, an import may leave out settings; those absent
             // take their defaults.
             EXPECT_EQ(p.settings, DavurodSettings::defaults());
             EXPECT_FALSE(p.createdAt || p.note || p.isBuiltIn);
         }},
        {R"({"name": "A", "settings": {}, "format": 2, "id": "ignored", "isBuiltIn": true})",
         [](const DavurodPreset& p) {
             // An id or built-in flag inside the document has no effect, so an imported file
             // cannot pass itself off as a built-in preset.
             EXPECT_EQ(p.id, "given");
             EXPECT_FALSE(p.isBuiltIn);
         }},
        {R"({"name": "A", "settings": {}, "createdAt": "not a date"})",
         [](const DavurodPreset& p) { EXPECT_FALSE(p.createdAt); }},
        {R"({"name": "A", "settings": {}, "createdAt": 12})",
         [](const DavurodPreset& p) { EXPECT_FALSE(p.createdAt); }},
        {R"({"name": "A", "settings": {}, "note": "   "})", [](const DavurodPreset& p) { EXPECT_FALSE(p.note); }},
        {R"({"name": "A", "settings": {}, "note": " word \n"})",
         [](const DavurodPreset& p) { EXPECT_EQ(p.note, "word"); }},
        {R"({"name": "A", "settings": {}, "note": 5})", [](const DavurodPreset& p) { EXPECT_FALSE(p.note); }},
        {R"({"name": " two\nlines ", "settings": {}})", [](const DavurodPreset& p) { EXPECT_EQ(p.name, "two lines"); }},
        {R"({"name": ")" + std::string(100, 'n') + R"(", "settings": {}})",
         [](const DavurodPreset& p) { EXPECT_EQ(p.name, std::string(80, 'n')); }},
        {R"({"name": "A", "settings": {"master": 7, "heal": {"amount": -1,
            "spots": [{"x": 0.1, "y": 0.1, "radius": 0.01, "protect": true}]},
            "faces": [{"x": 0.1, "y": 0.1, "width": 0.2, "height": 0.2}]}})",
         [](const DavurodPreset& p) {
             // Out-of-range numbers are clamped rather than refused: master goes from 7 to its
             // upper limit of 1.5, and heal.amount from -1 to 0.
             EXPECT_EQ(p.settings.master, 1.5);
             EXPECT_EQ(p.settings.heal.amount, 0);
             // The spot and the face in this document are well formed, so they are missing because
             // imports drop them, not because they failed to parse.
             EXPECT_TRUE(p.settings.heal.spots.empty());
             EXPECT_TRUE(p.settings.faces.empty());
         }},
    };
    for (const auto& c : cases) {
        auto preset = DavurodPreset::initFromExchangeData(c.document, "given");
        // Stops here on failure, because the check dereferences the preset.
        ASSERT_TRUE(preset) << c.document;
        c.check(*preset);
    }
}

TEST(PresetExchange, RejectsHostileDocuments) {
    const std::string padded = R"({"name": "A", "settings": {}})";
    // Brackets nested 100,000 deep take only 200,000 bytes, so a size check alone would let them
    // through. The cases place them under spots, inside a face and under an unknown key, because
    // ignored members have to be parsed too.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    // A name with visible text and a settings object are both required. A spot lacking members
    // fails the whole document even though imported spots would be dropped, and 1e999 fails
    // because it does not fit a double. The padded case comes to exactly one byte more than
    // maxPresetFileBytes.
    const std::string cases[] = {
        "",
        "not json",
        "[]",
        R"("text")",
        R"({"settings": {}})",
        R"({"name": 5, "settings": {}})",
        R"({"name": "A"})",
        R"({"name": "A", "settings": []})",
        R"({"name": "A", "settings": null})",
        R"({"name": "   \n  ", "settings": {}})",
        R"({"name": "A", "settings": {"heal": {"spots": [{"x": 0.1}]}}})",
        R"({"name": "A", "settings": {"master": 1e999}})",
        "{\"name\": \"bad \xff\", \"settings\": {}}",
        padded + std::string(maxPresetFileBytes + 1 - padded.size(), ' '),
        // Nested far deeper than any settings document, well within the size limit.
        R"({"name": "A", "settings": {"heal": {"spots": )" + deep + "}}}",
        R"({"name": "A", "settings": {"faces": [{"x": )" + deep + "}]}}",
        R"({"name": "A", "settings": {}, "extra": )" + deep + "}",
    };
    for (const auto& document : cases) {
        // The message is cut to 80 characters because some of these documents are huge.
        EXPECT_FALSE(DavurodPreset::initFromExchangeData(document, "x")) << document.substr(0, 80);
    }
    // Exactly at the limit is still read.
    EXPECT_TRUE(
        DavurodPreset::initFromExchangeData(padded + std::string(maxPresetFileBytes - padded.size(), ' '), "x"));
}

TEST(PresetExchange, ExportFileName) {
    // Slashes and colons become hyphens, control characters vanish, and spaces and dots are
    // stripped from both ends; if nothing is left, the name is Preset. Only the control characters
    // themselves go, so the printable "[31m" survives. Names holding a zero byte are built with an
    // explicit length, since a plain literal would end at that byte.
    const std::pair<std::string, std::string> cases[] = {
        {"Portrait", "Portrait.zrpreset"},
        {"a/b:c", "a-b-c.zrpreset"},
        {"  .Warm. ", "Warm.zrpreset"},
        {". . x . .", "x.zrpreset"},
        {"...", "Preset.zrpreset"},
        {"", "Preset.zrpreset"},
        {"\tTab\t", "Tab.zrpreset"},
        {"\xE3\x80\x80wide\xE3\x80\x80", "wide.zrpreset"},
        {"line\n", "line.zrpreset"},
        {std::string("a\0b", 3), "ab.zrpreset"},
        {std::string("\0\0", 2), "Preset.zrpreset"},
        {"x\x1b[31my\x7f", "x[31my.zrpreset"},
        {"c1\xC2\x85 next", "c1 next.zrpreset"},
        {" . \r\n. ", "Preset.zrpreset"},
    };
    for (auto [name, file] : cases) {
        DavurodPreset preset;
        preset.name = name;
        EXPECT_EQ(preset.exportFileName(), file) << name;
    }
}

TEST(DavurodPresetRecord, KeyedCodingRoundTrips) {
    using namespace std::chrono;
    DavurodPreset preset = userPreset();
    preset.createdAt = sys_days(2023y / January / 2) + 3h;
    preset.note = "n";
    // The ordered JSON type keeps keys as they were inserted, so the list below checks their order
    // as well as their presence.
    Json json = preset.encode();
    std::vector<std::string> keys;
    for (auto& [key, value] : json.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "settings", "isBuiltIn", "createdAt", "note"}));
    EXPECT_EQ(DavurodPreset::initFromDecoder(json), preset);
    // A built-in has neither a date nor a note, so this also covers a record without the optional
    // members.
    DavurodPreset builtIn = DavurodPreset::makeBuiltIns()[3];
    EXPECT_EQ(DavurodPreset::initFromDecoder(builtIn.encode()), builtIn);
    // Done last because it damages the record used above. The flag has no default here: a record
    // without it is an error.
    json.erase("isBuiltIn");
    EXPECT_ANY_THROW(DavurodPreset::initFromDecoder(json));
}

}  // namespace
}  // namespace zr::settings
