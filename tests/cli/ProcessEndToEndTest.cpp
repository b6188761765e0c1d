// The program on a folder of photographs, as a photographer runs it: the retouched copies it
// writes, what they changed and what they left alone.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include "ProgramRun.h"
#include "analysis/PhotoAnalysis.h"
#include "engine/loading/LoadedImage.h"
#include "support/FixtureEngine.h"
#include "support/MarkPlanting.h"
#include "support/SharedFolder.h"
#include "support/SkinRegions.h"
#include "support/TempHome.h"

namespace zr::cli {
namespace {

namespace fs = std::filesystem;
using testing_support::MarkKind;

const fs::path kPortraits = fs::path(ZR_TEST_FIXTURES) / "portraits";

// The program copied into a folder of its own beside the build's folder, so that a hard link is
// possible; with `models`, its face models are the build's. The caller removes the folder.
fs::path copyOfProgram(const std::string& folderName, bool models) {
    const fs::path built = fs::path(ZR_CLI_EXECUTABLE);
    const fs::path alone = built.parent_path().parent_path() / (folderName + "-" + std::to_string(::getpid()));
    fs::create_directories(alone);
    std::error_code linked;
    fs::create_hard_link(built, alone / built.filename(), linked);
    if (linked) fs::copy_file(built, alone / built.filename());
    if (models) fs::create_directory_symlink(built.parent_path() / "models", alone / "models");
    return alone / built.filename();
}

std::uint8_t encodeSrgb(float linear) {
    const double v = std::clamp(double(linear), 0.0, 1.0);
    const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return std::uint8_t(std::lround(e * 255));
}

// An 8-bit sRGB PNG of linear RGBA floats (rows from the top), with or without its alpha.
void writePng(const fs::path& file, const std::vector<float>& rgba, int width, int height, bool alpha) {
    FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(out);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        FAIL() << "libpng failed";
    }
    png_init_io(png, out);
    const int channels = alpha ? 4 : 3;
    png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    std::vector<std::uint8_t> row(std::size_t(width) * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float* p = rgba.data() + (std::size_t(y) * width + x) * 4;
            // The floats are premultiplied when they carry alpha below 1.
            const float a = alpha ? p[3] : 1.0f;
            for (int c = 0; c < 3; ++c) row[std::size_t(x) * channels + c] = encodeSrgb(a > 0 ? p[c] / a : 0);
            if (alpha) row[std::size_t(x) * channels + 3] = std::uint8_t(std::lround(std::clamp(a, 0.0f, 1.0f) * 255));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
}

class ProcessEndToEnd : public testing::Test {
protected:
    std::vector<float> pixelsOf(const fs::path& file, int& width, int& height) {
        const auto loaded = engine::LoadedImage::load(file);
        width = int(loaded.pixelSize.width);
        height = int(loaded.pixelSize.height);
        return testing_support::readPixels(*engine, loaded.image, width, height);
    }

    zr::test::TempHome home;
    zr::test::TempDir folder;
    std::shared_ptr<engine::DavurodEngine> engine = engine::test::makeFixtureEngine();
};

TEST_F(ProcessEndToEnd, RetouchesAFolderLeavingTheWallAndTheAlpha) {
    const fs::path in = folder.path() / "in", out = folder.path() / "out";
    fs::create_directories(in);
    fs::create_directories(out);

    // The astronaut with pimples and pigment spots planted on open skin.
    const auto source = engine::LoadedImage::load(kPortraits / "astronaut.png");
    const auto analysis = analysis::PhotoAnalysis::init(source, *engine, 1);
    const int W = int(source.pixelSize.width), H = int(source.pixelSize.height);
    auto planted =
        testing_support::plantMarks(*engine, analysis, testing_support::readPixels(*engine, source.image, W, H), W, H,
                                    {{MarkKind::pimple, 4}, {MarkKind::pigmentSpot, 2}}, 11);
    ASSERT_GE(planted.marks.size(), 4u);
    writePng(in / "astronaut planted.png", planted.planted, W, H, false);
    fs::copy_file(kPortraits / "camera.png", in / "camera.png");
    fs::copy_file(kPortraits / "coffee.png", in / "coffee.png");
    // A picture with an alpha ramp across it.
    int cw = 0, ch = 0;
    std::vector<float> coffee = pixelsOf(kPortraits / "coffee.png", cw, ch);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            float* p = coffee.data() + (std::size_t(y) * cw + x) * 4;
            const float a = 0.2f + 0.8f * float(x) / float(cw - 1);
            for (int c = 0; c < 3; ++c) p[c] *= a;
            p[3] = a;
        }
    writePng(in / "translucent.png", coffee, cw, ch, true);
    std::ofstream(in / "notes.txt") << "not a picture";

