/*
 * Checks how dotted version strings are ordered and how version and build texts are read from
 * bundle info. isVersionOlder runs over a table of pairs, while appVersion and appBuild get small
 * JSON documents, a path that does not exist and the real main bundle. A missing, non-text or
 * unreadable value reads as "0".
 */
#include "settings/AppVersion.h"

#include <gtest/gtest.h>

namespace zr::settings {
namespace {

struct VersionCase {
    const char* a;
    const char* b;
    bool older;
};

TEST(IsVersionOlder, ComparesDottedNumbers) {
    // Parts compare as numbers, so 2 is below 10. Empty parts are skipped: read as 1.0.2, "1..2"
    // would be older than "1.2". Trailing text spoils a part, so "1.2-beta" sorts below "1.1".
    const VersionCase cases[] = {
        {"1.2", "1.10", true},     {"2", "10", true},       {"1.10", "1.2", false},
        {"1.2.0", "1.2", false},   {"1.2", "1.2.0", false}, {"1.2.beta", "1.2", false},
        {"1.2-beta", "1.1", true}, {"", "1", true},         {"", "0", false},
        {"0", "", false},          {"1..2", "1.2", false},  {".1.2.", "1.2", false},
        {"-1", "0", true},         {"+2", "1", false},      {"99999999999999999999", "1", true},
        {"1. 2", "1.1", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isVersionOlder(c.a, c.b), c.older) << c.a << " vs " << c.b;
    }
}

TEST(AppVersion, ReadsTextOrGivesZero) {
    EXPECT_EQ(appVersion(platform::BundleInfo(nlohmann::json{{"CFBundleShortVersionString", "1.4.2"}})), "1.4.2");
    EXPECT_EQ(appBuild(platform::BundleInfo(nlohmann::json{{"CFBundleShortVersionString", "1.4.2"}})), "0");
    EXPECT_EQ(appBuild(platform::BundleInfo(nlohmann::json{{"CFBundleVersion", 12}})), "0");
    EXPECT_EQ(appVersion(platform::BundleInfo::load("/nonexistent/Info.json")), "0");
}

TEST(AppVersion, MainBundleIsTheGeneratedInfoFile) {
    // The build writes Info.json beside every executable, this test included.
    EXPECT_NE(appVersion(), "0");
    EXPECT_NE(appBuild(), "0");
}

}  // namespace
}  // namespace zr::settings
