/*
 * Exercises the JSON-backed settings store against real files in temporary directories: typed
 * values, unreadable and oversized files, planted links and concurrent writers. The tests often
 * read the file directly as well as through the store, because the store answers look-ups from
 * values it keeps and rereads the file when it makes a change. Tests that expect log lines, or
 * want them silenced, swap the process's log sink and put the previous one back afterwards.
 */
#include "platform/UserDefaults.h"

#include <thread>

#include <gtest/gtest.h>

#include "platform/SystemLog.h"
#include "support/FileText.h"
#include "support/TempHome.h"

namespace zr::platform {
namespace {

namespace fs = std::filesystem;

TEST(UserDefaults, StandardFileFollowsXdgConfigHome) {
    test::TempHome home;
    EXPECT_EQ(UserDefaults::standardFile(), home.root() / ".config" / "Zorvika Davurod AI" / "defaults.json");
}

TEST(UserDefaults, StoresTextsFlagsAndData) {
    test::TempDir dir;
    // The sub directory does not exist yet: a look-up there simply finds nothing, and the first
    // change has to create it.
    UserDefaults defaults(dir.path() / "sub" / "defaults.json");
    EXPECT_FALSE(defaults.string("newPhotoPreset"));
    EXPECT_TRUE(defaults.setString("newPhotoPreset", "natural"));
    EXPECT_TRUE(defaults.setBool("autoOnOpen", false));
    EXPECT_TRUE(defaults.setData("stickyTaste", R"({"master":0.5,"mix":{"skin":1}})"));
    // The length is given because the first byte is zero; built from the bare literal, the string
    // would end before it.
    EXPECT_TRUE(defaults.setData("blob", std::string("\x00\xff\x10", 3)));
    // This is valid JSON, but embedded as such it would become a JSON string, the form base64 data
    // takes too. The word inside is itself well-formed base64, so reading it back could decode it
    // to other bytes; the quotes must survive.
    EXPECT_TRUE(defaults.setData("quoted", R"("text")"));

    EXPECT_EQ(defaults.string("newPhotoPreset"), "natural");
    EXPECT_EQ(defaults.boolean("autoOnOpen"), false);
    // Look-ups go by the stored type and do not convert: a text gives no flag, and a flag gives
    // neither text nor data.
    EXPECT_FALSE(defaults.boolean("newPhotoPreset")) << "a text is not a flag";
    EXPECT_FALSE(defaults.string("autoOnOpen"));
    EXPECT_EQ(defaults.data("stickyTaste"), R"({"master":0.5,"mix":{"skin":1}})");
    EXPECT_EQ(defaults.data("blob"), std::string("\x00\xff\x10", 3));
    EXPECT_EQ(defaults.data("quoted"), R"("text")");
    EXPECT_FALSE(defaults.data("autoOnOpen"));

    // JSON data is embedded as JSON, other data as base64 text.
    auto file = ordered_json::parse(test::readFileText(defaults.file()));
    EXPECT_EQ(file["stickyTaste"]["master"], 0.5);
    // The bytes 00 ff 10 split into the six-bit groups 0, 15, 60 and 16, which base64 writes as A,
    // P, 8 and Q.
    EXPECT_EQ(file["blob"], "AP8Q");

    EXPECT_TRUE(defaults.remove("blob"));
    EXPECT_FALSE(defaults.value("blob"));
    EXPECT_EQ(defaults.string("newPhotoPreset"), "natural");
    // Removing a key that is not there counts as success, so callers need not look first.
    EXPECT_TRUE(defaults.remove("never-set"));
}

TEST(UserDefaults, BadBase64TextIsNoData) {
    test::TempDir dir;
    UserDefaults defaults(dir.path() / "defaults.json");
    // In turn: a length that is no multiple of four, a space inside, characters outside the
    // alphabet, and good text followed by a line break. Decoding is strict, so none of them yields
    // partial data.
    for (const char* text : {"abc", "a b=", "####", "AP8Q\n"}) {
        defaults.setString("x", text);
        EXPECT_FALSE(defaults.data("x")) << text;
    }
    defaults.setString("x", "");
    EXPECT_EQ(defaults.data("x"), "");
}

TEST(UserDefaults, UnreadableFileIsKeptAsideNotLost) {
    test::TempDir dir;
    fs::path file = dir.path() / "defaults.json";
    test::writeFileText(file, "{ not json");
    std::vector<std::string> lines;
    // The sink captures lines by reference, so the previous sink has to be back in place before
    // lines goes out of scope.
    auto previous = setSystemLogSink([&](std::string_view line) { lines.emplace_back(line); });
    UserDefaults defaults(file);
    EXPECT_FALSE(defaults.string("anything"));
    EXPECT_TRUE(defaults.setString("newPhotoPreset", "auto"));
    setSystemLogSink(previous);
    EXPECT_EQ(test::readFileText(dir.path() / "defaults.json.unreadable"), "{ not json");
    EXPECT_EQ(defaults.takeSetAsideFile(), dir.path() / "defaults.json.unreadable");
    EXPECT_EQ(defaults.string("newPhotoPreset"), "auto");
    // The look-up and the change after it produce one line between them: the bad file is moved
    // away once, and the change does not report it again.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("unreadable"), std::string::npos);
}

// Each unreadable file found is set aside under a name of its own; none replaces another.
TEST(UserDefaults, EveryUnreadableFileIsKeptAside) {
    test::TempDir dir;
    fs::path file = dir.path() / "defaults.json";
    auto previous = setSystemLogSink([](std::string_view) {});
    UserDefaults defaults(file);
    const std::string texts[] = {"{ first", "[ second", "third }"};
    for (const std::string& text : texts) {
        // Overwrites the good file left by the previous round, so each setString meets a bad file
        // again. The names taken are .unreadable, then -2, then -3.
        test::writeFileText(file, text);
        EXPECT_TRUE(defaults.setString("newPhotoPreset", "auto"));
    }
    setSystemLogSink(previous);
    EXPECT_EQ(test::readFileText(dir.path() / "defaults.json.unreadable"), "{ first");
    EXPECT_EQ(test::readFileText(dir.path() / "defaults.json.unreadable-2"), "[ second");
    EXPECT_EQ(test::readFileText(dir.path() / "defaults.json.unreadable-3"), "third }");
    EXPECT_EQ(defaults.string("newPhotoPreset"), "auto");
}

TEST(UserDefaults, ADeeplyNestedFileIsUnreadableNotACrash) {
    test::TempDir dir;
    fs::path file = dir.path() / "defaults.json";
    // The brackets balance, so only the depth of 100,000 levels is unusual. Code that recurses
    // once per level could exhaust the stack on it.
    const std::string text = R"({"deep": )" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
    test::writeFileText(file, text);
    auto previous = setSystemLogSink([](std::string_view) {});
    UserDefaults defaults(file);
    EXPECT_FALSE(defaults.value("deep"));
    EXPECT_TRUE(defaults.setString("newPhotoPreset", "auto"));
    setSystemLogSink(previous);
    EXPECT_EQ(defaults.string("newPhotoPreset"), "auto");
    EXPECT_EQ(test::readFileText(dir.path() / "defaults.json.unreadable"), text);
}

// Look-ups read the file once and keep it; a change is still a read-modify-write of the file,
// so what another process wrote meanwhile is kept, and seen from then on.
TEST(UserDefaults, LookUpsReadTheFileOnceAndKeepIt) {
    test::TempDir dir;
    fs::path file = dir.path() / "defaults.json";
    test::writeFileText(file, R"({"newPhotoPreset":"natural"})");
    UserDefaults defaults(file);
    EXPECT_EQ(defaults.string("newPhotoPreset"), "natural");
    test::writeFileText(file, R"({"newPhotoPreset":"bold","fromElsewhere":true})");
    EXPECT_EQ(defaults.string("newPhotoPreset"), "natural") << "read again";
    fs::remove(file);
    EXPECT_EQ(defaults.string("newPhotoPreset"), "natural") << "read again";

    // Puts back the file removed above, so that the next change finds another writer's values to
    // merge with.
    test::writeFileText(file, R"({"newPhotoPreset":"bold","fromElsewhere":true})");
    // The change starts from the file, not from the kept values, so the kept natural gives way to
    // bold and fromElsewhere survives.
    EXPECT_TRUE(defaults.setBool("autoOnOpen", true));
    EXPECT_EQ(defaults.string("newPhotoPreset"), "bold");
    EXPECT_EQ(defaults.boolean("fromElsewhere"), true);
    auto written = ordered_json::parse(test::readFileText(file));
    EXPECT_EQ(written["fromElsewhere"], true);
    EXPECT_EQ(written["autoOnOpen"], true);
}

// A file beyond a sane size is not read: it is set aside at the first look-up, logged, and the
// store starts afresh. One of exactly the limit is read.
TEST(UserDefaults, AnOversizedFileIsSetAsideNotRead) {
    // Builds valid JSON of exactly size bytes; the 2 stands for the closing quote and brace. The
    // size must be at least that of head plus 2, or the unsigned subtraction wraps.
    auto fileOf = [](std::size_t size) {
        const std::string head = R"({"newPhotoPreset":"natural","padding":")";
        return head + std::string(size - head.size() - 2, 'x') + "\"}";
    };
    struct Case {
        std::size_t size;
        bool read;
    };
    for (const Case c : {Case{UserDefaults::maxFileBytes, true}, Case{UserDefaults::maxFileBytes + 1, false},
                         Case{4 * UserDefaults::maxFileBytes, false}}) {
        SCOPED_TRACE(c.size);
        test::TempDir dir;
        fs::path file = dir.path() / "defaults.json";
        const std::string text = fileOf(c.size);
        ASSERT_EQ(text.size(), c.size);
        test::writeFileText(file, text);
        std::vector<std::string> lines;
        auto previous = setSystemLogSink([&](std::string_view line) { lines.emplace_back(line); });
        UserDefaults defaults(file);
        // This first look-up is what reads or sets aside the file, so the sink must be installed
        // before it.
        const auto preset = defaults.string("newPhotoPreset");
        setSystemLogSink(previous);
        if (c.read) {
            EXPECT_EQ(preset, "natural");
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(defaults.takeSetAsideFile(), std::nullopt);
            continue;
        }
        EXPECT_FALSE(preset);
        // The file is moved rather than copied: its old name is free, and the next change creates
        // a fresh file there.
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(fs::file_size(dir.path() / "defaults.json.unreadable"), c.size);
        // Told once, for the person to learn where the old file went.
        EXPECT_EQ(defaults.takeSetAsideFile(), dir.path() / "defaults.json.unreadable");
        EXPECT_EQ(defaults.takeSetAsideFile(), std::nullopt);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("defaults.json.unreadable"), std::string::npos) << lines[0];
        EXPECT_TRUE(defaults.setString("newPhotoPreset", "auto"));
        EXPECT_EQ(ordered_json::parse(test::readFileText(file))["newPhotoPreset"], "auto");
    }
}

