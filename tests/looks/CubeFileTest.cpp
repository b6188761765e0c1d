/*
 * Checks reading, loading and writing of cube files, mostly on text built in memory. A plain 3D
 * table must come back as read, while 1D curves, shapers, wider domains and large tables are
 * resampled to a 65-node table. Bad input is checked by error kind and line number, with failure()
 * turning the thrown error into a value. Written text is read back through parseLookCube, a
 * separate entry point from CubeFile::parse.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "looks/ColorLUT.h"
#include "looks/CubeFile.h"
#include "looks/LookCubeReader.h"
#include "support/TempHome.h"

#include <fstream>

namespace zr::looks {
namespace {

using Kind = CubeError::Kind;

// Rows of a table of the given size whose entries are f(i/(n−1), j/(n−1), k/(n−1)).
template <class F>
std::string rows3D(int n, F f) {
    // Red runs fastest, the order the parser expects: for n = 2 the second row is f(1, 0, 0). n
    // must be at least 2, because n − 1 is a divisor.
    std::string text;
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const auto v = f(double(i) / (n - 1), double(j) / (n - 1), double(k) / (n - 1));
                char line[96];
                std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", v[0], v[1], v[2]);
                text += line;
            }
    return text;
}

std::array<double, 3> identity(double r, double g, double b) { return {r, g, b}; }

// Returns the error that parse throws. If the text is accepted, the test is marked as failed but
// goes on, with a cancelled error as a filler result; the message shows at most 200 characters,
// since tables can be long. Exceptions of other types pass through.
CubeError failure(std::string_view text) {
    try {
        CubeFile::parse(text);
    } catch (const CubeError& error) {
        return error;
    }
    ADD_FAILURE() << "accepted: " << text.substr(0, 200);
    return CubeError::cancelled();
}

TEST(CubeFileParse, KeywordsInAnyCaseAndPlain3DTablesAsRead) {
    const std::string rows = rows3D(33, identity);
    const auto upper = CubeFile::parse("TITLE \"Film\"\nLUT_3D_SIZE 33\nDOMAIN_MAX 1 1 1\n" + rows);
    const auto lower = CubeFile::parse("title \"Film\"\nlut_3d_size 33\ndomain_max 1 1 1\n" + rows);
    EXPECT_EQ(upper.values, lower.values);
    EXPECT_EQ(lower.title, "Film");
    EXPECT_EQ(lower.kind, CubeKind::table3D);
    EXPECT_EQ(lower.size, 33);
    EXPECT_EQ(lower.sourceSize, 33);
    // Naming the default domain explicitly does not make the table count as baked.
    EXPECT_FALSE(lower.baked);
    EXPECT_FALSE(lower.outOfRange);
}

TEST(CubeFileParse, DomainsAndLargeTablesAreBakedTo65) {
    const auto wide = CubeFile::parse("LUT_3D_SIZE 33\nDOMAIN_MAX 2 2 2\n" + rows3D(33, identity));
    EXPECT_TRUE(wide.baked);
    ASSERT_EQ(wide.size, 65);
    // The last entry (input 1.0) samples the source at 0.5.
    EXPECT_NEAR(wide.values.back(), 0.5f, 1e-6);

    const auto large = CubeFile::parse("LUT_3D_SIZE 128\n" + rows3D(128, identity));
    EXPECT_TRUE(large.baked);
    EXPECT_EQ(large.size, 65);
    EXPECT_EQ(large.sourceSize, 128);
    // Float 30 is the red of entry 10, input 10/64. In the 128-node source this lies at 19.84,
    // between two nodes, so the value comes from interpolation.
    EXPECT_NEAR(large.values[3 * 10], 10.0f / 64, 1e-5);

    // The size is refused at its own line, before any rows are looked for.
    const auto error = failure("LUT_3D_SIZE 257\n");
    EXPECT_EQ(error.kind(), Kind::sizeOutOfRange);
    EXPECT_EQ(error.line(), 1);
    EXPECT_EQ(error.size(), 257);
}

TEST(CubeFileParse, OneDimensionalAndShaperFiles) {
    std::string curve;
    for (int i = 0; i < 1024; ++i) {
        const double x = double(i) / 1023;
        // Three different curves, so that a channel read through the wrong one would show.
        curve += std::to_string(x * x) + " " + std::to_string(x) + " " + std::to_string(1 - x) + "\n";
    }
    const auto oneD = CubeFile::parse("LUT_1D_SIZE 1024\n" + curve);
    EXPECT_EQ(oneD.kind, CubeKind::table1D);
    EXPECT_EQ(oneD.sourceSize, 1024);
    ASSERT_EQ(oneD.size, 65);
    // Entry (i, j, k) = (32, 16, 48): each channel through its own curve.
    const std::size_t at = 3 * (32 + 16 * 65 + 48 * 65 * 65);
    EXPECT_NEAR(oneD.values[at], 0.25, 1e-4);
    EXPECT_NEAR(oneD.values[at + 1], 0.25, 1e-4);
    EXPECT_NEAR(oneD.values[at + 2], 0.25, 1e-4);

    std::string shaper = "LUT_1D_SIZE 4096\nLUT_3D_SIZE 33\n";
    // The 1D rows come before the 3D rows. This flat shaper sends every input to 0.5, so even the
    // first entry becomes 0.5 instead of 0.
    for (int i = 0; i < 4096; ++i) shaper += "0.5 0.5 0.5\n";
    const std::string rows = rows3D(33, identity);
    const auto full = CubeFile::parse(shaper + rows);
    EXPECT_EQ(full.kind, CubeKind::shaper);
    EXPECT_EQ(full.shaperSize, 4096);
    EXPECT_NEAR(full.values[0], 0.5f, 1e-6);
    const auto missing =
        failure(shaper + rows.substr(0, rows.size() - std::string("1.000000 1.000000 1.000000\n").size()));
    EXPECT_EQ(missing.kind(), Kind::missingRows);
    // Rows of both tables are counted together: 4096 + 33³ = 4096 + 35937 = 40033. The message
    // names the found count first.
    EXPECT_EQ(missing.expected(), 40033);
    EXPECT_EQ(missing.found(), 40032);
    EXPECT_EQ(missing.errorDescription(), "строк в таблице: 40032 из 40033");
}

TEST(CubeFileParse, LinesAndKeywordsThatFail) {
    const std::string rows = rows3D(2, identity);
    struct Case {
        std::string text;
        Kind kind;
        long long line;
    };
    const Case cases[] = {
        {"LUT_3D_SIZE 2\n0 0 0\nTITLE \"x\"\n", Kind::notANumber, 3},
        {"lut_in_video_range\nLUT_3D_SIZE 2\n", Kind::notCube, 1},
        {"LUT_3D_SIZE 2\nlut_in_video_range\n", Kind::notANumber, 2},
        {"LUT_3D_SIZE 2\nDOMAIN_MIN 1 0 0\nDOMAIN_MAX 0 1 1\n" + rows, Kind::domainInverted, 3},
        {"LUT_3D_SIZE 2\n0 0\n", Kind::notANumber, 2},
        {"LUT_3D_SIZE 2\n0 0 0 0\n", Kind::notANumber, 2},
        {"LUT_3D_SIZE 2\n0 0,5 0\n", Kind::notANumber, 2},
        {"LUT_3D_SIZE 2\n0 0 0#\n", Kind::notANumber, 2},
        {"LUT_3D_SIZE 2.5\n", Kind::notANumber, 1},
        {"0 0 0\n", Kind::notCube, 1},
        {"LUT_3D_SIZE 2\n" + rows + "1 1 1\n", Kind::extraRows, 10},
        {"", Kind::notCube, 1},
        {"\xEF\xBB\xBF", Kind::notCube, 1},
        {"TITLE \"only\"\n", Kind::notCube, 2},
    };
    for (const auto& c : cases) {
        const auto error = failure(c.text);
        EXPECT_EQ(error.kind(), c.kind) << c.text;
        EXPECT_EQ(error.line(), c.line) << c.text;
    }
    EXPECT_EQ(failure("LUT_3D_SIZE 2\n0 0\n").errorDescription(), "ошибка в строке 2");
    // Three numbers then a blank and a comment make a row; so do comment lines between rows.
    std::string commented = "LUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i) commented += "0.1 0.2 0.3 \t# row\n# between\n";
    EXPECT_NO_THROW(CubeFile::parse(commented));
}

TEST(CubeFileParse, UnknownKeywordsListedOnce) {
    // The keyword stands on both sides of the size line, and repeats must not add to the list.
    const auto parsed = CubeFile::parse("LUT_IN_VIDEO_RANGE\nLUT_IN_VIDEO_RANGE\nLUT_3D_SIZE 2\nLUT_IN_VIDEO_RANGE\n" +
                                        rows3D(2, identity));
    EXPECT_EQ(parsed.ignoredKeywords, std::vector<std::string>{"LUT_IN_VIDEO_RANGE"});
}

TEST(CubeFileParse, CancelledAndOutOfRange) {
    EXPECT_EQ(failure("").kind(), Kind::notCube);
    try {
        // The third argument is asked whether to stop; answering true ends the parse with an error
        // rather than a partial table.
        CubeFile::parse("LUT_3D_SIZE 2\n" + rows3D(2, identity), {}, [] { return true; });
        ADD_FAILURE();
    } catch (const CubeError& error) {
        EXPECT_EQ(error.errorDescription(), "импорт отменён");
    }
    // Red runs from −0.2 to 1.3, so it leaves 0...1 at both ends. Such a table is accepted and
    // only flagged.
    const auto out = CubeFile::parse("LUT_3D_SIZE 2\n" + rows3D(2, [](double r, double g, double b) {
                                         return std::array<double, 3>{r * 1.5 - 0.2, g, b};
                                     }));
    EXPECT_TRUE(out.outOfRange);
    // Starting at −1 shows that progress was reported at all; the final report must be exactly 1.
    double last = -1;
    CubeFile::parse("LUT_3D_SIZE 2\n" + rows3D(2, identity), [&](double f) { last = f; });
    EXPECT_EQ(last, 1.0);
}

TEST(CubeFileLoad, SizeLimitAndReadErrors) {
    test::TempDir folder;
    const auto big = folder.path() / "big.cube";
    { std::ofstream create(big); }
    // One byte over the limit, the smallest size that is refused.
    std::filesystem::resize_file(big, CubeFile::maxBytes + 1);  // sparse: nothing is read
    try {
        CubeFile::load(big);
        ADD_FAILURE();
    } catch (const CubeError& error) {
        EXPECT_EQ(error.kind(), Kind::tooLarge);
        EXPECT_EQ(error.bytes(), CubeFile::maxBytes + 1);
        EXPECT_EQ(error.errorDescription(), "файл слишком большой");
    }
    // A file that cannot be read raises the file system's own exception, not a CubeError.
    EXPECT_THROW(CubeFile::load(folder.path() / "missing.cube"), std::filesystem::filesystem_error);
    const auto small = folder.path() / "small.cube";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // load opens it.
    std::ofstream(small) << "LUT_3D_SIZE 2\n" << rows3D(2, identity);
    EXPECT_EQ(CubeFile::load(small).size, 2);
}

TEST(CubeFileWrite, TextTheStrictReaderReadsBack) {
    std::vector<float> values;
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) values.insert(values.end(), {float(i), float(j), float(k)});
    values[3] = -0.2f;
    values[4] = 1.7f;
    // The title is written in Latin letters, and its double quotes become single ones, as a double
    // quote would end the title. A line break inside a comment starts a new "#" line, so no part
    // of it can be read as data.
    const auto text = CubeFile::write(2, values, "Тёплый \"портрет\"", {"first\nsecond", ""});
    ASSERT_TRUE(text);
    const auto lines = splitCubeLines(*text);
    EXPECT_EQ(lines[0], "# first");
    EXPECT_EQ(lines[1], "# second");
    EXPECT_EQ(lines[2], "# ");
    EXPECT_EQ(lines[3], "TITLE \"Teplyj 'portret'\"");
    EXPECT_EQ(lines[4], "LUT_3D_SIZE 2");
    EXPECT_EQ(lines[5], "DOMAIN_MIN 0.0 0.0 0.0");
    EXPECT_EQ(lines[6], "DOMAIN_MAX 1.0 1.0 1.0");
    EXPECT_EQ(lines[7], "0.000000 0.000000 0.000000");
    EXPECT_EQ(lines[8], "0.000000 1.000000 0.000000");
    // Seven header lines put the eighth and last row at index 14.
    EXPECT_EQ(lines[14], "1.000000 1.000000 1.000000");

    const auto read = parseLookCube(*text);
    EXPECT_EQ(read.title, "Teplyj 'portret'");
    EXPECT_EQ(read.size, 2);

    // A count other than 3·n³ or a size below 2 gives no text at all, without an exception.
    EXPECT_EQ(CubeFile::write(2, std::vector<float>(9), "", {}), std::nullopt);
    EXPECT_EQ(CubeFile::write(1, std::vector<float>(3), "", {}), std::nullopt);
    // A title of blanks counts as none. With no comments either, the size line must come first.
    EXPECT_EQ(CubeFile::write(2, std::vector<float>(24), "  ", {})->rfind("LUT_3D_SIZE 2\n", 0), 0u) << "no TITLE line";
}

TEST(CubeFileWrite, RoundTripOfAGradedTable) {
    // Six-decimal values in 0...1 come back exactly as the same table.
    const int n = 17;
    std::vector<float> values;
    // Rounding to six decimals first matters: the writer prints six, so a finer value would come
    // back as another float.
    for (int i = 0; i < 3 * n * n * n; ++i) values.push_back(float(std::round(std::fmod(i * 0.137, 1.0) * 1e6) / 1e6));
    const auto read = parseLookCube(*CubeFile::write(n, values, "Round trip", {}));
    // Equal identifiers mean equal bytes in all 14739 floats, which a comparison with a tolerance
    // would not show.
    EXPECT_EQ(ColorLUT::make(read.size, LUTSpace::sRGB, read.values, false)->contentID(),
              ColorLUT::make(n, LUTSpace::sRGB, values, false)->contentID());
}

}  // namespace
}  // namespace zr::looks
