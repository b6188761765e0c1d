#pragma once
// The two plain texts that describe the user's machine and situation to support: the support
// message handed to the support chat, and the technical report sent with a feedback form. Both
// are built from a snapshot of facts, so that what goes into them can be set up in tests.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zr::feedback {

struct ReportPhoto {
    std::string fileName;  // the last path component
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t faces = 0;
    // Only while a session is open: the source image size and the analysis summary.
    bool sessionOpen = false;
    std::optional<std::string> analysisSummary;
};

struct ReportEngine {
    std::string deviceName;
    std::string resourceSummary;
    std::vector<std::string> diagnosticLines;
    // The formatted self-test failure lines; nothing when no self-test result is held.
    std::optional<std::vector<std::string>> selfTestFailures;
};

struct ReportFacts {
    std::string appVersion;
    std::string appBuild;
    std::string osVersion;  // "6.1.0"
    std::string modelName;
    std::uint64_t memoryBytes = 0;
    std::optional<ReportPhoto> photo;  // the selected photo
    std::int64_t photoCount = 0;
    std::optional<ReportEngine> engine;
    std::vector<std::string> log;  // oldest first
    std::string settingsSummary;
};

// The DMI product name of this machine, "PC" when it cannot be read. `path` is a parameter for
// tests.
std::string hardwareModelName(const std::string& path = "/sys/class/dmi/id/product_name");
// The first three numbers of a kernel release ("6.1.0-18-amd64" → "6.1.0"); missing ones are 0.
std::string osVersionFromRelease(std::string_view release);
// Bytes as whole GiB, halves away from zero.
std::int64_t memoryGigabytes(std::uint64_t bytes);

std::string supportMessageText(const ReportFacts& facts);
std::string technicalReportText(const ReportFacts& facts);

}  // namespace zr::feedback
