// One fuzzing input: the bytes as a file, loaded, a corner rendered, and a thumbnail made.
// Loading may refuse a file only with ImageIOError (or std::bad_alloc when memory runs out);
// anything else escaping, a crash or a sanitizer report is a finding.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "engine/ImageIOError.h"
#include "engine/export/Thumbnail.h"
#include "engine/loading/LoadedImage.h"
#include "platform/imaging/Context.h"

namespace {

namespace fs = std::filesystem;

const fs::path& workFolder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "zr-fuzz-loading-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return fs::path(pattern);
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using zr::engine::LoadedImage;
    // The content picks the decoder; the name picks the raw-extension and thumbnail paths.
    static const char* const names[] = {"input.img", "input.dng", "input.jpg", "input.nef"};
    const fs::path path = workFolder() / names[size == 0 ? 0 : data[size - 1] % 4];
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    try {
        LoadedImage loaded = LoadedImage::load(path);
        // The colour conversion runs where pixels are rendered: a corner of them.
        const int width = std::min(int(loaded.pixelSize.width), 32),
                  height = std::min(int(loaded.pixelSize.height), 32);
        std::vector<float> pixels(std::size_t(width) * std::size_t(height) * 4);
        zr::imaging::ContextOptions options;
        options.name = "fuzz";
        zr::imaging::Context context(options);
        context.render(loaded.image, zr::imaging::Rect(0, 0, width, height), zr::imaging::PixelFormat::RGBAf,
                       std::size_t(width) * 16, pixels.data());
    } catch (const zr::engine::ImageIOError&) {
    } catch (const std::bad_alloc&) {
    }
    zr::engine::makeThumbnail(path, 64);
    std::error_code ignored;
    fs::remove(path, ignored);
    return 0;
}