// Neither the file nor its lock file is written through a link planted at its name.
TEST(UserDefaults, LinksAtItsNamesAreRefused) {
    // The first round plants the link at the file itself, the second at its lock file; either one
    // must make the change fail.
    for (const char* planted : {"defaults.json", "defaults.json.lock"}) {
        SCOPED_TRACE(planted);
        test::TempDir dir;
        const std::string precious = R"({"someoneElses":true})";
        test::writeFileText(dir.path() / "precious", precious);
        fs::create_symlink(dir.path() / "precious", dir.path() / planted);
        std::vector<std::string> lines;
        auto previous = setSystemLogSink([&](std::string_view line) { lines.emplace_back(line); });
        UserDefaults defaults(dir.path() / "defaults.json");
        EXPECT_FALSE(defaults.setString("newPhotoPreset", "auto"));
        setSystemLogSink(previous);
        EXPECT_EQ(test::readFileText(dir.path() / "precious"), precious);
        // The link must still be there too. Renaming a new file over it would leave the target
        // intact but replace the link.
        EXPECT_TRUE(fs::is_symlink(dir.path() / planted));
        EXPECT_FALSE(lines.empty());
    }
}

TEST(UserDefaults, NonFiniteValuesAreRefused) {
    test::TempDir dir;
    UserDefaults defaults(dir.path() / "defaults.json");
    auto previous = setSystemLogSink([](std::string_view) {});
    // JSON has no way to write NaN, and the library would put null in its place, so the value is
    // refused instead of silently changed.
    EXPECT_FALSE(defaults.set("x", ordered_json(std::numeric_limits<double>::quiet_NaN())));
    setSystemLogSink(previous);
    EXPECT_FALSE(defaults.value("x"));
}

TEST(UserDefaults, ConcurrentWritersLoseNothing) {
    test::TempDir dir;
    fs::path file = dir.path() / "defaults.json";
    // Two stores on one file stand for two processes; the file lock serialises them.
    UserDefaults first(file), second(file);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // The loop counter is captured by value because it moves on while the threads run; the
        // stores can be captured by reference because all threads are joined before they go.
        writers.emplace_back([&, t] {
            // Threads 1 and 3 share one store and 0 and 2 the other, which tests threads within a
            // store as well as store against store.
            UserDefaults& store = t % 2 ? first : second;
            for (int i = 0; i < 10; ++i) store.setString("k" + std::to_string(t) + "-" + std::to_string(i), "v");
        });
    }
    for (auto& writer : writers) writer.join();
    auto values = ordered_json::parse(test::readFileText(file));
    // Four threads write ten distinct keys each, k0-0 to k3-9, so an update lost between reading
    // and writing shows as fewer than 40.
    EXPECT_EQ(values.size(), 40u);
}

}  // namespace
}  // namespace zr::platform
