// Helpers shared by the decoders.
#include <limits>
#include <new>

#include "engine/DavurodEngine.h"
#include "engine/loading/ImageDecoder.h"

namespace zr::engine {

std::shared_ptr<std::uint8_t[]> allocatePixels(std::size_t rowBytes, int height) {
    // Dividing keeps the check itself from overflowing: for height 4, rowBytes may be at most a
    // quarter of the size_t range.
    if (height < 1 || rowBytes == 0 || rowBytes > std::numeric_limits<std::size_t>::max() / std::size_t(height)) {
        return nullptr;
    }
    std::size_t bytes = rowBytes * std::size_t(height);
    // The bytes start uninitialised, so the caller has to fill every row. Failure comes back as
    // nullptr, which the decoders turn into std::bad_alloc.
    auto* memory = new (std::nothrow) std::uint8_t[bytes];
    if (memory == nullptr) return nullptr;
    return std::shared_ptr<std::uint8_t[]>(memory);
}

void logLibraryWarning(const std::string& library, const std::string& text) {
    std::string line = library + ": " + text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    logLine(line);
}

}  // namespace zr::engine
