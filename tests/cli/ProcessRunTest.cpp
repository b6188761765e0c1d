// The process run's bookkeeping around each photograph: settings and inputs resolved, run order,
// lines and exit codes. The photograph step is a stand-in here; the executable's tests run the
// real one.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "cli/ProcessInputs.h"
#include "cli/ProcessRun.h"
#include "platform/SystemLog.h"
#include "settings/PresetStore.h"
#include "support/FixtureEngine.h"
#include "support/TempHome.h"

namespace zr::cli {
namespace {

namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the byte is on disk before the
// caller goes on. One "x" is no decodable picture; that is enough because the step in these tests
// never opens the file.
void touch(const fs::path& file) { std::ofstream(file) << "x"; }

// What one run left behind. The vectors processed and settingsSeen grow together, one entry for
// each call of the step, so equal indexes mean the same photograph.
struct RunResult {
    std::vector<std::string> lines;
    std::vector<std::string> processed;  // file names, in the order the step saw them
    // An empty optional records a photograph whose job carried no explicit settings.
    std::vector<std::optional<settings::DavurodSettings>> settingsSeen;
    int code = -1;
};

// Runs a request with a step that records the job and fails when its bare file name is in
// `failing`. The job's index counts from 0 and is printed from 1, so the second of two files gives
// "DONE 2/2 good.jpg". The request is taken by value, so setting its verb leaves the caller's copy
// alone and a test can reuse it.
RunResult run(CommandLineRequest request, const std::shared_ptr<engine::DavurodEngine>& engine,
              const std::set<std::string>& failing = {}) {
    RunResult r;
    request.verb = CommandLineRequest::Verb::process;
    r.code = runImages(
        request, [&](const std::string& line) { r.lines.push_back(line); }, engine,
        [&](const PhotographJob& job, const PrintLine& print) {
            const std::string name = job.url.filename().string();
            r.processed.push_back(name);
            // Recorded before the outcome is decided, so failed photographs appear in the result
            // too.
            r.settingsSeen.push_back(job.explicitSettings);
            const bool ok = !failing.count(name);
            print(std::string(ok ? "DONE " : "ERROR ") + std::to_string(job.index + 1) + "/" +
                  std::to_string(job.count) + " " + name);
            return ok;
        });
    return r;
}

// GoogleTest builds a new fixture object for each test, so files made in one test's folder are not
// seen by the next.
class ProcessRun : public testing::Test {
protected:
    test::TempHome home;
    test::TempDir folder;
    std::shared_ptr<engine::DavurodEngine> engine = engine::test::makeFixtureEngine();

