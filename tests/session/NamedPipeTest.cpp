// A named pipe where a photograph is expected, or swapped in for it once it has been checked:
// every reader refuses it at once or reads the file it checked, and none waits for a writer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/ImageIOError.h"
#include "engine/export/ExportOptions.h"
#include "engine/export/InPlaceSaving.h"
#include "engine/loading/ImageTypeSniffer.h"
#include "engine/loading/LoadedImage.h"
#include "session/BatchWeight.h"
#include "support/FileText.h"
#include "support/TempHome.h"

namespace zr::session {
namespace {

namespace fs = std::filesystem;

// Runs `body` with a bound; a body stuck opening the pipe is let go by a writer opening and
// closing it, and counts as a failure.
bool finishesWithoutWaiting(const fs::path& pipe, const std::function<void()>& body) {
    auto running = std::async(std::launch::async, body);
    if (running.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
        running.get();
        return true;
    }
    const int writer = ::open(pipe.c_str(), O_RDWR | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
    running.wait();
    return false;
}

TEST(NamedPipe, EveryReaderRefusesItAtOnce) {
    zr::test::TempDir folder;
    const fs::path pipe = folder.path() / "photo.tif";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    engine::ExportOptions options;
    options.format = engine::ExportFormat::tiff;
    const engine::ResolvedExport tiff =
        engine::resolve(options, engine::LoadedImage::load(zr::test::fixturePath("loading/orientation1.tif")));
    struct Case {
        const char* name;
        std::function<void()> body;
    };
    const Case cases[] = {
        {"sniff", [&] { EXPECT_FALSE(engine::sniffImageType(pipe)); }},
        {"in-place format", [&] { EXPECT_FALSE(engine::inPlaceFormat(pipe)); }},
        {"load", [&] { EXPECT_THROW(engine::LoadedImage::load(pipe), engine::ImageIOError); }},
        {"weight", [&] { EXPECT_EQ(BatchWeight::of(pipe), BatchWeight::fallback()); }},
        {"overwrite check", [&] { EXPECT_THROW(tiff.checkOverwrite(pipe), engine::ImageIOError); }},
    };
    for (const Case& c : cases) EXPECT_TRUE(finishesWithoutWaiting(pipe, c.body)) << c.name << " waited on the pipe";
}

fs::path swappedPhoto;

// Moves the checked photograph aside and leaves a pipe at its name.
void swapInAPipe(const fs::path& path) {
    if (path != swappedPhoto) return;
    fs::rename(path, path.string() + ".moved");
    ::mkfifo(path.c_str(), 0600);
}

TEST(NamedPipe, APipeSwappedInAfterTheCheckIsNeverOpened) {
    zr::test::TempDir folder;
    swappedPhoto = folder.path() / "photo.jpg";
    fs::copy_file(zr::test::fixturePath("loading/jpeg_srgb.jpg"), swappedPhoto);
    engine::LoadedImage::setAfterCheckHook(swapInAPipe);
    std::optional<engine::LoadedImage> loaded;
    EXPECT_TRUE(finishesWithoutWaiting(swappedPhoto, [&] { loaded = engine::LoadedImage::load(swappedPhoto); }));
    engine::LoadedImage::setAfterCheckHook(nullptr);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->pixelSize.width, 64);
    EXPECT_TRUE(fs::is_fifo(swappedPhoto));
}

}  // namespace
}  // namespace zr::session
