// The report archive: entry names, the ZIP bytes where they are fixed, and archives that the
// standard unzip tools test, list and extract.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "FeedbackFixtures.h"
#include "feedback/FeedbackArchive.h"
#include "support/FileText.h"
#include "support/TempHome.h"

namespace zr::feedback {
namespace {

using test::attachment;

// Puts a little-endian number together from its highest byte down: 50 4B 03 04 gives 0x04034B50.
// The caller must make sure that four bytes exist at the offset. The cast to unsigned char
// matters, since a negative char would fill the upper bits with ones.
std::uint32_t read32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}
std::uint16_t read16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// The command's standard output and its exit status, in a UTF-8 locale (so unzip shows names
// as they are stored).
std::pair<std::string, int> run(const std::string& command) {
    // The status is what pclose returns, so 0 means the command ran and succeeded; -1 with no
    // output also covers a pipe that could not be opened.
    std::string output;
    FILE* pipe = ::popen(("LC_ALL=C.UTF-8 " + command).c_str(), "r");
    if (!pipe) return {"", -1};
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    return {output, ::pclose(pipe)};
}

// Single quotes keep spaces and shell characters literal; the path itself must not contain a
// single quote.
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

TEST(FeedbackArchiveTest, EntryNamesAreSanitisedShortenedAndMadeUnique) {
    std::set<std::string> used;
    // The rows share one set of used names, so their order matters: \"..\" becomes \"file-2\" only
    // because the blank name before it already took \"file\". The names of the two fixed entries
    // get a prefix even though neither is in the set yet.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"photo.jpg", "photo.jpg"},
        {"photo.jpg", "photo-2.jpg"},
        {"photo.jpg", "photo-3.jpg"},
        {"notes", "notes"},
        {"notes", "notes-2"},
        {"report.txt", "file-report.txt"},
        {"feedback.json", "file-feedback.json"},
        {"a/b.txt", "a-b.txt"},
        {"c\\d.txt", "c-d.txt"},
        {"  ", "file"},
        {"..", "file-2"},
        {" end\n", "end-"},
        {std::string(150, 'x') + "ж", std::string(150, 'x') + "ж"},
    };
    for (const auto& [name, expected] : names) EXPECT_EQ(archiveEntryName(name, used), expected) << name;

    std::string cyrillic;
    for (int i = 0; i < 150; ++i) cyrillic += "ж";  // 300 bytes
    std::set<std::string> fresh;
    // Ninety two-byte letters make 180 bytes, the longest name kept here.
    std::string ninety;
    for (int i = 0; i < 90; ++i) ninety += "ж";
    EXPECT_EQ(archiveEntryName(cyrillic, fresh), ninety);
    // The name has 181 bytes, and a cut at 180 would split the last letter in half, so the whole
    // letter goes and 179 bytes remain.
    EXPECT_EQ(archiveEntryName(std::string(179, 'x') + "ж", fresh), std::string(179, 'x'));
}

