/*
 * Copies the Exif, IPTC and XMP blocks that Exiv2 finds in a file into an ImageMetadata, block by
 * block and just where the target is still empty. prepareExiv2 runs first on each call and does
 * its work once per process. The mutex is shared with Exiv2 through a callback, which locks or
 * unlocks it as the library asks.
 */
#include "engine/loading/SourceMetadata.h"

#include <mutex>

#include <exiv2/exiv2.hpp>

#include "engine/loading/ImageDecoder.h"

namespace zr::engine {
namespace {

std::mutex xmpRegistry;

// Exiv2 registers the XMP namespaces it meets while parsing in one process-wide table.
void lockXmpRegistry(void*, bool lock) {
    if (lock) {
        xmpRegistry.lock();
    } else {
        xmpRegistry.unlock();
    }
}

}  // namespace

void prepareExiv2() {
    static std::once_flag once;
    // Threads that arrive during the first call wait here until the set-up is complete.
    std::call_once(once, [] {
        Exiv2::XmpParser::initialize(lockXmpRegistry, nullptr);
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
        Exiv2::LogMsg::setHandler([](int level, const char* text) {
            if (level >= Exiv2::LogMsg::warn && text != nullptr) logLibraryWarning("exiv2", text);
        });
    });
}

void readSourceMetadata(const std::filesystem::path& path, ImageMetadata& into) {
    prepareExiv2();
    try {
        auto image = Exiv2::ImageFactory::open(path.string());
        if (!image.get()) return;
        image->readMetadata();
        if (into.exif.empty() && !image->exifData().empty()) {
            Exiv2::Blob blob;
            // The encoder needs a definite byte order, so an image that reports none is written as
            // little-endian.
            Exiv2::ByteOrder order =
                image->byteOrder() == Exiv2::invalidByteOrder ? Exiv2::littleEndian : image->byteOrder();
            Exiv2::ExifParser::encode(blob, order, image->exifData());
            into.exif.assign(blob.begin(), blob.end());
        }
        if (into.iptc.empty() && !image->iptcData().empty()) {
            Exiv2::DataBuf buffer = Exiv2::IptcParser::encode(image->iptcData());
            into.iptc.assign(buffer.pData_, buffer.pData_ + buffer.size_);
        }
        if (into.xmp.empty() && !image->xmpPacket().empty()) {
            const std::string& packet = image->xmpPacket();
            into.xmp.assign(packet.begin(), packet.end());
        }
    } catch (const std::exception& error) {
        // Blocks copied before the exception stay in `into`.
        logLibraryWarning("exiv2", error.what());
    }
}

}  // namespace zr::engine
