// Where a run's photographs go: beside them with " Zorvika", into a folder, into one named file,
// with a suffix, or over themselves; names stay apart within the run.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/export/ExportDestination.h"
#include "support/TempHome.h"

namespace zr::engine {
namespace {

namespace fs = std::filesystem;

TEST(ExportDestination, TargetsByRequest) {
    test::TempDir dir;
    const fs::path photo = dir.path() / "in" / "Portrait.jpg";
    const fs::path out = dir.path() / "out";
    struct Row {
        const char* label;
        ExportDestinationRequest request;
        std::size_t count;
        fs::path expected;
    };
    const Row rows[] = {
        {"beside", {}, 2, dir.path() / "in" / "Portrait Zorvika.png"},
        {"beside, suffix", {std::nullopt, "-r", false}, 2, dir.path() / "in" / "Portrait-r.png"},
        {"folder", {out, "", false}, 2, out / "Portrait.png"},
        {"folder, suffix", {out, "_x", false}, 2, out / "Portrait_x.png"},
        {"file", {out / "chosen.tif", "", false}, 1, out / "chosen.tif"},
        {"file-like folder of a run", {out / "chosen.tif", "", false}, 2, out / "chosen.tif" / "Portrait.png"},
        {"overwrite", {out, "-r", true}, 1, photo},
    };
    for (const Row& row : rows) {
        ExportDestination destination(row.request, {photo});
        EXPECT_EQ(destination.target(photo, row.count, "png"), row.expected) << row.label;
    }
}

TEST(ExportDestination, NamesStayApartWithinTheRunAndBesideEarlierFiles) {
    test::TempDir dir;
    const fs::path a = dir.path() / "a" / "Photo.jpg", b = dir.path() / "b" / "Photo.jpg";
    fs::create_directories(dir.path() / "out");
    std::ofstream(dir.path() / "out" / "Photo.jpg") << "earlier";
    ExportDestination destination({dir.path() / "out", "", false}, {a, b});
    EXPECT_EQ(destination.target(a, 2, "jpg"), dir.path() / "out" / "Photo 2.jpg");
    EXPECT_EQ(destination.target(b, 2, "jpg"), dir.path() / "out" / "Photo 3.jpg");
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
    const Row rows[] = {
        {"file", {"/tmp/out.png", "", false}, 1, original, ExportFormat::png},
        {"file, format asked", {"/tmp/out.png", "", false}, 1, jpeg, ExportFormat::jpeg},
        {"file, unknown extension", {"/tmp/out.xyz", "", false}, 1, original, ExportFormat::original},
        {"run of two", {"/tmp/out.png", "", false}, 2, original, ExportFormat::original},
        {"overwrite", {"/tmp/out.png", "", true}, 1, original, ExportFormat::original},
        {"folder", {"/tmp/out", "", false}, 1, original, ExportFormat::original},
    };
    for (const Row& row : rows) {
        const ExportDestination destination(row.request, {});
        EXPECT_EQ(destination.options(row.asked, row.count).format, row.expected) << row.label;
    }
}

}  // namespace
}  // namespace zr::engine
