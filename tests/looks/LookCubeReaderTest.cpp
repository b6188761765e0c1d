/*
 * Feeds .cube text, and real files for the size limit, to the strict reader and checks either the
 * title, size and values or the error's kind, line, counts and Russian message. Refusals pass
 * through failure(), which turns the thrown LookCubeError into a value whose properties can be
 * compared one by one. identityRows() supplies the valid rows to which the headers under test are
 * added.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "looks/LookCubeReader.h"
#include "support/TempHome.h"

namespace zr::looks {
namespace {

using Kind = LookCubeError::Kind;

// A 2³ identity table in .cube rows.
std::string identityRows() {
    // Red runs fastest, then green, then blue; the eight rows give 24 values.
    std::string rows;
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
                rows += std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(k) + "\n";
    return rows;
}

// If the text is accepted, the test is marked failed and a noTable error is returned so the caller
// can go on. A case that expects noTable therefore still fails.
LookCubeError failure(std::string_view text) {
    try {
        parseLookCube(text);
    } catch (const LookCubeError& error) {
        return error;
    }
    ADD_FAILURE() << "accepted: " << text;
    return LookCubeError::noTable();
}

TEST(LookCubeReader, ReadsTitleSizeAndValuesInFileOrder) {
    // The # within the quoted title must survive, unlike the comment line above it. DOMAIN_MAX
    // 1.0000005 is not equal to 1 even as a float and is still accepted, so the range check needs
    // a tolerance.
    const auto cube = parseLookCube(
        "# made by hand\nTITLE \"Warm # one\"\nLUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\n"
        "DOMAIN_MAX 1.0 1.0 1.0000005\nLUT_3D_INPUT_RANGE 0 1\n" +
        identityRows());
    EXPECT_EQ(cube.title, "Warm # one");
    EXPECT_EQ(cube.size, 2);
    ASSERT_EQ(cube.values.size(), 24u);
    EXPECT_EQ(cube.values[3], 1.0f);  // the second entry is red 1
    EXPECT_EQ(cube.values[23], 1.0f);
}

TEST(LookCubeReader, ByteOrderMarkAndLineEndsDoNotMatter) {
    const std::string lf = "LUT_3D_SIZE 2\n" + identityRows();
    std::string crlf, cr;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (char c : lf) cr += c == '\n' ? '\r' : c;
    const auto plain = parseLookCube(lf);
    EXPECT_EQ(parseLookCube("\xEF\xBB\xBF" + lf).values, plain.values);
    EXPECT_EQ(parseLookCube(crlf).values, plain.values);
    EXPECT_EQ(parseLookCube(cr).values, plain.values);
    // Line numbers count physical lines, the mark not being one.
    EXPECT_EQ(failure("\xEF\xBB\xBFLUT_3D_SIZE 2\r\n\rTITLE\n").line(), 3);
    // The pieces are a, b, c, the blank line, d and the empty piece after the last break; "\r\n"
    // counts as one break.
    EXPECT_EQ(splitCubeLines("a\r\nb\rc\n\nd\n").size(), 6u);
}

TEST(LookCubeReader, Titles) {
    // Outer spaces and a matching pair of quotes are dropped; a lone opening quote stays in the
    // title as written.
    EXPECT_EQ(parseCubeTitle("  \"Film look\" "), "Film look");
    EXPECT_EQ(parseCubeTitle(" \"open"), "\"open");
    EXPECT_EQ(parseCubeTitle(" plain # text "), "plain # text");
    EXPECT_EQ(parseCubeTitle("   "), "");
    // The last TITLE wins. A file with none leaves the title unset, which is not the same as
    // empty.
    const auto later = parseLookCube("TITLE one\nTITLE \"two\"\nLUT_3D_SIZE 2\n" + identityRows());
    EXPECT_EQ(later.title, "two");
    EXPECT_FALSE(parseLookCube("LUT_3D_SIZE 2\n" + identityRows()).title.has_value());
}

TEST(LookCubeReader, RefusesWhatItDoesNotRead) {
    const std::string rows = identityRows();
    struct Case {
        std::string text;
        Kind kind;
        long long line;
    };
    // Numbers are judged from left to right and the first wrong one decides: "x 5 0" is a bad
    // line, while "5 x 0" is unsupported before x is looked at. 1e38 fits a float and is refused
    // all the same. LUT_IN_VIDEO_RANGE is an error here because it follows a row; in the header it
    // is ignored.
    const Case cases[] = {
        {"TITLE\nLUT_3D_SIZE 2\n" + rows, Kind::badLine, 1},
        {"TITLE\"x\"\nLUT_3D_SIZE 2\n" + rows, Kind::badLine, 1},
        {"LUT_3D_SIZE 2\n0 0 0\nTITLE \"late\"\n", Kind::badLine, 3},
        {"LUT_3D_SIZE 33.0\n", Kind::badLine, 1},
        {"LUT_3D_SIZE 33 33\n", Kind::badLine, 1},
        {"LUT_3D_SIZE 2\nDOMAIN_MAX 1 1 2\n" + rows, Kind::unsupported, 2},
        {"LUT_3D_SIZE 2\nDOMAIN_MIN 0 0\n" + rows, Kind::badLine, 2},
        {"LUT_3D_SIZE 2\nDOMAIN_MIN x 5 0\n" + rows, Kind::badLine, 2},
        {"LUT_3D_SIZE 2\nDOMAIN_MIN 5 x 0\n" + rows, Kind::unsupported, 2},
        {"LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0 2\n" + rows, Kind::unsupported, 2},
        {"# shaper\nLUT_1D_SIZE 4\n", Kind::unsupported, 2},
        {"LUT_1D_INPUT_RANGE 0 1\n", Kind::unsupported, 1},
        {"0 0 0\nLUT_3D_SIZE 2\n", Kind::badLine, 1},
        {"LUT_3D_SIZE 2\n0 0 0 0\n", Kind::badLine, 2},
        {"LUT_3D_SIZE 2\n0 0 1e38\n", Kind::badLine, 2},
        {"LUT_3D_SIZE 2\n0 0,5 0\n", Kind::badLine, 2},
        {"LUT_3D_SIZE 2\n0 0 0\nLUT_IN_VIDEO_RANGE\n", Kind::badLine, 3},
    };
    for (const auto& c : cases) {
        const auto error = failure(c.text);
        EXPECT_EQ(error.kind(), c.kind) << c.text;
        EXPECT_EQ(error.line(), c.line) << c.text;
        // The message gives the line alone, so badLine and unsupported can be told apart by kind()
        // but not by text.
        EXPECT_EQ(error.errorDescription(), "ошибка в строке " + std::to_string(c.line)) << c.text;
    }
    // Comments, blank lines and unknown keywords before the rows are fine.
    EXPECT_NO_THROW(parseLookCube("LUT_IN_VIDEO_RANGE\nLUT_3D_SIZE 2\n\n# rows\n" + rows));
}

TEST(LookCubeReader, SizeCountAndEmptiness) {
    // The header is enough for the refusal: no rows follow, yet the error is about the size and
    // not the count.
    for (int size : {1, 66}) {
        const auto error = failure("LUT_3D_SIZE " + std::to_string(size) + "\n");
        EXPECT_EQ(error.kind(), Kind::sizeOutOfRange);
        EXPECT_EQ(error.size(), size);
        EXPECT_EQ(error.errorDescription(), "размер таблицы " + std::to_string(size) + " не поддерживается");
    }
    std::string rows;
    // 17³ is 4913, so 4912 rows are one short.
    for (int i = 0; i < 4912; ++i) rows += "0.5 0.5 0.5\n";
    auto short17 = failure("LUT_3D_SIZE 17\n" + rows);
    EXPECT_EQ(short17.kind(), Kind::countMismatch);
    EXPECT_EQ(short17.errorDescription(), "строк в таблице: 4912 из 4913");
    EXPECT_EQ(failure("LUT_3D_SIZE 17\n").found(), 0);
    // A surplus row is counted, not skipped: 9 found where 8 belong.
    EXPECT_EQ(failure("LUT_3D_SIZE 2\n" + identityRows() + "1 1 1\n").found(), 9);
    // A NaN row reads as a keyword and is ignored; the count then tells.
    EXPECT_EQ(failure("LUT_3D_SIZE 2\nnan 0 0\n").kind(), Kind::countMismatch);

    // None of these texts has LUT_3D_SIZE, which is reported as a missing table and not as a count
    // mismatch.
    for (std::string text : {"", "# only\n\n", "TITLE \"x\"\nDOMAIN_MIN 0 0 0\n"}) {
        const auto error = failure(text);
        EXPECT_EQ(error.kind(), Kind::noTable) << text;
        EXPECT_EQ(error.errorDescription(), "в файле нет таблицы LUT");
    }
    // 0xC3 opens a two-byte UTF-8 sequence that 0x28 cannot continue, so the text is not valid
    // UTF-8.
    EXPECT_EQ(failure("LUT_3D_SIZE 2\n\xC3\x28\n").errorDescription(), "файл не читается как .cube");
}

TEST(LookCubeReader, SizeLimitOfFiles) {
    // One byte over the limit is refused for its size. After pop_back the text is exactly at the
    // limit, and as a single comment it gets past the size check and fails for want of a table.
    std::string big(maxLookCubeBytes + 1, '#');
    EXPECT_EQ(failure(big).errorDescription(), "файл слишком большой");
    big.pop_back();
    EXPECT_EQ(failure(big).kind(), Kind::noTable) << "a file of exactly 128 MiB is read";

    test::TempDir folder;
    const auto file = folder.path() / "big.cube";
    // The comma expression creates the file, which resize_file needs to exist, and then yields its
    // path. Growing the file fills it with zero bytes, so no large text has to be written.
    std::filesystem::resize_file((std::ofstream(file), file), maxLookCubeBytes + 1);
    try {
        readLookCube(file);
        ADD_FAILURE();
    } catch (const LookCubeError& error) {
        EXPECT_EQ(error.kind(), Kind::tooLarge);
    }
    try {
        // A missing file also surfaces as a LookCubeError, not as a filesystem exception.
        readLookCube(folder.path() / "missing.cube");
        ADD_FAILURE();
    } catch (const LookCubeError& error) {
        EXPECT_EQ(error.kind(), Kind::unreadable);
    }
}

}  // namespace
}  // namespace zr::looks