TEST(FeedbackArchiveTest, CrcIsTheStandardOne) {
    EXPECT_EQ(crc32(""), 0u);
    // The customary check value for CRC-32, which a wrong polynomial, bit order or final inversion
    // would miss.
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

TEST(FeedbackArchiveTest, ArchiveWithoutAttachmentsOrReportHoldsTwoFixedEntries) {
    FeedbackSubmission submission = test::submissionWith({}, "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    // Without a report the second entry is still written, but empty, so its header and name are
    // followed directly by the central directory.
    submission.payload.report.reset();
    const std::string archive = makeFeedbackArchive(submission);
    const std::string json = payloadJson(submission.payload);

    // A local header takes 30 bytes, then come the 13 bytes of the name, so the content starts at
    // 43. The checks before that cover the signature, version 2.0, the flag for UTF-8 names, and
    // method 0, which stores data uncompressed.
    EXPECT_EQ(read32(archive, 0), 0x04034B50u);
    EXPECT_EQ(read16(archive, 4), 20);
    EXPECT_EQ(read16(archive, 6), 0x0800);
    EXPECT_EQ(read16(archive, 8), 0);
    // Zero here keeps the archive's bytes independent of when it was made.
    EXPECT_EQ(read32(archive, 10), 0u);  // time and date
    EXPECT_EQ(read32(archive, 14), crc32(json));
    EXPECT_EQ(read32(archive, 18), json.size());
    EXPECT_EQ(read16(archive, 26), 13);
    EXPECT_EQ(archive.substr(30, 13), "feedback.json");
    EXPECT_EQ(archive.substr(43, json.size()), json);

    // With 100 bytes of JSON the second header would start at 143 and the central directory at
    // 183. Its two records take 59 and 56 bytes, so the end record would start at 298.
    const std::size_t second = 30 + 13 + json.size();
    EXPECT_EQ(read32(archive, second), 0x04034B50u);
    EXPECT_EQ(read32(archive, second + 14), 0u);  // CRC of nothing
    EXPECT_EQ(read32(archive, second + 22), 0u);
    EXPECT_EQ(archive.substr(second + 30, 10), "report.txt");

    const std::size_t centralStart = second + 30 + 10;
    // The end record is 22 bytes long when the archive has no comment, so it can be found from the
    // back.
    const std::size_t end = archive.size() - 22;
    EXPECT_EQ(read32(archive, end), 0x06054B50u);
    EXPECT_EQ(read16(archive, end + 8), 2);
    EXPECT_EQ(read16(archive, end + 10), 2);
    EXPECT_EQ(read32(archive, end + 12), end - centralStart);
    EXPECT_EQ(read32(archive, end + 16), centralStart);
    EXPECT_EQ(read32(archive, centralStart), 0x02014B50u);
    EXPECT_EQ(read32(archive, centralStart + 42), 0u);
    // Steps over the first central record, 46 bytes plus its 13-byte name, to the field at 42 in
    // the second one, which must point at the second local header.
    EXPECT_EQ(read32(archive, centralStart + 46 + 13 + 42), second);
}

TEST(FeedbackArchiveTest, StandardToolsTestListAndExtractEveryEntry) {
    std::vector<FeedbackAttachment> attachments;
    // Eight attachments are offered, but the listing below ends with shot5.png: the first six are
    // archived, which with the two fixed entries makes 8 files. The first two share a name to
    // force a numbered one.
    for (int i = 0; i < 8; ++i) {
        std::string data(1000 + 37 * i, '\0');
        // Seven and 256 have no common factor, so the data runs through all byte values, including
        // zeros and line ends, and the start differs for each attachment.
        for (std::size_t b = 0; b < data.size(); ++b) data[b] = static_cast<char>((b * 7 + i) % 256);
        attachments.push_back(attachment(i < 2 ? "Фото портрета.jpg" : "shot" + std::to_string(i) + ".png", data));
    }
    FeedbackSubmission submission = test::submissionWith(attachments, "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    zr::test::TempDir folder;
    const auto path = folder.path() / "Zorvika-Feedback.zip";
    zr::test::writeFileText(path, makeFeedbackArchive(submission));

    const auto [testOutput, testStatus] = run("unzip -t " + quoted(path) + " 2>&1");
    EXPECT_EQ(testStatus, 0) << testOutput;
    EXPECT_THAT(testOutput, testing::HasSubstr("No errors detected"));

    // Debian's unzip shows UTF-8 names of archives made on "MS-DOS" through its code-page table
    // whatever their flag says, so the non-ASCII names are checked in the directory's own bytes.
    const auto [listing, listStatus] = run("zipinfo -1 " + quoted(path) + " 2>&1");
    EXPECT_EQ(listStatus, 0) << listing;
    EXPECT_THAT(listing, testing::StartsWith("feedback.json\nreport.txt\n"));
    EXPECT_THAT(listing, testing::EndsWith("\nshot2.png\nshot3.png\nshot4.png\nshot5.png\n"));
    const std::string archive = zr::test::readFileText(path);
    // The start of a central record: signature, both versions as 20, and the UTF-8 flag. The
    // explicit length is needed because the literal contains zero bytes.
    EXPECT_NE(archive.find(std::string("\x50\x4B\x01\x02\x14\x00\x14\x00\x00\x08", 10)), std::string::npos);
    EXPECT_NE(archive.find("Фото портрета-2.jpg"), std::string::npos);
    const auto [details, detailStatus] = run("zipinfo " + quoted(path) + " 2>&1");
    EXPECT_THAT(details, testing::HasSubstr("8 files"));
    EXPECT_THAT(details, testing::HasSubstr("stor"));

    EXPECT_EQ(run("unzip -p " + quoted(path) + " feedback.json").first, payloadJson(submission.payload));
    EXPECT_EQ(run("unzip -p " + quoted(path) + " report.txt").first, "report");
    // Printing with -p gives the bare content, so the comparison is exact. This is the last
    // attachment that gets in.
    EXPECT_EQ(run("unzip -p " + quoted(path) + " shot5.png").first, attachments[5].data);
}

TEST(FeedbackArchiveTest, NamesThatDoNotFitTheFormatFail) {
    // ZIP keeps a name's length in 16 bits, at most 65,535. Written anyway, 70,000 would wrap
    // round to 4,464 and break the archive, so the writer has to throw.
    const std::string longName(70000, 'n');
    EXPECT_THROW(writeZipArchive({{longName, "x"}}), FeedbackArchiveError);
    EXPECT_EQ(FeedbackArchiveError().userMessage(), "Не удалось сохранить файл");
}

}  // namespace
}  // namespace zr::feedback
