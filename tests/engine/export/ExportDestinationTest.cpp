// Where a run's photographs go: beside them with " Zorvika", into a folder, into one named file,
// with a suffix, or over themselves; names stay apart within the run.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "engine/export/ExportDestination.h"
#include "support/TempHome.h"

namespace zr::engine {
namespace {

namespace fs = std::filesystem;

TEST(ExportDestination, TargetsByRequest) {
    test::TempDir dir;
    const fs::path photo = dir.path() / "in" / "Portrait.jpg";
    const fs::path out = dir.path() / "out";
    // Existing folders whose names look like file names.
    fs::create_directories(out / "shoot.2024");
    fs::create_directories(out / "q_0.5");
    struct Row {
        const char* label;
        ExportDestinationRequest request;
        std::size_t count;
        fs::path expected;
    };
    // An output path that does not exist yet is read by the count: chosen.tif is the file itself
    // for one photograph and a folder for two. An existing folder stays a folder even for one.
    // Without a suffix in the request, a name beside the source gains the default one and a name
    // in a folder gains none. Overwrite returns the source path whatever folder, suffix or
    // extension was asked.
    const Row rows[] = {
        {"beside", {}, 2, dir.path() / "in" / "Portrait Zorvika.png"},
        {"beside, suffix", {std::nullopt, "-r", false}, 2, dir.path() / "in" / "Portrait-r.png"},
        {"folder", {out, "", false}, 2, out / "Portrait.png"},
        {"folder, suffix", {out, "_x", false}, 2, out / "Portrait_x.png"},
        {"file", {out / "chosen.tif", "", false}, 1, out / "chosen.tif"},
        {"file-like folder of a run", {out / "chosen.tif", "", false}, 2, out / "chosen.tif" / "Portrait.png"},
        {"overwrite", {out, "-r", true}, 1, photo},
        {"existing folder with a dot", {out / "shoot.2024", "", false}, 1, out / "shoot.2024" / "Portrait.png"},
        {"existing folder q_0.5", {out / "q_0.5", "", false}, 1, out / "q_0.5" / "Portrait.png"},
    };
    for (const Row& row : rows) {
        // A destination remembers the names it gave out, so each row builds its own and no row can
        // push another to a numbered name.
        ExportDestination destination(row.request, {photo});
        EXPECT_EQ(destination.target(photo, row.count, "png"), row.expected) << row.label;
    }
}

TEST(ExportDestination, NamesStayApartWithinTheRunAndBesideEarlierFiles) {
    test::TempDir dir;
    const fs::path a = dir.path() / "a" / "Photo.jpg", b = dir.path() / "b" / "Photo.jpg";
    fs::create_directories(dir.path() / "out");
    // The name is taken on disk before the run starts, so numbering begins at 2.
    std::ofstream(dir.path() / "out" / "Photo.jpg") << "earlier";
    ExportDestination destination({dir.path() / "out", "", false}, {a, b});
    EXPECT_EQ(destination.target(a, 2, "jpg"), dir.path() / "out" / "Photo 2.jpg");
    // Photo 2.jpg was given out but not written, so only the destination's own memory can move b
    // on to 3.
    EXPECT_EQ(destination.target(b, 2, "jpg"), dir.path() / "out" / "Photo 3.jpg");

    // Eight photographs of one name from eight folders: eight files, none written twice.
    std::vector<fs::path> photographs;
    for (int i = 0; i < 8; ++i) photographs.push_back(dir.path() / ("card" + std::to_string(i)) / "IMG_0001.jpg");
    ExportDestination many({dir.path() / "many", "", false}, photographs);
    std::set<fs::path> targets;
    for (const fs::path& photograph : photographs) {
        const fs::path target = many.target(photograph, photographs.size(), "jpg");
        // An output stream creates no folders and by default fails without throwing, so the folder
        // has to exist before the write.
        fs::create_directories(target.parent_path());
        std::ofstream(target) << "written";
        // A set drops repeated paths, so a size of eight proves that no two photographs shared a
        // target.
        targets.insert(target);
    }
    EXPECT_EQ(targets.size(), 8u);
}

TEST(ExportDestination, AnOutputFileNamesTheFormatOnlyWhenTheRequestLeftItOpen) {
    ExportOptions original;
    ExportOptions jpeg;
    jpeg.format = ExportFormat::jpeg;
    struct Row {
        const char* label;
        ExportDestinationRequest request;
        std::size_t count;
        ExportOptions asked;
        ExportFormat expected;
    };
    // The extension sets the format only if none was asked, the run has one photograph, nothing is
    // overwritten and the extension is known. Otherwise the asked format stays: .xyz keeps
    // original, and jpeg survives a .png name.
    const Row rows[] = {
        {"file", {"/tmp/out.png", "", false}, 1, original, ExportFormat::png},
        {"file, format asked", {"/tmp/out.png", "", false}, 1, jpeg, ExportFormat::jpeg},
        {"file, unknown extension", {"/tmp/out.xyz", "", false}, 1, original, ExportFormat::original},
        {"run of two", {"/tmp/out.png", "", false}, 2, original, ExportFormat::original},
        {"overwrite", {"/tmp/out.png", "", true}, 1, original, ExportFormat::original},
        {"folder", {"/tmp/out", "", false}, 1, original, ExportFormat::original},
    };
    for (const Row& row : rows) {
        // The format is chosen without looking at the photographs, so the list can be empty.
        const ExportDestination destination(row.request, {});
        EXPECT_EQ(destination.options(row.asked, row.count).format, row.expected) << row.label;
    }
}

}  // namespace
}  // namespace zr::engine
