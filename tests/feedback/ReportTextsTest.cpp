#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "feedback/ReportTexts.h"

namespace zr::feedback {
namespace {

std::vector<std::string> numbered(const std::string& prefix, int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) lines.push_back(prefix + std::to_string(i));
    return lines;
}

// Keeps empty lines, and an empty text gives one empty line. The fixed indices used below rely on
// this, since the header holds two blank lines.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (true) {
        const auto end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

// Photo, engine and log stay unset, so the header ends in a dash for the CPU. The 16.5 GiB are
// there to show rounding: they print as 17 GB.
ReportFacts bareFacts() {
    ReportFacts facts;
    facts.appVersion = "1.4";
    facts.appBuild = "77";
    facts.osVersion = "6.1.0";
    facts.modelName = "ThinkPad";
    facts.memoryBytes = 16ull * 1024 * 1024 * 1024 + 512ull * 1024 * 1024;  // 16.5 GiB
    facts.settingsSummary = "master=0.80";
    return facts;
}

TEST(ReportTextsTest, WithoutPhotoOrEngineTheMessageIsTheHeaderAndTheLogTail) {
    auto facts = bareFacts();
    EXPECT_EQ(supportMessageText(facts),
              "Здравствуйте! У меня проблема в Zorvika Davurod AI.\nЧто случилось:\n\n\n"
              "Zorvika Davurod AI 1.4 (77)\n"
              "Linux 6.1.0 \u00B7 ThinkPad \u00B7 17 GB \u00B7 CPU \u2014");
    EXPECT_EQ(technicalReportText(facts), supportMessageText(facts) + "\nsettings: master=0.80");
}

TEST(ReportTextsTest, TenLogLinesGiveTheLastFourToTheMessageAndAllToTheReport) {
    auto facts = bareFacts();
    facts.log = numbered("log ", 10);
    const auto message = splitLines(supportMessageText(facts));
    // Six header lines plus the last four of the log make ten.
    ASSERT_EQ(message.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(message.end() - 4, message.end()),
              (std::vector<std::string>{"log 7", "log 8", "log 9", "log 10"}));
    const auto report = splitLines(technicalReportText(facts));
    EXPECT_EQ(std::vector<std::string>(report.end() - 10, report.end()), facts.log);
}

TEST(ReportTextsTest, PhotoLineAndPhotoReportLineFollowTheSession) {
    struct Case {
        const char* name;
        ReportPhoto photo;
        std::string messageLine;
        std::string reportLine;  // empty: no "photo:" line
    };
    const std::vector<Case> cases = {
        {"placeholder before the session opens",
         {"a.jpg", 320, 240, 0, false, std::nullopt},
         "Фото: 320×240 · JPG · лиц: 0 · всего фото: 3",
         ""},
        {"open session with analysis",
         {"b.tif", 6000, 4000, 2, true, std::string("faces=2")},
         "Фото: 6000×4000 · TIF · лиц: 2 · всего фото: 3",
         "photo: 6000x4000 faces=2"},
        {"open session without analysis",
         {"c.png", 10, 20, 0, true, std::nullopt},
         "Фото: 10×20 · PNG · лиц: 0 · всего фото: 3",
         "photo: 10x20 -"},
        {"no extension", {"raw", 5, 6, 1, false, std::nullopt}, "Фото: 5×6 ·  · лиц: 1 · всего фото: 3", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto facts = bareFacts();
        facts.photo = c.photo;
        facts.photoCount = 3;
        // Index 6 is the first line after the header. The message shows the photo whether or not
        // the session is open.
        EXPECT_EQ(splitLines(supportMessageText(facts)).at(6), c.messageLine);
        const auto report = splitLines(technicalReportText(facts));
        const std::string last = report.back();
        // The report's photo line would be the last one, as no log is set. If the last line is
        // something else, here the settings, it is turned into an empty string to match the cases
        // without a photo line.
        EXPECT_EQ(last.rfind("photo: ", 0) == 0 ? last : std::string(), c.reportLine);
    }
}

TEST(ReportTextsTest, EngineLinesAndSelfTestFailuresFromTheFifthToTheSixteenth) {
    // With 3 failures the fifth is never reached, so the report adds none; with 20 it lists "fail
    // 5" to "fail 16", twelve lines.
    for (int failures : {3, 20}) {
        SCOPED_TRACE(failures);
        auto facts = bareFacts();
        facts.engine = ReportEngine{
            "AMD Ryzen 7", "gpu=AMD ram=16GB", {"linux=6.1.0", "selftest kernels=9"}, numbered("fail ", failures)};
        const auto message = splitLines(supportMessageText(facts));
        EXPECT_EQ(message.at(5), "Linux 6.1.0 \u00B7 ThinkPad \u00B7 17 GB \u00B7 AMD Ryzen 7");
        EXPECT_EQ(std::vector<std::string>(message.begin() + 6, message.end()),
                  (std::vector<std::string>{"gpu=AMD ram=16GB", "linux=6.1.0", "selftest kernels=9"}));
        const auto report = splitLines(technicalReportText(facts));
        // The report repeats the message's nine lines and then has the settings line at index 9,
        // so the extra 1 skips it and the failures start at index 10.
        const std::vector<std::string> afterSettings(report.begin() + static_cast<std::ptrdiff_t>(message.size()) + 1,
                                                     report.end());
        std::vector<std::string> expected;
        for (int i = 5; i <= std::min(failures, 16); ++i) expected.push_back("fail " + std::to_string(i));
        EXPECT_EQ(afterSettings, expected);
    }
}

TEST(ReportTextsTest, MachineFacts) {
    EXPECT_EQ(osVersionFromRelease("6.1.0-18-amd64"), "6.1.0");
    EXPECT_EQ(osVersionFromRelease("5.15"), "5.15.0");
    EXPECT_EQ(osVersionFromRelease("garbage"), "0.0.0");
    EXPECT_EQ(memoryGigabytes(0), 0);
    EXPECT_EQ(memoryGigabytes(1610612736), 2);  // 1.5 GiB rounds up
    EXPECT_EQ(hardwareModelName("/nonexistent/product_name"), "PC");
    const std::string path = testing::TempDir() + "product_name";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back. The newline must not end up in the name.
    std::ofstream(path) << "Precision 5570\n";
    EXPECT_EQ(hardwareModelName(path), "Precision 5570");
    std::remove(path.c_str());
}

}  // namespace
}  // namespace zr::feedback
