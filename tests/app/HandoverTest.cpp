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
    const std::vector<std::string> words = {"/a \"quoted\" path", "zorvika-retouch://session/1", "ünïcode",
                                            "line\nbreak"};
    auto line = encodeHandover(words);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->back(), '\n');
    EXPECT_EQ(line->find('\n'), line->size() - 1) << "one line, whatever the arguments hold";
    EXPECT_EQ(decodeHandover(line->substr(0, line->size() - 1)), words);
    EXPECT_EQ(decodeHandover("[]"), std::vector<std::string>{});

    EXPECT_FALSE(encodeHandover({std::string(maxHandoverBytes, 'x')}));
    EXPECT_FALSE(encodeHandover({std::string("\xff\xfe")})) << "not UTF-8";
    for (const char* refused : {"", "garbage", "{\"a\":1}", "[1]", "[\"a\", null]", "\"text\"", "[\"a\"] trailing"})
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
