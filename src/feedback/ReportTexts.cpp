/*
 * Builds the support message and the technical report from one ReportFacts snapshot. Each text
 * collects its lines in a vector, and joinedLines puts them together with single line breaks and
 * none at the end. The technical report starts with the complete support message, so a change to
 * that message shows in both texts. Model name and system version are taken from the facts as they
 * stand; only the memory size is converted here, through memoryGigabytes.
 */
#include "feedback/ReportTexts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

#include <QtGlobal>

#include "desktop/LocalizedText.h"
#include "feedback/FeedbackText.h"

namespace zr::feedback {
namespace {

const char* const middleDot = " \u00B7 ";

std::string reportText(const char* key, const std::vector<desktop::TextArgument>& arguments = {}) {
    return desktop::localizedText(key, arguments).toStdString();
}

// Works byte by byte. The lambda takes unsigned char because std::toupper is undefined for
// negative values, which a plain char may hold for non-ASCII bytes.
std::string upperCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    return text;
}

}  // namespace

// Only the first line of the file counts, and white space at its end is cut off. A file that
// cannot be opened, is empty or has a blank first line gives "PC", so the result is never empty.
std::string hardwareModelName(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string name;
    if (!in || !std::getline(in, name)) return "PC";
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
    if (name.empty()) return "PC";
    return name;
}

// Each round reads one run of digits and goes on only when a dot follows directly. "6.10-rc1"
// gives 6, then 10, and stops at the "-", so the result is "6.10.0"; text without a leading digit
// gives "0.0.0".
std::string osVersionFromRelease(std::string_view release) {
    std::string numbers[3] = {"0", "0", "0"};
    std::size_t at = 0;
    for (auto& number : numbers) {
        std::size_t end = at;
        while (end < release.size() && std::isdigit(static_cast<unsigned char>(release[end]))) ++end;
        if (end == at) break;
        number = std::string(release.substr(at, end - at));
        if (end >= release.size() || release[end] != '.') break;
        at = end + 1;
    }
    return numbers[0] + "." + numbers[1] + "." + numbers[2];
}

// For example, 1610612736 bytes are exactly 1.5 GiB and give 2.
std::int64_t memoryGigabytes(std::uint64_t bytes) {
    return static_cast<std::int64_t>(std::llround(static_cast<double>(bytes) / 1073741824.0));
}

std::string supportMessageText(const ReportFacts& facts) {
    std::vector<std::string> lines;
    lines.push_back(
        reportText(QT_TRANSLATE_NOOP("zr::desktop", "Здравствуйте! У меня проблема в Zorvika Davurod AI.")));
    lines.push_back(reportText(QT_TRANSLATE_NOOP("zr::desktop", "Что случилось:")));
    // Two blank lines under the question leave room for the user's answer.
    lines.emplace_back();
    lines.emplace_back();
    lines.push_back("Zorvika Davurod AI " + facts.appVersion + " (" + facts.appBuild + ")");
    lines.push_back("Linux " + facts.osVersion + middleDot + facts.modelName + middleDot +
                    std::to_string(memoryGigabytes(facts.memoryBytes)) + " GB" + middleDot +
                    (facts.engine ? facts.engine->deviceName : std::string("CPU \u2014")));
    if (facts.photo) {
        const auto& photo = *facts.photo;
        // The arguments follow the order of the placeholders in the key, and the casts match its
        // %lld, so a change to the key needs the same change here.
        lines.push_back(
            reportText(QT_TRANSLATE_NOOP("zr::desktop", "Фото: %lld×%lld · %@ · лиц: %lld · всего фото: %lld"),
                       {static_cast<long long>(photo.width), static_cast<long long>(photo.height),
                        QString::fromStdString(upperCased(splitFileName(photo.fileName).extension)),
                        static_cast<long long>(photo.faces), static_cast<long long>(facts.photoCount)}));
    }
    if (facts.engine) {
        lines.push_back(facts.engine->resourceSummary);
        lines.insert(lines.end(), facts.engine->diagnosticLines.begin(), facts.engine->diagnosticLines.end());
    }
    // At most the last four log lines go in. The minimum keeps the start of the range inside the
    // vector: a log of two lines gives both, an empty log none.
    const std::size_t tail = std::min<std::size_t>(facts.log.size(), 4);
    lines.insert(lines.end(), facts.log.end() - static_cast<std::ptrdiff_t>(tail), facts.log.end());
    return joinedLines(lines);
}

std::string technicalReportText(const ReportFacts& facts) {
    std::vector<std::string> lines;
    lines.push_back(supportMessageText(facts));
    lines.push_back("settings: " + facts.settingsSummary);
    // Unlike the photo line of the support message, this one needs an open session; a missing
    // analysis summary shows as "-".
    if (facts.photo && facts.photo->sessionOpen) {
        lines.push_back("photo: " + std::to_string(facts.photo->width) + "x" + std::to_string(facts.photo->height) +
                        " " + facts.photo->analysisSummary.value_or("-"));
    }
    if (facts.engine && facts.engine->selfTestFailures) {
        // The first four are already in the support message.
        const auto& failures = *facts.engine->selfTestFailures;
        // The range holds at most twelve failures and may be empty: 20 failures give indices 4 to
        // 15, while 3 failures give from = to = 3 and add nothing.
        const std::size_t from = std::min<std::size_t>(failures.size(), 4);
        const std::size_t to = std::min(failures.size(), from + 12);
        lines.insert(lines.end(), failures.begin() + static_cast<std::ptrdiff_t>(from),
                     failures.begin() + static_cast<std::ptrdiff_t>(to));
    }
    lines.insert(lines.end(), facts.log.begin(), facts.log.end());
    return joinedLines(lines);
}

}  // namespace zr::feedback