    const test::Outcome run = test::runProgram({"process", in.string(), "-o", out.string()}, folder.path());
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(run.err, "");
    // The cameraman's face, in profile behind his camera, is a real one: found or not, as by the
    // face detector's own test.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"astronaut planted.png", "1"}, {"camera.png", "[01]"}, {"coffee.png", "0"}, {"translucent.png", "0"}};
    std::istringstream lines(run.out);
    std::string line;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(std::getline(lines, line));
        const std::regex done(
            "DONE " + std::to_string(i + 1) + "/4 [0-9]+\\.[0-9]{2}s faces=" + expected[i].second +
            " work=[0-9]+x[0-9]+ " +
            std::regex_replace((out / expected[i].first).string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"));
        EXPECT_TRUE(std::regex_match(line, done)) << line;
        EXPECT_GT(fs::file_size(out / expected[i].first), 1000u);
    }
    EXPECT_EQ(fs::file_size(in / "astronaut planted.png") > 0, true) << "the sources stay";

    // The marks are retouched; the wall is left as it was.
    int w = 0, h = 0;
    const std::vector<float> result = pixelsOf(out / "astronaut planted.png", w, h);
    ASSERT_EQ(w, W);
    ASSERT_EQ(h, H);
    int changed = 0;
    for (const auto& mark : planted.marks)
        if (testing_support::measureHeal(result, planted, mark).ratio() < 0.7) ++changed;
    EXPECT_GE(changed, int(planted.marks.size()) / 2) << "of " << planted.marks.size() << " planted marks";

    int inputWidth = 0, inputHeight = 0;
    const std::vector<float> input = pixelsOf(in / "astronaut planted.png", inputWidth, inputHeight);
    const auto walls = testing_support::skinRegion(kPortraits, "astronaut.png", "wall");
    int wallPixels = 0, wallKept = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (!testing_support::insideAnyRegion(walls, x + 0.5, y + 0.5)) continue;
            const std::size_t i = (std::size_t(y) * W + x) * 4;
            const auto a = testing_support::labOfLinear(&input[i]), b = testing_support::labOfLinear(&result[i]);
            ++wallPixels;
            if (std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]) < 1) ++wallKept;
        }
    ASSERT_GT(wallPixels, 1000);
    EXPECT_GE(double(wallKept) / wallPixels, 0.99);

    // The alpha goes through as it came.
    int tw = 0, th = 0;
    const std::vector<float> translucent = pixelsOf(out / "translucent.png", tw, th);
    ASSERT_EQ(tw, cw);
    double worst = 0;
    for (std::size_t i = 3; i < translucent.size(); i += 4)
        worst = std::max(worst, double(std::abs(translucent[i] - coffee[i])));
    EXPECT_LT(worst, 1.5 / 255);
}

