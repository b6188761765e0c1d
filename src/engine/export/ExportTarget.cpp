#include "engine/export/ExportTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "engine/DavurodEngine.h"
#include "engine/export/ExportMetadata.h"
#include "engine/export/ImageEncoder.h"
#include "engine/ImageIOError.h"
#include "platform/Uuid.h"

namespace zr::engine {
namespace {

struct Attempt {
    bool withMetadata;
    bool tagged;
};

// A temporary file that is removed unless it was moved into place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~TemporaryFile() { remove(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void remove() {
        if (!path_.empty()) ::unlink(path_.c_str());
        path_.clear();
    }
    void release() { path_.clear(); }

private:
    std::filesystem::path path_;
};

bool syncPath(const std::filesystem::path& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// Creates the file exclusively, so that a name that was free when chosen is never a file
// someone else has just made.
bool createExclusively(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The replaced file's mode, and its owner where the process may set it.
void takeOverPermissions(const std::filesystem::path& from, const std::filesystem::path& to) {
    struct stat old {};
    if (::stat(from.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return;
    ::chmod(to.c_str(), old.st_mode & 07777);
    if (::chown(to.c_str(), old.st_uid, old.st_gid) != 0) {
        // Only the owner's group may be ours to give; the mode is what matters most.
        [[maybe_unused]] int ignored = ::chown(to.c_str(), static_cast<uid_t>(-1), old.st_gid);
        ::chmod(to.c_str(), old.st_mode & 07777);
    }
}

}  // namespace

std::vector<ExportWarning> ExportTarget::write(const RenderedImage& rendered) const {
    const std::string name = url.filename().string();
    // An image that comes without its profile is tagged with the output colour space's.
    RenderedImage image = rendered;
    if (image.iccProfile.empty() && colorSpace) image.iccProfile = colorSpace->iccData();
    const std::filesystem::path folder = url.parent_path().empty() ? std::filesystem::path(".") : url.parent_path();
    std::filesystem::create_directories(folder);

    const bool wanted = options.keepMetadata && source.metadata &&
                        !(source.metadata->exif.empty() && source.metadata->iptc.empty() && source.metadata->xmp.empty());
    std::vector<Attempt> attempts{{wanted, true}};
    if (wanted) attempts.push_back({false, true});
    if (resolved.format == ExportFormat::heic) attempts.push_back({false, false});

    // The kept Exif colour space must agree with the profile written; no profile reads as sRGB.
    bool sRGBOutput = true;
    if (wanted && !image.iccProfile.empty()) {
        auto space = color::ColorSpace::fromICC(image.iccProfile.data(), image.iccProfile.size());
        sRGBOutput = space && space->isEquivalent(*color::ColorSpace::sRGB());
    }
    std::optional<TemporaryFile> written;
    bool droppedMetadata = false;
    for (const Attempt& attempt : attempts) {
        TemporaryFile temporary(folder / ("." + platform::makeUUIDText() + "." + resolved.fileExtension));
        if (!createExclusively(temporary.path())) {
            temporary.release();
            throw ImageIOError::writeFailed(name);
        }
        try {
            std::optional<OutputMetadata> metadata;
            if (attempt.withMetadata) metadata = outputMetadata(*source.metadata, image.width, image.height, sRGBOutput);
            EncodeRequest request{resolved.format, options.jpegQuality, attempt.tagged, metadata ? &*metadata : nullptr};
            encodeImage(image, temporary.path(), request);
        } catch (const std::runtime_error&) {
            continue;  // metadata or mark refused: the next attempt goes without
        }
        // A file that cannot be flushed to disk is not written, whatever the encoder said.
        if (!syncPath(temporary.path(), O_RDONLY)) continue;
        written.emplace(temporary.path());
        temporary.release();
        droppedMetadata = wanted && !attempt.withMetadata;
        break;
    }
    if (!written) throw ImageIOError::writeFailed(name);

    resolved.checkOverwrite(url);
    takeOverPermissions(url, written->path());
    if (::rename(written->path().c_str(), url.c_str()) != 0) throw ImageIOError::writeFailed(name);
    written->release();
    syncPath(folder, O_RDONLY | O_DIRECTORY);

    if (droppedMetadata) {
        logLine("export " + name + " written without metadata");
        return {ExportWarning::metadataDropped};
    }
    return {};
}

}  // namespace zr::engine