    CommandLineRequest request(std::vector<fs::path> inputs) {
        CommandLineRequest r;
        r.inputs = std::move(inputs);
        return r;
    }
};

// Upper case sorts before lower case by code point: "A" is 0x41, "a" is 0x61. The extension check
// ignores case, as c.TIFF is taken, while the text file and the dot file are dropped without a
// line.
TEST_F(ProcessRun, AFolderGivesItsSupportedChildrenByNameInCodePointOrder) {
    for (const char* name : {"b.jpg", "A.jpg", "a.png", "notes.txt", ".hidden.jpg", "c.TIFF"})
        touch(folder.path() / name);
    // A folder with an image's name is neither taken as a photograph nor entered: inner.jpg must
    // not show up in the result.
    fs::create_directory(folder.path() / "sub.jpg");
    touch(folder.path() / "sub.jpg" / "inner.jpg");
    // "é" composed and decomposed sort alike.
    touch(folder.path() / "e\xCC\x81.jpg");
    // Tells the two ways of sorting apart. Compared byte by byte, a decomposed "é" starts with "e"
    // and would come before "f"; compared as the single character U+00E9 it comes after. The
    // expected name still has its decomposed bytes, so only the comparison uses the composed form.
    touch(folder.path() / "f.jpg");
    const RunResult r = run(request({folder.path()}), engine);
    EXPECT_EQ(r.processed, (std::vector<std::string>{"A.jpg", "a.png", "b.jpg", "c.TIFF", "f.jpg", "e\xCC\x81.jpg"}));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.lines.size(), 6u) << "no line for what is skipped";
}

// Duplicates are judged by the file a path leads to, not by its spelling, and the name kept is the
// one met first.
TEST_F(ProcessRun, EachFileIsTakenOnceAtItsFirstPlace) {
    touch(folder.path() / "one.jpg");
    touch(folder.path() / "two.jpg");
    // "l" sorts before "o", so the folder's listing reaches the link before its target and the
    // photograph is processed under the link's name.
    fs::create_symlink(folder.path() / "one.jpg", folder.path() / "link.jpg");
    // "ONE.jpg" is another file on a case-sensitive file system.
    touch(folder.path() / "ONE.jpg");
    // two.jpg comes first on purpose: its later appearances, inside the folder and at the end of
    // the list, must neither move it nor repeat it.
    const RunResult r = run(request({folder.path() / "two.jpg", folder.path(), folder.path() / "one.jpg",
                                     folder.path() / "link.jpg", folder.path() / "two.jpg"}),
                            engine);
    EXPECT_EQ(r.processed, (std::vector<std::string>{"two.jpg", "ONE.jpg", "link.jpg"}))
        << "the folder lists ONE.jpg, link.jpg (one.jpg's first place), one.jpg (already taken)";
}

// Exit code 0 means that everything succeeded, 1 that something failed, and 66 that no input was a
// supported image. A lone photograph whose step fails gives 1, because a supported input did
// exist.
TEST_F(ProcessRun, LinesAndExitCodes) {
    touch(folder.path() / "good.jpg");
    touch(folder.path() / "bad.jpg");
    touch(folder.path() / "notes.txt");
    const fs::path missing = folder.path() / "missing.jpg";
    struct Case {
        std::vector<fs::path> inputs;
        std::set<std::string> failing;
        std::vector<std::string> lines;
        int code;
    };
    // Rejected inputs are reported with their full path, ahead of the photographs, and are left
    // out of the count: a missing file followed by good.jpg still gives "DONE 1/1 good.jpg".
    const std::string m = "ERROR " + missing.string() + " is missing or is not a supported image";
    const std::string t = "ERROR " + (folder.path() / "notes.txt").string() + " is missing or is not a supported image";
    const std::vector<Case> cases = {
        {{folder.path() / "good.jpg"}, {}, {"DONE 1/1 good.jpg"}, 0},
        {{missing, folder.path() / "good.jpg"}, {}, {m, "DONE 1/1 good.jpg"}, 1},
        {{missing, folder.path() / "notes.txt"}, {}, {m, t, "ERROR no supported images"}, 66},
        {{folder.path() / "bad.jpg", folder.path() / "good.jpg"},
         {"bad.jpg"},
         {"ERROR 1/2 bad.jpg", "DONE 2/2 good.jpg"},
         1},
        {{folder.path() / "bad.jpg"}, {"bad.jpg"}, {"ERROR 1/1 bad.jpg"}, 1},
    };
    for (const Case& c : cases) {
        const RunResult r = run(request(c.inputs), engine, c.failing);
        EXPECT_EQ(r.lines, c.lines);
        EXPECT_EQ(r.code, c.code);
    }
}

// The table covers both sources of settings. A preset is found by its id or its name, and "auto"
// is matched by exact case and leaves the job without explicit settings.
TEST_F(ProcessRun, SettingsFromTheCommandLine) {
    touch(folder.path() / "p.jpg");
    const auto builtIns = settings::DavurodPreset::makeBuiltIns();
    // The table below calls front() on this list, which needs at least one element.
    ASSERT_FALSE(builtIns.empty());
    struct Case {
        std::optional<std::string> preset, json;
        std::optional<std::string> usage;  // the usage line, or none when the run goes on
        bool explicitSettings;
    };
    const std::string invalid = "ERROR usage: --settings must be a JSON object with retouch settings";
    // JSON settings win over a preset name: the unknown preset beside "{}" raises no usage error
    // and the job gets explicit settings. Text that is cut short, an array, and 2000 nested arrays
    // all end in the same usage line.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, std::nullopt, false},
        {"auto", std::nullopt, std::nullopt, false},
        {"Auto", std::nullopt, "ERROR usage: unknown preset Auto", false},
        {"no such preset", std::nullopt, "ERROR usage: unknown preset no such preset", false},
        {builtIns.front().id, std::nullopt, std::nullopt, true},
        {builtIns.front().name, std::nullopt, std::nullopt, true},
        {std::nullopt, "[1]", invalid, false},
        {std::nullopt, "{\"heal\": ", invalid, false},
        {std::nullopt, std::string(2000, '[') + std::string(2000, ']'), invalid, false},
        {"no such preset", "{}", std::nullopt, true},
        {std::nullopt, "{\"master\": 0.25}", std::nullopt, true},
    };
    for (const Case& c : cases) {
        // The missing file is there to show order. Had inputs been looked at before the settings,
        // a usage row would hold a second line about it.
        CommandLineRequest req = request({folder.path() / "p.jpg", folder.path() / "missing.jpg"});
        req.presetName = c.preset;
        req.settingsJSON = c.json;
        const RunResult r = run(req, engine);
        if (c.usage) {
            EXPECT_EQ(r.lines, std::vector<std::string>{*c.usage}) << "no input is examined";
            // A usage error has its own exit code, and the step is not reached, so the checks on
            // seen settings are skipped.
            EXPECT_EQ(r.code, 64);
            continue;
        }
        // Only p.jpg reaches the step; this also guards the index on the next line.
        ASSERT_EQ(r.settingsSeen.size(), 1u);
        EXPECT_EQ(r.settingsSeen[0].has_value(), c.explicitSettings);
    }
    CommandLineRequest req = request({folder.path() / "p.jpg"});
    req.settingsJSON = "{\"master\": 0.25}";
    EXPECT_DOUBLE_EQ(run(req, engine).settingsSeen.at(0)->master, 0.25) << "laid over the defaults";
}