// The locale variables of the run, set for the scope and restored after it.
class Locale {
public:
    explicit Locale(const char* lang) {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        ::setenv("LANG", lang, 1);
    }
    ~Locale() {
        for (std::size_t i = 0; i < std::size(names); ++i) {
            if (saved_[i]) {
                ::setenv(names[i], saved_[i]->c_str(), 1);
            } else {
                ::unsetenv(names[i]);
            }
        }
    }

private:
    static constexpr const char* names[] = {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"};
    std::vector<std::optional<std::string>> saved_;
};

// OpenImageIO is mapped only for a file that needs it: not to start, not for a PNG (nor for the
// check of an earlier output in the way), and for a
// Photoshop file through the module beside the executable. A copy of the program without the
// module reports the Photoshop file as a format it does not support, and still retouches the PNG.
TEST_F(ProcessEndToEnd, OpenImageIOLoadsOnlyForAFileThatNeedsIt) {
    const fs::path in = folder.path() / "in", out = folder.path() / "out";
    fs::create_directories(in);
    fs::copy_file(kPortraits / "coffee.png", in / "coffee.png");
    fs::copy_file(fs::path(ZR_TEST_FIXTURES) / "loading" / "psd_rle.psd", in / "layers.psd");
    auto initialisesOpenImageIO = [&](const std::vector<std::string>& arguments) {
        setenv("LD_DEBUG", "libs", 1);
        const test::Outcome run = test::runProgram(arguments, folder.path());
        unsetenv("LD_DEBUG");
        return run.err.find("calling init: ") != std::string::npos &&
               run.err.find("libOpenImageIO.so") != std::string::npos;
    };
    EXPECT_FALSE(initialisesOpenImageIO({"version"}));
    EXPECT_FALSE(initialisesOpenImageIO({"process", (in / "coffee.png").string(), "-o", out.string()}));
    // Run again into the same folder: the earlier output is told from someone else's file by its
    // metadata alone, and written over.
    EXPECT_FALSE(initialisesOpenImageIO({"process", (in / "coffee.png").string(), "-o", out.string()}));
    EXPECT_TRUE(fs::exists(out / "coffee.png"));
    EXPECT_FALSE(fs::exists(out / "coffee 2.png"));
    EXPECT_TRUE(initialisesOpenImageIO({"process", (in / "layers.psd").string(), "-o", out.string()}));
    fs::remove_all(out);

    const fs::path program = copyOfProgram("without-module", true);
    const Locale russian("ru_RU.UTF-8");
    const test::Outcome run =
        test::runProgramAt(program.string(), {"process", in.string(), "-o", out.string()}, folder.path());
    fs::remove_all(program.parent_path());
    EXPECT_EQ(run.code, 1) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("ERROR 2/2 " + (in / "layers.psd").string() + " "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("не поддерживается"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::exists(out / "coffee.png")) << run.out;
}

// A copy of the program without its face models still retouches, and says once why it found
// no face instead of only printing faces=0.
// Another user's link planted in a shared output folder is never written through: the photograph
// fails with its ERROR line naming the link, the run ends with the failures' code, and what the
// link points at is as it was (a file is not replaced, a missing one not made, a folder not
// written into).
TEST_F(ProcessEndToEnd, NeverWritesThroughAnotherUsersLinkInASharedFolder) {
    const fs::path photo = folder.path() / "photo.jpg";
    fs::copy_file(kPortraits / "dark_skin_man_locs_white_wall.jpg", photo);
    const fs::path home = folder.path() / "home", shared = folder.path() / "shared";
    zr::test::makeSharedFolder(shared);
    struct Case {
        const char* what;
        const char* output;  // in the shared folder, where the link is planted
        fs::path pointsAt;
    };
    const Case cases[] = {
        {"an output file linked to an existing file", "out.jpg", home / "precious.jpg"},
        {"an output file linked to a missing file", "out.jpg", home / "new.jpg"},
        {"an output file linked to a folder", "out.jpg", home},
        {"an output folder linked to a folder", "results", home},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zr::test::writeFileText(home / "precious.jpg", "keep me");
        const auto before = zr::test::folderContents(home);
        const fs::path link = shared / c.output;
        if (!zr::test::plantLink(c.pointsAt, link)) GTEST_SKIP() << "another owner needs root";
        const test::Outcome run = test::runProgram({"process", photo.string(), "-o", link.string()}, folder.path());
        EXPECT_EQ(run.code, 1) << run.out;
        EXPECT_NE(run.out.find("ERROR 1/1 " + photo.string() + " "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(c.output), std::string::npos) << run.out;
        EXPECT_EQ(zr::test::folderContents(home), before);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);
        fs::remove(link);
    }
}

TEST_F(ProcessEndToEnd, ACopyWithoutFaceModelsSaysSo) {
    const fs::path in = folder.path() / "in", out = folder.path() / "out";
    fs::create_directories(in);
    fs::copy_file(kPortraits / "coffee.png", in / "first.png");
    fs::copy_file(kPortraits / "coffee.png", in / "second.png");
    const fs::path program = copyOfProgram("without-models", false);
    const test::Outcome run =
        test::runProgramAt(program.string(), {"process", in.string(), "-o", out.string()}, folder.path());
    fs::remove_all(program.parent_path());
    EXPECT_EQ(run.code, 0) << run.out;
    const std::regex notice("NOTICE face models missing or unreadable in [^\n]*without-models-[0-9]+/models: "
                            "faces are not detected\n");
    const auto said = std::distance(std::sregex_iterator(run.out.begin(), run.out.end(), notice), std::sregex_iterator());
    EXPECT_EQ(said, 1) << run.out;
    EXPECT_TRUE(fs::exists(out / "first.png")) << run.out;
    EXPECT_TRUE(fs::exists(out / "second.png")) << run.out;
}

TEST_F(ProcessEndToEnd, ErrorLinesComeInTheLanguageOfTheLocale) {
    const fs::path broken = folder.path() / "broken.jpg";
    std::ofstream(broken) << "not a photograph at all";
    struct Case {
        const char* lang;
        bool russian;
    };
    for (const Case row : {Case{"en_US.UTF-8", false}, Case{"ru_RU.UTF-8", true}}) {
        SCOPED_TRACE(row.lang);
        const Locale locale(row.lang);
        const test::Outcome run =
            test::runProgram({"process", broken.string(), "-o", (folder.path() / "out").string()}, folder.path());
        EXPECT_NE(run.code, 0);
        const auto line = run.out.find("ERROR ");
        ASSERT_NE(line, std::string::npos) << run.out;
        const std::string error = run.out.substr(line, run.out.find('\n', line) - line);
        EXPECT_NE(error.find("broken.jpg"), std::string::npos) << error;
        const bool cyrillic = run.out.find('\xD0') != std::string::npos || run.out.find('\xD1') != std::string::npos;
        EXPECT_EQ(cyrillic, row.russian) << run.out;
    }
}

}  // namespace
}  // namespace zr::cli
