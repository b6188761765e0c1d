// The payload builder's cleaning and limits, the payload JSON byte for byte, its decoding, and
// when a re-sent form keeps its open upload.
#include <gtest/gtest.h>

#include "FeedbackFixtures.h"
#include "feedback/FeedbackTag.h"
#include "feedback/FeedbackText.h"
#include "platform/Json.h"

namespace zr::feedback {
namespace {

using test::attachment;
using test::sampleDevice;

// The device facts are fixed, so two payloads differ only in what the user gave. In the calls
// below, {} as the rating or the report means absent, while an empty message or contact is still
// passed to the builder as text to clean.
FeedbackPayload build(std::optional<int> rating, std::vector<std::string> tags, std::string message,
                      std::string contact, std::optional<std::string> report,
                      std::vector<FeedbackAttachment> attachments = {}) {
    return makeFeedbackPayload(sampleDevice(), rating, tags, message, contact, report, attachments);
}

// The count is of pieces, not bytes: repeated("м", 3000) is 6,000 bytes in UTF-8 but 3,000 UTF-16
// units.
std::string repeated(std::string_view piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

TEST(FeedbackPayloadTest, JsonIsOneFlatSortedObjectWithRawSlashesAndNonAscii) {
    // The message loses its outer spaces and line break but keeps the space between its words. The
    // blank contact counts as not given.
    const FeedbackPayload payload =
        build(5, {"slow", "crash"}, "  a/b ёж 😀\n", " \n", std::nullopt, {attachment("p.jpg", "abc")});
    // Absent values are written as null, so the set of keys stays the same. Device facts sit at
    // the same level as the user's answers, and size is the byte count of "abc".
    EXPECT_EQ(payloadJson(payload),
              R"({"appBuild":"34","appVersion":"1.2","contact":null,"deviceID":"device-1",)"
              R"("files":[{"name":"p.jpg","size":3,"type":"image/jpeg"}],"gpu":"Apple M2","installID":"install-1",)"
              R"("locale":"ru_RU","memoryGB":16,"message":"a/b ёж 😀","model":"Mac14,2","osVersion":"13.4.1",)"
              R"("rating":5,"report":null,"tags":["slow","crash"]})");
}

// Each row builds its payload while the table is being filled. The loop below only runs the
// checks, with the row's name in the trace.
TEST(FeedbackPayloadTest, BuilderCleansAndLimitsEachField) {
    std::vector<std::string> fifteen;
    for (int i = 0; i < 15; ++i) fifteen.push_back("tag" + std::to_string(i));
    // Of fifteen different tags the first twelve stay, tag0 to tag11, in the order given.
    const std::vector<std::string> firstTwelve(fifteen.begin(), fifteen.begin() + 12);

    struct Case {
        const char* what;
        FeedbackPayload payload;
        std::function<void(const FeedbackPayload&)> check;
    };
    // Ratings outside the range are dropped, not moved to the nearest valid one. The report limit
    // counts UTF-16 units and cuts at whole characters: 32767 letters plus a two-unit emoji make
    // 32769, over 32768, so the emoji goes and 32767 letters stay. The family emoji is three
    // two-unit emoji and two joiners, 8 units, so 32762 + 8 = 32770 is over as well and the whole
    // group goes, though part of it would fit.
    const std::vector<Case> cases = {
        {"rating 0", build(0, {}, "", "", {}), [](auto& p) { EXPECT_EQ(p.rating, std::nullopt); }},
        {"rating 6", build(6, {}, "", "", {}), [](auto& p) { EXPECT_EQ(p.rating, std::nullopt); }},
        {"rating -1", build(-1, {}, "", "", {}), [](auto& p) { EXPECT_EQ(p.rating, std::nullopt); }},
        {"rating 1", build(1, {}, "", "", {}), [](auto& p) { EXPECT_EQ(p.rating, 1); }},
        {"tags without repeats or empties", build({}, {"slow", "", "slow", "crash"}, "", "", {}),
         [](auto& p) {
             // The first "slow" keeps its place, and the empty tag and the repeat disappear
             // without leaving a gap.
             EXPECT_EQ(p.tags, (std::vector<std::string>{"slow", "crash"}));
         }},
        {"fifteen tags", build({}, fifteen, "", "", {}), [&](auto& p) { EXPECT_EQ(p.tags, firstTwelve); }},
        {"blank contact", build({}, {}, "", "  \n", {}), [](auto& p) { EXPECT_EQ(p.contact, std::nullopt); }},
        {"contact trimmed", build({}, {}, "", " @me\t", {}), [](auto& p) { EXPECT_EQ(p.contact, "@me"); }},
        {"blank message", build({}, {}, "  ", "", {}), [](auto& p) { EXPECT_EQ(p.message, ""); }},
        {"long message", build({}, {}, std::string(9000, 'm'), "", {}),
         [](auto& p) { EXPECT_EQ(p.message, std::string(8000, 'm')); }},
        {"blank report", build({}, {}, "", "", std::string(" \n ")),
         [](auto& p) { EXPECT_EQ(p.report, std::nullopt); }},
        {"40000-letter report", build({}, {}, "", "", std::string(40000, 'r')),
         [](auto& p) { EXPECT_EQ(p.report, std::string(32768, 'r')); }},
        {"emoji straddling the report limit", build({}, {}, "", "", std::string(32767, 'r') + "😀"),
         [](auto& p) { EXPECT_EQ(p.report, std::string(32767, 'r')); }},
        {"a family emoji is one character", build({}, {}, "", "", std::string(32762, 'r') + "👨‍👩‍👧"),
         [](auto& p) { EXPECT_EQ(p.report, std::string(32762, 'r')); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.check(c.payload);
    }
}

TEST(FeedbackPayloadTest, FilesDescribeTheFirstSixAttachmentsWithShortenedNames) {
    // With ".jpg" added the name is 130 units long, ten over the limit for names.
    const std::string stem130 = std::string(126, 'n');
    std::vector<FeedbackAttachment> attachments = {
        attachment("", "x"),
        attachment(stem130 + ".jpg", "xy"),
        attachment(std::string(112, 'n') + "." + std::string(17, 'e'), ""),
        attachment("short.png", "", std::string(130, 't')),
        attachment(std::string(118, 'n') + ".😀", ""),
        attachment("five", ""),
        attachment("seventh", ""),
    };
    const FeedbackPayload payload = build({}, {}, "", "", {}, attachments);
    // Seven attachments go in and six are described; the one named "seventh" is left out.
    ASSERT_EQ(payload.files.size(), 6u);
    // An empty name is replaced by "file", so the description has a name even when the attachment
    // has none.
    EXPECT_EQ(payload.files[0], (FeedbackFileInfo{"file", "image/jpeg", 1}));
    // The extension survives the cut and the stem pays for it: 120 - 4 leaves 116 letters.
    EXPECT_EQ(payload.files[1].name, std::string(116, 'n') + ".jpg");
    EXPECT_EQ(payload.files[1].size, 2);
    // Here the extension is 17 letters long and is not kept whole. The name is cut plainly at 120:
    // 112 letters, the dot and the first 7 of the extension.
    EXPECT_EQ(payload.files[2].name, (std::string(112, 'n') + "." + std::string(17, 'e')).substr(0, 120));
    // The type has the same limit of 120 as the name, but it is cut straight at the end.
    EXPECT_EQ(payload.files[3].type, std::string(120, 't'));
    // 121 units with its emoji extension: the stem gives way to keep "😀" whole.
    EXPECT_EQ(payload.files[4].name, std::string(117, 'n') + ".😀");
    // 117 letters, the dot and the emoji's two units make exactly 120, although the string holds
    // 122 bytes.
    EXPECT_EQ(utf16Length(payload.files[4].name), 120u);
}

// Two limits work one after the other: each field has its own in UTF-16 units, and the finished
// JSON has one in bytes. Text outside ASCII can pass the first and still break the second.
TEST(FeedbackPayloadTest, FittingCutsTheReportBeforeTheMessage) {
    // A report that makes the JSON about 70,000 bytes.
    const std::string message = repeated("м", 3000);
    const FeedbackPayload seventy = build({}, {}, message, "", repeated("€", 23000));
    EXPECT_LE(payloadJson(seventy).size(), maxPayloadJsonBytes);
    ASSERT_TRUE(seventy.report.has_value());
    // 23,000 units is under the report's own limit of 32768, so only the byte limit of the whole
    // JSON can have shortened it. At three bytes each, the "€" signs alone take 69,000 bytes.
    EXPECT_LT(utf16Length(*seventy.report), 23000u);
    EXPECT_EQ(seventy.message, message);

    // Cyrillic report of 32768 letters (65536 bytes) and a long message: the report goes first.
    const FeedbackPayload both = build({}, {}, repeated("я", 8000), "", repeated("я", 32768));
    EXPECT_LE(payloadJson(both).size(), maxPayloadJsonBytes);
    // 8,000 letters is exactly the message's own limit, so the builder has no other reason to
    // touch it. An intact message shows that the report took the whole cut.
    EXPECT_EQ(both.message, repeated("я", 8000));
}

// The fields are set directly and fitToLimit is called by hand, because the builder would first
// cut the message to 8,000 units and the message step would not be reached.
TEST(FeedbackPayloadTest, FittingCutsTheMessageAtWholeCharactersOnceTheReportIsGone) {
    FeedbackPayload payload = build({}, {}, "", "", {});
    payload.message = repeated("😀", 20000);  // 80,000 bytes: more than the builder would leave
    payload.report = std::string(100, 'r');
    fitToLimit(payload);
    // The message alone is too big, so removing all of the report is not enough. It ends up
    // absent, not as an empty string.
    EXPECT_EQ(payload.report, std::nullopt);
    EXPECT_LE(payloadJson(payload).size(), maxPayloadJsonBytes);
    // Each emoji here is four bytes in UTF-8, so a remainder would mean that the cut fell inside
    // one.
    EXPECT_EQ(payload.message.size() % 4, 0u);
    EXPECT_EQ(clipUTF16(payload.message, utf16Length(payload.message)), payload.message);
}

TEST(FeedbackPayloadTest, DecodingReadsWhatWasWrittenAndRefusesMissingOrMistypedMembers) {
    const FeedbackPayload payload = build(3, {"great"}, "msg", "@me", std::string("rep"), {attachment("a", "b")});
    // The written text is parsed again before decoding, so the comparison covers the writer and
    // the reader together.
    const auto written = nlohmann::json(platform::parseJson(payloadJson(payload)));
    EXPECT_EQ(payloadFromJson(written), payload);

    // Rating, contact and report may be absent, and a missing member reads the same as a null one.
    nlohmann::json optionalAbsent = written;
    optionalAbsent.erase("rating");
    optionalAbsent.erase("contact");
    optionalAbsent["report"] = nullptr;
    const FeedbackPayload decoded = payloadFromJson(optionalAbsent);
    EXPECT_EQ(decoded.rating, std::nullopt);
    EXPECT_EQ(decoded.contact, std::nullopt);
    EXPECT_EQ(decoded.report, std::nullopt);

    // Each row spoils one member and leaves the rest valid, so the error can only come from that
    // member. A null message is refused although a null report is accepted, 1.5 is refused because
    // memory is a whole number, and the file description lacks its type.
    const std::vector<std::pair<const char*, nlohmann::json>> broken = {
        {"message", nullptr},
        {"memoryGB", "16"},
        {"tags", nlohmann::json::array({1})},
        {"files", nlohmann::json::array({nlohmann::json{{"name", "a"}, {"size", 1}}})},
        {"rating", "5"},
        {"memoryGB", 1.5},
    };
    for (const auto& [key, value] : broken) {
        SCOPED_TRACE(key);
        // A fresh copy for each row keeps one broken member from hiding the next.
        nlohmann::json changed = written;
        changed[key] = value;
        EXPECT_THROW(payloadFromJson(changed), FeedbackDecodeError);
    }
    nlohmann::json missing = written;
    missing.erase("deviceID");
    EXPECT_THROW(payloadFromJson(missing), FeedbackDecodeError);
}

TEST(FeedbackPayloadTest, ResentFormKeepsItsOpenUploadOnlyWhenTheUserGaveTheSame) {
    const std::vector<FeedbackAttachment> attachments = {attachment("a.jpg", "AAA"), attachment("b.jpg", "BBB")};
    // The submission's payload is the starting point of every case, and each case changes one part
    // of what is sent again.
    FeedbackSubmission pending = test::submissionWith(attachments, "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    pending.attempts = 2;
    // The upload records sent files by index: here file 0 has already arrived. That is why order
    // matters below, since after a swap index 0 would stand for other bytes.
    pending.upload = FeedbackUpload{"entry", "token", {0}};
    // Returns a copy, so the edits below leave the pending submission as it was.
    const auto same = [&] { return pending.payload; };

    struct Case {
        const char* what;
        FeedbackPayload payload;
        std::vector<FeedbackAttachment> attachments;
        bool keepsUpload;
    };
    // Report text and device facts can change between two tries without the user doing anything,
    // so they do not close the upload.
    FeedbackPayload otherReport = same();
    otherReport.report = "another report";
    otherReport.device.gpu = "another gpu";
    // Whether a report is included is the user's choice, so dropping it counts as a change even
    // though new report text does not.
    FeedbackPayload noReport = same();
    noReport.report.reset();
    FeedbackPayload otherMessage = same();
    otherMessage.message = "changed";
    FeedbackPayload otherTags = same();
    otherTags.tags = {"crash"};
    FeedbackPayload otherRating = same();
    otherRating.rating = 5;
    FeedbackPayload otherContact = same();
    otherContact.contact.reset();
    std::vector<FeedbackAttachment> renamed = attachments;
    renamed[0].id = "11111111-1111-1111-1111-111111111111";
    std::vector<FeedbackAttachment> swapped = {attachments[1], attachments[0]};
    std::vector<FeedbackAttachment> otherBytes = attachments;
    // The new data has the same length as the old, so the file descriptions in the payload still
    // match. Only comparing the bytes themselves finds the difference.
    otherBytes[1].data = "BBC";
    const std::vector<Case> cases = {
        {"report text and device facts", otherReport, attachments, true},
        {"attachment identity", same(), renamed, true},
        {"report dropped", noReport, attachments, false},
        {"message", otherMessage, attachments, false},
        {"tags", otherTags, attachments, false},
        {"rating", otherRating, attachments, false},
        {"contact", otherContact, attachments, false},
        {"attachment order",
         makeFeedbackPayload(sampleDevice(), 4, {"slow"}, "hello", "@someone", std::string("report"), swapped), swapped,
         false},
        {"attachment bytes", same(), otherBytes, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The id, the creation time and the count of attempts carry over in every case. Only the
        // upload and the content depend on the comparison.
        const FeedbackSubmission result = revised(pending, c.payload, c.attachments);
        EXPECT_EQ(result.id, pending.id);
        EXPECT_EQ(result.created, pending.created);
        EXPECT_EQ(result.attempts, 2);
        if (c.keepsUpload) {
            // The whole pending submission comes back, so with a changed report the earlier report
            // text is the one that stays.
            EXPECT_EQ(result, pending);
        } else {
            // Without the old upload record the next send has to open a new entry, and it carries
            // the new payload.
            EXPECT_EQ(result.upload, std::nullopt);
            EXPECT_EQ(result.payload, c.payload);
        }
    }
}

TEST(FeedbackPayloadTest, TagsReadOnlyTheirExactRawValues) {
    EXPECT_EQ(feedbackTagFromRawValue("skinColor"), FeedbackTag::skinColor);
    // Matching is case-sensitive, and unknown text gives no tag instead of an error.
    EXPECT_EQ(feedbackTagFromRawValue("skincolor"), std::nullopt);
    EXPECT_EQ(feedbackTagFromRawValue(""), std::nullopt);
    // Every tag must survive the trip to its raw value and back, so a tag added to one side only
    // fails here.
    for (FeedbackTag tag : allFeedbackTags) EXPECT_EQ(feedbackTagFromRawValue(rawValue(tag)), tag);
    EXPECT_STREQ(title(FeedbackTag::plastic), "Мыло / пластик");
}

}  // namespace
}  // namespace zr::feedback