// The presets folder is read only by a run that names a preset: a broken preset file there is
// noticed (a log line) by such a run and by no other.
TEST_F(ProcessRun, ThePresetsFolderIsReadOnlyWhenAPresetIsNamed) {
    touch(folder.path() / "p.jpg");
    test::TempDir presetFolder;
    // A lone brace is not complete JSON, so reading this folder leaves a "preset skipped" line in
    // the log, which serves as the sign that it was read.
    std::ofstream(presetFolder.path() / "broken.zrpreset") << "{";
    settings::PresetStore store(presetFolder.path());
    struct Case {
        std::vector<fs::path> inputs;
        std::optional<std::string> preset, json;
        bool readsPresets;
    };
    // "auto" needs no stored preset, and with JSON given the preset name is not looked up, so only
    // the last row touches the folder.
    const std::vector<Case> cases = {
        {{folder.path() / "missing.jpg"}, std::nullopt, std::nullopt, false},
        {{folder.path() / "p.jpg"}, std::nullopt, std::nullopt, false},
        {{folder.path() / "p.jpg"}, "auto", std::nullopt, false},
        {{folder.path() / "p.jpg"}, "anything", "{}", false},
        {{folder.path() / "p.jpg"}, "some preset", std::nullopt, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> logged;
        // The sink refers to `logged`, which lives for one pass of the loop. The previous sink has
        // to be put back before the pass ends, or later log lines would be written to a destroyed
        // vector.
        const auto previous = platform::setSystemLogSink([&](std::string_view line) { logged.emplace_back(line); });
        CommandLineRequest req = request(c.inputs);
        req.verb = CommandLineRequest::Verb::process;
        req.presetName = c.preset;
        req.settingsJSON = c.json;
        // Calls runImages directly because the helper above has no parameter for a preset store.
        runImages(
            req, [](const std::string&) {}, engine, store, [](const PhotographJob&, const PrintLine&) { return true; });
        platform::setSystemLogSink(previous);
        const bool read = std::any_of(logged.begin(), logged.end(), [](const std::string& line) {
            return line.find("preset skipped") != std::string::npos;
        });
        EXPECT_EQ(read, c.readsPresets) << c.inputs.front() << " preset " << c.preset.value_or("none");
    }
}

TEST_F(ProcessRun, OverwriteRefusesFilesThatCannotBeReplacedInPlace) {
    touch(folder.path() / "camera.dng");
    touch(folder.path() / "other.dng");
    CommandLineRequest req = request({folder.path() / "camera.dng"});
    req.overwrite = true;
    RunResult r = run(req, engine);
    ASSERT_EQ(r.lines.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test. The reason that
    // follows the path is left open.
    EXPECT_EQ(r.lines[0].rfind("ERROR 1/1 " + (folder.path() / "camera.dng").string() + " ", 0), 0u) << r.lines[0];
    EXPECT_TRUE(r.processed.empty()) << "a refused photograph is not opened";
    // 65 is the code when refusal is the only kind of failure; once a missing file joins it below,
    // the general code 1 takes over.
    EXPECT_EQ(r.code, 65);

    req.inputs.push_back(folder.path() / "missing.jpg");
    EXPECT_EQ(run(req, engine).code, 1) << "a refusal and another failure";
}

TEST_F(ProcessRun, EngineTroubleIsReported) {
    // The folder is still empty here, yet the answer is the engine line and code 4, not the "no
    // supported images" line and 66: a null engine is reported first.
    EXPECT_EQ(run(request({folder.path()}), nullptr).lines, std::vector<std::string>{"ERROR engine"});
    EXPECT_EQ(run(request({folder.path()}), nullptr).code, 4);

    touch(folder.path() / "p.jpg");
    const RunResult healthy = run(request({folder.path()}), engine);
    EXPECT_EQ(healthy.lines.size(), 1u) << "a healthy engine adds no line";

    const RunResult degraded = run(request({folder.path()}), engine::test::makeFixtureEngine({"zr_field_base"}));
    ASSERT_GE(degraded.lines.size(), 3u);
    EXPECT_EQ(degraded.lines[1].rfind("DEGRADED degradation route=", 0), 0u) << degraded.lines[1];
    EXPECT_EQ(degraded.lines[2].rfind("NOTICE ", 0), 0u) << degraded.lines[2];
    for (std::size_t i = 3; i < degraded.lines.size(); ++i) EXPECT_EQ(degraded.lines[i].rfind("HEALTH ", 0), 0u);
    EXPECT_EQ(degraded.code, 0);
}

TEST_F(ProcessRun, ADegradationDuringTheRunIsReportedAtItsEnd) {
    touch(folder.path() / "p.jpg");
    touch(folder.path() / "q.jpg");
    CommandLineRequest req = request({folder.path()});
    req.verb = CommandLineRequest::Verb::process;
    std::vector<std::string> lines;
    const int code = runImages(
        req, [&](const std::string& line) { lines.push_back(line); }, engine,
        [&](const PhotographJob& job, const PrintLine& print) {
            if (job.index == 0) {
                EXPECT_TRUE(job.engine->useSafeRoute());
            }
            print("DONE " + job.url.filename().string());
            return true;
        });
    EXPECT_EQ(code, 0);
    ASSERT_GE(lines.size(), 3u);
    // The expected text is taken from the engine after the run, so the report must describe its
    // state at the end rather than at the start.
    EXPECT_EQ(lines[2], "DEGRADED " + engine->degradation().logLine());
    // The safe route switches no feature off, so no notice; the engine's lines follow.
    for (std::size_t i = 3; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind("HEALTH ", 0), 0u) << lines[i];
}

}  // namespace
}  // namespace zr::cli
