/*
 * Checks how command line arguments become a request, and the number parser in ParseDouble.h. The
 * first argument after the program name must be a verb, otherwise there is no request at all. Past
 * that point nothing is thrown: a bad option or value adds a line to the request's problems and
 * parsing goes on, so a test reads both the values and the problems from one result. Most tests go
 * through the two helpers below, which supply the program name and unwrap the result.
 */
#include "cli/CommandLineRequest.h"

#include <cmath>

#include <gtest/gtest.h>

#include "cli/ParseDouble.h"
#include "platform/Paths.h"
#include "support/TempHome.h"

namespace zr::cli {
namespace {

namespace fs = std::filesystem;
using engine::ExportBitDepth;
using engine::ExportFormat;

// Puts a program path in front, as in argv, so the tests list just what a user would type. The
// vector is taken by value, so the caller's stays as it was.
std::optional<CommandLineRequest> parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "/usr/bin/zorvika-davurod");
    return CommandLineRequest::fromArguments(arguments);
}

// For arguments that must give a request. If none comes, the failure is recorded and a default
// request is returned, so the caller's checks go on without an exception.
CommandLineRequest parsed(const std::vector<std::string>& arguments) {
    auto request = parse(arguments);
    EXPECT_TRUE(request.has_value());
    return request.value_or(CommandLineRequest{});
}

TEST(CommandLineRequest, OnlyAVerbFirstMakesARequest) {
    // Not even a program name is present here, so the parser must check the length before it looks
    // for a verb.
    EXPECT_FALSE(CommandLineRequest::fromArguments({}).has_value());
    EXPECT_FALSE(parse({}).has_value());
    // Verbs are matched exactly, with their case, and an option in front of the verb is not
    // skipped to find one.
    for (const char* first : {"Process", "--input", "-i", "EDIT", "help", ""})
        EXPECT_FALSE(parse({first, "a.jpg"}).has_value()) << first;
    EXPECT_EQ(parsed({"process"}).verb, CommandLineRequest::Verb::process);
    EXPECT_EQ(parsed({"edit"}).verb, CommandLineRequest::Verb::edit);
    // An unknown option does not undo the verb; it would be listed among the problems.
    EXPECT_EQ(parsed({"version", "--bogus"}).verb, CommandLineRequest::Verb::version);
}

TEST(CommandLineRequest, DefaultsWithoutOptions) {
    CommandLineRequest request = parsed({"process"});
    EXPECT_TRUE(request.inputs.empty());
    EXPECT_FALSE(request.output || request.presetName || request.settingsJSON || request.host || request.returnBundle);
    EXPECT_EQ(request.exportOptions, engine::ExportOptions{});
    EXPECT_EQ(request.exportOptions.jpegQuality, 0.95);
    EXPECT_EQ(request.suffix, "");
    EXPECT_FALSE(request.overwrite);
    // In seconds: 43200 / 3600 is 12 hours.
    EXPECT_EQ(request.timeout, 43200);
    EXPECT_TRUE(request.problems.empty());
}

TEST(CommandLineRequest, ProblemsAreCollectedInOrder) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> problems;
    };
    // Messages quote the option and value as typed, which is why " 0.5" leaves two spaces. A lone
    // "--" is an unknown option, not an end of options. Numbers must also be finite: "nan" and
    // "inf" are refused for the quality, while a finite number out of range is not. Bits must be a
    // whole number that fits, so "8.0" and a value of twenty digits are both refused.
    const Case cases[] = {
        {{"process", "--bogus", "a.jpg"}, {"unknown option --bogus"}},
        {{"process", "a.jpg", "-o"}, {"-o needs a value"}},
        {{"process", "--bits", "12", "--format", "gif"},
         {"--bits 12: use 8, 16 or auto", "--format gif: use original, jpeg, tiff, png or heic"}},
        {{"process", "-x", "--"}, {"unknown option -x", "unknown option --"}},
        {{"process", "--suffix"}, {"--suffix needs a value"}},
        {{"process", "--input"}, {"--input needs a value"}},
        {{"process", "--format"}, {"--format needs a value"}},
        {{"process", "--timeout"}, {"--timeout needs a value"}},
        {{"edit", "--quality", "nan"}, {"--quality nan: use a number from 0.3 to 1"}},
        {{"edit", "--quality", " 0.5"}, {"--quality  0.5: use a number from 0.3 to 1"}},
        {{"edit", "--quality", "inf"}, {"--quality inf: use a number from 0.3 to 1"}},
        {{"edit", "--timeout", "0"}, {"--timeout 0: use a number of seconds"}},
        {{"edit", "--timeout", "-0"}, {"--timeout -0: use a number of seconds"}},
        {{"edit", "--timeout", "-5"}, {"--timeout -5: use a number of seconds"}},
        {{"edit", "--timeout", "Infinity"}, {"--timeout Infinity: use a number of seconds"}},
        {{"edit", "--timeout", "1h"}, {"--timeout 1h: use a number of seconds"}},
        {{"edit", "--bits", "8.0"}, {"--bits 8.0: use 8, 16 or auto"}},
        {{"edit", "--bits", "99999999999999999999"}, {"--bits 99999999999999999999: use 8, 16 or auto"}},
        {{"edit", "--bits", "+"}, {"--bits +: use 8, 16 or auto"}},
        {{"version", "--bits", "12"}, {"--bits 12: use 8, 16 or auto"}},
    };
    // The failure message shows the first argument after the verb, enough to find the row.
    for (const Case& c : cases) EXPECT_EQ(parsed(c.arguments).problems, c.problems) << c.arguments[1];
}

