/*
 * Runs the process verb twice over one small file, once per stored language, and checks the notice
 * line that runImages prints after the photograph's own line. Each pass stores the language in a
 * defaults file, installs it for the process, then runs with an engine built to have tools
 * switched off. The photograph step only prints and succeeds, so the other lines come from the run
 * itself.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/ProcessRun.h"
#include "platform/UserDefaults.h"
#include "support/FixtureEngine.h"
#include "support/TempHome.h"
#include "ui/design/InterfaceLanguage.h"

namespace zr::cli {
namespace {

namespace fs = std::filesystem;

// In UTF-8 the basic Cyrillic letters start with byte D0 or D1, for example "Н" is D0 9D.
// Continuation bytes stay within 80 to BF, so the curly apostrophe of the English notice (E2 80
// 99) does not match.
bool hasCyrillic(const std::string& text) {
    return text.find('\xD0') != std::string::npos || text.find('\xD1') != std::string::npos;
}

// `process` on an engine that had to switch tools off says so in the language it installed
// for itself, as the window would.
TEST(ProcessLanguage, TheNoteOfSwitchedOffToolsComesInTheChosenLanguage) {
    test::TempHome home;
    test::TempDir folder;
    std::ofstream(folder.path() / "p.jpg") << "x";
    struct Case {
        const char* language;
        std::string notice;
    };
    const Case cases[] = {
        {"en", "NOTICE This computer’s processor can’t run some of the tools, so they are turned off: Small breakouts"},
        // Last: the process is left without a catalogue.
        {"ru", "NOTICE На этом компьютере процессор не выполняет часть инструментов, они отключены: Мелкие высыпания"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        platform::UserDefaults defaults(folder.path() / "defaults.json");
        defaults.setString("preferredLanguage", c.language);
        ui::design::installCommandLineLanguage(defaults);
        CommandLineRequest request;
        request.verb = CommandLineRequest::Verb::process;
        request.inputs = {folder.path() / "p.jpg"};
        std::vector<std::string> lines;
        const int code = runImages(
            request, [&lines](const std::string& line) { lines.push_back(line); },
            engine::test::makeFixtureEngine({"zr_field_base"}),
            [](const PhotographJob&, const PrintLine& print) {
                print("DONE");
                return true;
            });
        EXPECT_EQ(code, 0);
        // Stops the test here when lines are short, since the next check indexes the third.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[2], c.notice);
        if (std::string(c.language) == "en") {
            for (const std::string& line : lines) EXPECT_FALSE(hasCyrillic(line)) << line;
        }
    }
}

}  // namespace
}  // namespace zr::cli
