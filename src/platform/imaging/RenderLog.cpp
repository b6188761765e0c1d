/*
 * Keeps two process-wide records behind separate locks: the receiver of pass timings, and a table
 * of live images keyed by address. Renders fetch the receiver through currentPassLog and call it
 * outside the lock, while trackHeldImage and untrackHeldImage maintain the table that
 * heldImagesReport turns into text. Formatting a pass is independent of both.
 */
#include "platform/imaging/RenderLog.h"

#include "platform/imaging/Context.h"
#include "platform/imaging/PixelMemory.h"
#include "platform/imaging/detail/RenderLogSink.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace zr::imaging {

namespace {

using Log = std::function<void(const PassRecord&)>;

// Swapped whole, so a render that already holds the previous receiver keeps it alive.
struct LogSlot {
    std::mutex mutex;
    std::shared_ptr<const Log> log;
};

LogSlot& logSlot() {
    static LogSlot* slot = new LogSlot;  // never destroyed: renders may run during exit
    return *slot;
}

}  // namespace

void setPassLog(std::function<void(const PassRecord&)> log) {
    // An empty function becomes a null pointer, so callers of currentPassLog test the pointer
    // alone. The copy is made before the lock is taken.
    std::shared_ptr<const Log> next = log ? std::make_shared<const Log>(std::move(log)) : nullptr;
    std::lock_guard lock(logSlot().mutex);
    logSlot().log = std::move(next);
}

std::string formatPassLine(const PassRecord& pass) {
    char line[256];
    // Megabytes are millions of bytes here: 3,000,000 read and 1,500,000 written print as 4.5 MB.
    // Text beyond the buffer is cut by snprintf.
    std::snprintf(line, sizeof line, "PASS %s %dx%d %s %.2f ms %.1f MB idle %.2f ms of %d\n", pass.node.c_str(),
                  pass.width, pass.height, pass.format.c_str(), pass.milliseconds,
                  double(pass.bytesRead + pass.bytesWritten) / 1e6, pass.idleMilliseconds, pass.workers);
    return line;
}

namespace {

struct HeldImage {
    std::string node;
    int width = 0;
    int height = 0;
    std::string format;
    std::size_t bytes = 0;
};

struct HeldImages {
    std::mutex mutex;
    std::map<const void*, HeldImage> images;
};

HeldImages& heldImages() {
    static HeldImages* held = new HeldImages;  // never destroyed: images may be freed during exit
    return *held;
}

std::size_t residentBytes() {
    // On Linux the first two fields are total and resident size in pages, hence the page size
    // below. If the file cannot be read, the result is 0.
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * std::size_t(::sysconf(_SC_PAGESIZE));
}

}  // namespace

std::string heldImagesReport() {
    std::vector<HeldImage> images;
    {
        // Copies the entries so that sorting and formatting do not hold up threads that track or
        // free images.
        std::lock_guard lock(heldImages().mutex);
        for (const auto& [key, image] : heldImages().images) images.push_back(image);
    }
    if (images.empty()) return {};
    std::sort(images.begin(), images.end(), [](const HeldImage& a, const HeldImage& b) { return a.bytes > b.bytes; });
    std::size_t total = 0;
    // Images too small for a line of their own still count in the total.
    for (const HeldImage& image : images) total += image.bytes;
    char line[256];
    std::snprintf(
        line, sizeof line,
        "HELD total %.1f MB in %zu images, buffers in use %.1f MB, arrays %.1f MB, pooled %.1f MB, resident %.1f MB\n",
        double(total) / 1e6, images.size(), double(bytesAllocated()) / 1e6, double(pixelArrayBytes()) / 1e6,
        double(pooledPixelBytes()) / 1e6, double(residentBytes()) / 1e6);
    std::string report = line;
    for (const HeldImage& image : images) {
        // Sorted by size, so the first image below 1,048,576 bytes ends the list.
        if (image.bytes < (std::size_t(1) << 20)) break;
        std::snprintf(line, sizeof line, "HELD %s %dx%d %s %.1f MB\n", image.node.c_str(), image.width, image.height,
                      image.format.c_str(), double(image.bytes) / 1e6);
        report += line;
    }
    return report;
}

namespace detail {

void trackHeldImage(const void* key, const char* node, int width, int height, std::string_view format,
                    std::size_t bytes) {
    std::lock_guard lock(heldImages().mutex);
    // Assignment replaces an entry already under this key. `node` must not be null, as a
    // std::string is built from it.
    heldImages().images[key] = HeldImage{node, width, height, std::string(format), bytes};
}

void untrackHeldImage(const void* key) {
    std::lock_guard lock(heldImages().mutex);
    // Erasing an unknown key does nothing, so an image that was not tracked may be passed too.
    heldImages().images.erase(key);
}

// The returned pointer shares ownership: a receiver replaced by setPassLog stays alive, and may
// still be called, until its last holder lets go.
std::shared_ptr<const std::function<void(const PassRecord&)>> currentPassLog() {
    std::lock_guard lock(logSlot().mutex);
    return logSlot().log;
}

}  // namespace detail

}  // namespace zr::imaging
