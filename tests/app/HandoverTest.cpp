// What a later start sends: absolute paths, one bounded line, and what the instance accepts.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/ArgumentHandover.h"
#include "support/FileText.h"
#include "support/TempHome.h"

namespace zr::app {
namespace {

// The two lists pair up by index, so the result has to keep both the order and the number of
// arguments; even the empty one stays in its place.
TEST(Handover, RelativePathsBecomeAbsoluteOptionsAndURLsStay) {
    zr::test::TempDir folder;
    // "a:b.jpg" has the form of a URL with the scheme "a", so the file is really made for the path
    // reading to have something to find. "1:2.jpg" is not made: a scheme cannot begin with a
    // digit.
    zr::test::writeFileText(folder.path() / "a:b.jpg", "x");
    const std::string here = folder.path().string();
    const std::vector<std::string> sent = {
        "photo.jpg",           "../up/./photo.jpg", "/abs/photo.jpg", "--flag", "zorvika-retouch://session/ABC",
        "zorvika-retouch:x y", "a:b.jpg",           "1:2.jpg",        ""};
    // The dots are resolved by the text alone: from /tmp/x, "../up/./photo.jpg" becomes
    // /tmp/up/photo.jpg although no folder "up" was made. The URL with a space and no slashes
    // stays as it is, so its scheme is enough to mark it.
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
    // Encodes the words, checks each line on its own, then joins what the lines decode to.
    // Comparing the result with the input shows that nothing is lost, reordered or split between
    // lines.
    const auto roundTrip = [](const std::vector<std::string>& words) {
        const auto handover = encodeHandover(words);
        const auto* lines = &handover.lines;
        std::vector<std::string> back;
        for (std::size_t i = 0; i < lines->size(); ++i) {
            const std::string& line = (*lines)[i];
            EXPECT_LE(line.size(), maxHandoverBytes);
            // find() gives the first line end, so its being the last byte proves there is no
            // other. The receiver splits on that byte, so a raw line break inside a word would cut
            // the message in two.
            EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line, whatever the arguments hold";
            const auto message = decodeHandover(line.substr(0, line.size() - 1));
            EXPECT_TRUE(message);
            if (!message) return back;
            // Each line but the last announces another one; this is how the receiver knows when a
            // start is complete.
            EXPECT_EQ(message->more, i + 1 < lines->size());
            back.insert(back.end(), message->words.begin(), message->words.end());
        }
        return back;
    };
    const std::vector<std::string> words = {"/a \"quoted\" path", "zorvika-retouch://session/1", "ünïcode",
                                            "line\nbreak"};
    const auto line = encodeHandover(words).lines;
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(line.front().front(), '[') << "the one-line shape every version reads";
    EXPECT_EQ(roundTrip(words), words);
    // An empty list is a valid message without words, which is not the same as a refusal.
    EXPECT_EQ(decodeHandover("[]")->words, std::vector<std::string>{});

    struct Case {
        const char* name;
        std::vector<std::string> words;
    };
    // The length 11 takes in the NUL in the middle and the literal's closing one; without it the
    // string would end at "nul". In the second case each word is 8 + 100 + 4 = 112 bytes, so 3000
    // of them make 336,000 before any quoting. The third leaves 64 bytes of a line for the syntax
    // around the word.
    const Case cases[] = {
        {"not UTF-8", {"/caf\xe9.png", std::string("\xff\xfe"), std::string("nul\0inside", 11)}},
        {"more than one line", std::vector<std::string>(3000, "/photos/" + std::string(100, 'x') + ".jpg")},
        {"one word of nearly a line", {std::string(maxHandoverBytes - 64, 'x'), "/b.jpg"}},
    };
    for (const Case& c : cases) EXPECT_EQ(roundTrip(c.words), c.words) << c.name;

    // One bad element refuses the whole line. "more" has to be a boolean, a bytes object is taken
    // only inside the "words" shape and not in the bare list, and an extra key in it is refused
    // too.
    for (const char* refused :
         {"", "garbage", "{\"a\":1}", "[1]", "[\"a\", null]", "\"text\"", "[\"a\"] trailing", "{\"words\":[1]}",
          "{\"words\":[\"a\"],\"more\":1}", "[{\"bytes\":\"YQ==\"}]", "{\"words\":[{\"bytes\":\"YQ==\",\"x\":1}]}"})
        EXPECT_FALSE(decodeHandover(refused)) << refused;
}

// A start past what may be handed over sends what fits, in order, and names what stays behind.
TEST(Handover, WhatDoesNotFitStaysBehindAndIsNamed) {
    // A smaller total than a start's keeps the test quick; the cut is the same.
    constexpr std::size_t totalBytes = 4 * maxHandoverBytes;
    // Joins the words as the receiver would and adds up the line sizes, line ends included, to
    // hold the whole handover to its total.
    const auto decoded = [&](const HandoverLines& handover) {
        std::vector<std::string> words;
        std::size_t total = 0;
        for (const std::string& line : handover.lines) {
            EXPECT_LE(line.size(), maxHandoverBytes);
            total += line.size();
            const auto message = decodeHandover(line.substr(0, line.size() - 1));
            EXPECT_TRUE(message);
            if (message) words.insert(words.end(), message->words.begin(), message->words.end());
        }
        EXPECT_LE(total, totalBytes);
        return words;
    };
    const std::string longName = "/photos/" + std::string(4000, 'p') + "/shot-";
    std::vector<std::string> many;
    // Each name is over 8 + 4000 + 6 = 4014 bytes, so ten more than the quotient pass the total
    // even before quoting. The even ones end in a byte that is not UTF-8, so the cut is tried with
    // both ways of writing a word.
    for (std::size_t i = 0; i < totalBytes / longName.size() + 10; ++i)
        many.push_back(longName + std::to_string(i) + (i % 2 ? ".jpg" : "\xff.jpg"));
    // The long word fills a line by itself, leaving no room for quotes or the line end. It stands
    // in the middle to show that "/b.jpg" is still sent after it is skipped.
    std::vector<std::string> tooLongAlone = {"/a.jpg", std::string(maxHandoverBytes, 'x'), "/b.jpg"};

    struct Case {
        const char* name;
        std::vector<std::string> words;
        std::size_t leftOut;  // 0: some
        std::size_t named;
    };
    const Case cases[] = {
        {"more than a start may hand over", many, 0, leftOutNamesNamed},
        {"one word longer than a line", tooLongAlone, 1, 0},
        {"a name too long to show", {std::string(maxHandoverBytes, '/')}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HandoverLines handover = encodeHandover(c.words, totalBytes);
        std::vector<std::string> words = decoded(handover);
        // The notice travels among the words and is taken out of them here. This has to come
        // before the size checks below, which count real arguments only.
        const auto leftOut = takeLeftOutArguments(words);
        ASSERT_TRUE(leftOut);
        EXPECT_GT(handover.leftOut, 0u);
        EXPECT_EQ(leftOut->count, handover.leftOut);
        EXPECT_EQ(words.size() + handover.leftOut, c.words.size());
        if (c.leftOut) {
            EXPECT_EQ(handover.leftOut, c.leftOut);
        }
        // What went is what was given, in order, less what stayed behind.
        std::vector<std::string> given = c.words;
        // Removes the words too long for any line wherever they stand; the resize then cuts the
        // tail that passed the total. {"/a.jpg", long, "/b.jpg"} becomes {"/a.jpg", "/b.jpg"},
        // which already has the right size.
        std::erase_if(given, [](const std::string& word) { return word.size() >= maxHandoverBytes; });
        given.resize(words.size());
        EXPECT_EQ(words, given);
        // The first names of the rest, as their bytes; none for a word no file could be named by.
        ASSERT_EQ(leftOut->names.size(), c.named);
        for (std::size_t i = 0; i < c.named; ++i)
            EXPECT_EQ(leftOut->names[i], std::filesystem::path(c.words[words.size() + i]).filename().string());
    }
    // Within the limit nothing is said of what stays behind.
    std::vector<std::string> words = decoded(encodeHandover({"/a.jpg", "/caf\xe9.png"}, totalBytes));
    EXPECT_FALSE(takeLeftOutArguments(words));
    EXPECT_EQ(words, (std::vector<std::string>{"/a.jpg", "/caf\xe9.png"}));
}

TEST(Handover, NothingListeningIsNoInstance) {
    zr::test::TempDir folder;
    EXPECT_EQ(handOverArguments(folder.path() / "none.socket", {"x"}, std::chrono::milliseconds(100)),
              HandoverResult::noInstance);
    // A 200-character name does not fit in a Unix socket address, so no connection can even be
    // tried. It gives the same answer as an absent socket, not an error of its own.
    EXPECT_EQ(handOverArguments(folder.path() / std::string(200, 's'), {"x"}, std::chrono::milliseconds(100)),
              HandoverResult::noInstance);
}

}  // namespace
}  // namespace zr::app
