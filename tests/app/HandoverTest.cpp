// What a later start sends: absolute paths, one bounded line, and what the instance accepts.
#include <gtest/gtest.h>

#include "app/ArgumentHandover.h"
#include "support/FileText.h"
#include "support/TempHome.h"

namespace zr::app {
namespace {

TEST(Handover, RelativePathsBecomeAbsoluteOptionsAndURLsStay) {
    zr::test::TempDir folder;
    zr::test::writeFileText(folder.path() / "a:b.jpg", "x");
    const std::string here = folder.path().string();
    const std::vector<std::string> sent = {
        "photo.jpg",           "../up/./photo.jpg", "/abs/photo.jpg", "--flag", "zorvika-retouch://session/ABC",
        "zorvika-retouch:x y", "a:b.jpg",           "1:2.jpg",        ""};
    const std::vector<std::string> expected = {here + "/photo.jpg",
                                               folder.path().parent_path().string() + "/up/photo.jpg",
                                               "/abs/photo.jpg",
                                               "--flag",
                                               "zorvika-retouch://session/ABC",
                                               "zorvika-retouch:x y",
                                               here + "/a:b.jpg",
                                               here + "/1:2.jpg",
                                               ""};
    EXPECT_EQ(absoluteArguments(sent, folder.path()), expected);
}

TEST(Handover, LinesRoundTripWithinTheLimitAndNothingElseIsAccepted) {
    const auto roundTrip = [](const std::vector<std::string>& words) {
        const auto lines = encodeHandover(words);
        std::vector<std::string> back;
        if (!lines) return back;
        for (std::size_t i = 0; i < lines->size(); ++i) {
            const std::string& line = (*lines)[i];
            EXPECT_LE(line.size(), maxHandoverBytes);
            EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line, whatever the arguments hold";
            const auto message = decodeHandover(line.substr(0, line.size() - 1));
            EXPECT_TRUE(message);
            if (!message) return back;
            EXPECT_EQ(message->more, i + 1 < lines->size());
            back.insert(back.end(), message->words.begin(), message->words.end());
        }
        return back;
    };
    const std::vector<std::string> words = {"/a \"quoted\" path", "zorvika-retouch://session/1", "ünïcode",
                                            "line\nbreak"};
    const auto line = encodeHandover(words);
    ASSERT_TRUE(line);
    ASSERT_EQ(line->size(), 1u);
    EXPECT_EQ(line->front().front(), '[') << "the one-line shape every version reads";
    EXPECT_EQ(roundTrip(words), words);
    EXPECT_EQ(decodeHandover("[]")->words, std::vector<std::string>{});

    struct Case {
        const char* name;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"not UTF-8", {"/caf\xe9.png", std::string("\xff\xfe"), std::string("nul\0inside", 11)}},
        {"more than one line", std::vector<std::string>(3000, "/photos/" + std::string(100, 'x') + ".jpg")},
        {"one word of nearly a line", {std::string(maxHandoverBytes - 64, 'x'), "/b.jpg"}},
    };
    for (const Case& c : cases) EXPECT_EQ(roundTrip(c.words), c.words) << c.name;

    EXPECT_FALSE(encodeHandover({std::string(maxHandoverBytes, 'x')})) << "one word longer than a line";
    EXPECT_FALSE(encodeHandover(std::vector<std::string>(maxHandoverTotalBytes / 4000 + 1, std::string(4000, 'x'))))
        << "more than a start may hand over";
    for (const char* refused : {"", "garbage", "{\"a\":1}", "[1]", "[\"a\", null]", "\"text\"", "[\"a\"] trailing",
                                "{\"words\":[1]}", "{\"words\":[\"a\"],\"more\":1}", "[{\"bytes\":\"YQ==\"}]",
                                "{\"words\":[{\"bytes\":\"YQ==\",\"x\":1}]}"})
        EXPECT_FALSE(decodeHandover(refused)) << refused;
}

TEST(Handover, NothingListeningIsNoInstance) {
    zr::test::TempDir folder;
    EXPECT_EQ(handOverArguments(folder.path() / "none.socket", {"x"}, std::chrono::milliseconds(100)),
              HandoverResult::noInstance);
    EXPECT_EQ(handOverArguments(folder.path() / std::string(200, 's'), {"x"}, std::chrono::milliseconds(100)),
              HandoverResult::noInstance);
}

}  // namespace
}  // namespace zr::app