TEST(CommandLineRequest, ExportOptionValues) {
    // One option with its value, and all three export settings expected after it, so a row also
    // shows that the other two keep their defaults.
    struct Case {
        std::string option, value;
        ExportFormat format;
        ExportBitDepth bits;
        double quality;
    };
    // Format names and "auto" ignore case. Bits are read as decimal, so "008" is 8 and a leading
    // plus is allowed. A finite quality is clamped to 0.3 to 1 without a problem: 5 becomes 1, and
    // both 0.1 and -7 become 0.3. Hexadecimal works too: 0x1p-1 is 1 times 2 to the power -1, or
    // 0.5.
    const Case cases[] = {
        {"--format", "JPG", ExportFormat::jpeg, ExportBitDepth::automatic, 0.95},
        {"--format", "jpg", ExportFormat::jpeg, ExportBitDepth::automatic, 0.95},
        {"--format", "JPEG", ExportFormat::jpeg, ExportBitDepth::automatic, 0.95},
        {"--format", "tif", ExportFormat::tiff, ExportBitDepth::automatic, 0.95},
        {"--format", "Original", ExportFormat::original, ExportBitDepth::automatic, 0.95},
        {"--format", "heic", ExportFormat::heic, ExportBitDepth::automatic, 0.95},
        {"--bits", "0", ExportFormat::original, ExportBitDepth::automatic, 0.95},
        {"--bits", "AUTO", ExportFormat::original, ExportBitDepth::automatic, 0.95},
        {"--bits", "+16", ExportFormat::original, ExportBitDepth::sixteen, 0.95},
        {"--bits", "008", ExportFormat::original, ExportBitDepth::eight, 0.95},
        {"--quality", "5", ExportFormat::original, ExportBitDepth::automatic, 1},
        {"--quality", "0.1", ExportFormat::original, ExportBitDepth::automatic, 0.3},
        {"--quality", "1e-1", ExportFormat::original, ExportBitDepth::automatic, 0.3},
        {"--quality", "0x1p-1", ExportFormat::original, ExportBitDepth::automatic, 0.5},
        {"--quality", "-7", ExportFormat::original, ExportBitDepth::automatic, 0.3},
    };
    for (const Case& c : cases) {
        CommandLineRequest request = parsed({"process", c.option, c.value});
        EXPECT_TRUE(request.problems.empty()) << c.value;
        EXPECT_EQ(request.exportOptions.format, c.format) << c.value;
        EXPECT_EQ(request.exportOptions.bitDepth, c.bits) << c.value;
        // Exact comparison works because a clamped value is the bound itself and the others are
        // the nearest double to the same number.
        EXPECT_EQ(request.exportOptions.jpegQuality, c.quality) << c.value;
    }
    // A refused value leaves the earlier one.
    CommandLineRequest request =
        parsed({"process", "--format", "png", "--format", "gif", "--bits", "8", "--bits", "12"});
    // gif and 12 are refused, so png and 8 from earlier on the line stay in force.
    EXPECT_EQ(request.exportOptions.format, ExportFormat::png);
    EXPECT_EQ(request.exportOptions.bitDepth, ExportBitDepth::eight);
}

TEST(CommandLineRequest, ValuesAreTakenWhateverTheyLookLike) {
    CommandLineRequest request =
        parsed({"edit", "--suffix", "-x", "--output", "--overwrite", "--host", "Capture One", "--return",
                "com.captureone.captureone16", "--preset", "auto", "--settings", "{}", "--timeout", "0.5"});
    EXPECT_TRUE(request.problems.empty());
    EXPECT_EQ(request.suffix, "-x");
    // The word "--overwrite" was used up as the value of --output, so it does not count as the
    // option.
    EXPECT_FALSE(request.overwrite);
    ASSERT_TRUE(request.output.has_value());
    // Just the last part is compared, so the check does not depend on the folder the path is
    // resolved against.
    EXPECT_EQ(request.output->filename(), "--overwrite");
    EXPECT_EQ(request.host, "Capture One");
    EXPECT_EQ(request.returnBundle, "com.captureone.captureone16");
    EXPECT_EQ(request.presetName, "auto");
    EXPECT_EQ(request.settingsJSON, "{}");
    // A fraction of a second is accepted; the value only has to be above zero and finite.
    EXPECT_EQ(request.timeout, 0.5);
    // A later occurrence replaces an earlier one; a missing value clears it.
    request = parsed({"process", "-o", "a", "--output", "b", "--preset", "x", "--preset"});
    // -o and --output set the same field, so the second replaces the first.
    EXPECT_EQ(request.output->filename(), "b");
    EXPECT_FALSE(request.presetName.has_value());
    // The last -o has no value. It reports a problem and also drops "a", so a half-typed option
    // does not leave an older path in use.
    EXPECT_FALSE(parsed({"process", "-o", "a", "-o"}).output.has_value());
}

TEST(CommandLineRequest, InputsAccumulateAsAbsolutePaths) {
    // Comes before parsing, so that "~" leads to a temporary home and not to the real one.
    test::TempHome home;
    const fs::path current = fs::current_path();
    CommandLineRequest request = parsed({"process", "a.jpg", "-i", "/abs/b.jpg", "-", "--input", "~/c.jpg", "~",
                                         "./d/../e.jpg", "~no-such-user-zr/f.jpg"});
    // Plain arguments and those after -i or --input share one list in the order given. Relative
    // paths are joined to the current folder but not normalised, so "./d/../e.jpg" keeps its dots.
    // A "-" is an ordinary file name, and "~name" stays as typed when there is no such user.
    std::vector<fs::path> expected = {current / "a.jpg",
                                      "/abs/b.jpg",
                                      current / "-",
                                      platform::homeDirectory() / "c.jpg",
                                      platform::homeDirectory(),
                                      current / "./d/../e.jpg",
                                      current / "~no-such-user-zr/f.jpg"};
    EXPECT_EQ(request.inputs, expected);
    // With a known user, "~name" becomes that user's home folder.
    EXPECT_EQ(parsed({"process", "~root/x"}).inputs.front(), fs::path("/root/x"));
}

TEST(ParseDouble, WholeTextNumbersInTheCLocale) {
    // An empty value means that the text must be refused.
    struct Case {
        std::string text;
        std::optional<double> value;
    };
    // The whole text has to be the number, so spaces at either end, a decimal comma and trailing
    // letters are refused. The rows with a zero byte give the length 2 explicitly, since the
    // string would otherwise end at that byte. The literal is split after "\0" because "\01" would
    // be read as a single octal escape.
    const Case cases[] = {
        {"0.5", 0.5},
        {"-2", -2},
        {"+3", 3},
        {"1e-1", 0.1},
        {"0x10", 16},
        {".5", 0.5},
        {"INF", INFINITY},
        {"-Infinity", -INFINITY},
        {"", std::nullopt},
        {" 1", std::nullopt},
        {"\t1", std::nullopt},
        {"1 ", std::nullopt},
        {"0,5", std::nullopt},
        {"1x", std::nullopt},
        {std::string("\0"
                     "1",
                     2),
         std::nullopt},
        {std::string("1\0", 2), std::nullopt},
    };
    // Optionals compare equal when both are empty or both hold equal numbers, so one check serves
    // accepted and refused texts.
    for (const Case& c : cases) EXPECT_EQ(parseDouble(c.text), c.value) << c.text;
    // Kept out of the table because NaN is not equal to itself. The parser accepts it, so a caller
    // that needs a real number has to refuse it, as the quality option does.
    auto nan = parseDouble("nan");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
}

}  // namespace
}  // namespace zr::cli
