#include "engine/export/ExportTarget.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <new>
#include <string>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "engine/DavurodEngine.h"
#include "engine/export/ExportMetadata.h"
#include "engine/export/ImageEncoder.h"
#include "engine/ImageIOError.h"
#include "platform/Files.h"
#include "platform/Uuid.h"

namespace zr::engine {
namespace {

struct Attempt {
    bool withMetadata;
    bool tagged;
};

// Rows rendered as the encoder reads them, with the render's own failure kept apart from the
// encoder's and the file's: it passes through the writer as it was thrown.
class KeptFailureSupply final : public RowSupply {
public:
    KeptFailureSupply(std::shared_ptr<RowSupply> rows, std::exception_ptr& failure)
        : rows_(std::move(rows)), failure_(failure) {}
    const std::uint8_t* row(int y) override {
        try {
            return rows_->row(y);
        } catch (...) {
            failure_ = std::current_exception();
            throw;
        }
    }
    void finish() override {
        try {
            rows_->finish();
        } catch (...) {
            failure_ = std::current_exception();
            throw;
        }
    }

private:
    std::shared_ptr<RowSupply> rows_;
    std::exception_ptr& failure_;
};

}  // namespace

std::filesystem::path ExportTarget::writtenFile(const std::filesystem::path& destination,
                                               const std::filesystem::path& source) {
    struct stat standing {};
    if (::lstat(destination.c_str(), &standing) != 0 || !S_ISLNK(standing.st_mode)) return destination;
    std::error_code error;
    const auto absolute = [&](const std::filesystem::path& path) {
        return std::filesystem::absolute(path, error).lexically_normal();
    };
    if (source.empty() || absolute(destination) != absolute(source)) throw ImageIOError::linkAtDestination(destination);
    try {
        return platform::ownLinkTarget(destination);
    } catch (const std::filesystem::filesystem_error&) {
        throw ImageIOError::linkAtDestination(destination);
    }
}

std::vector<ExportWarning> ExportTarget::write(const RenderedImage& rendered, int folderDescriptor) const {
    const std::string name = url.filename().string();
    // An image that comes without its profile is tagged with the output colour space's.
    RenderedImage image = rendered;
    if (image.iccProfile.empty() && colorSpace) image.iccProfile = colorSpace->iccData();
    std::exception_ptr renderFailure;
    if (image.supply) image.supply = std::make_shared<KeptFailureSupply>(image.supply, renderFailure);
    const std::filesystem::path folder = url.parent_path().empty() ? std::filesystem::path(".") : url.parent_path();
    if (folderDescriptor < 0) std::filesystem::create_directories(folder);
    const std::filesystem::path file = folderDescriptor < 0 ? writtenFile(url, source.url) : url;

    const bool wanted =
        options.keepMetadata && source.metadata &&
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

    platform::AtomicWriteOptions writeOptions;
    // Runs once the file is complete: only then is the destination checked, and a file that
    // was not there when checked is never replaced by the rename.
    writeOptions.folder = folderDescriptor;
    writeOptions.newFileModeLimit = source.permissions;
    writeOptions.beforeCommit = [&] {
        // What stands at the name now is looked at, never followed.
        struct stat standing {};
        if (folderDescriptor < 0) {
            const bool present = ::lstat(file.c_str(), &standing) == 0;
            if (present && S_ISLNK(standing.st_mode)) throw ImageIOError::linkAtDestination(url);
            resolved.checkOverwrite(file, url);
            return present ? platform::Overwrite::replace : platform::Overwrite::refuse;
        }
        const bool present = ::fstatat(folderDescriptor, name.c_str(), &standing, AT_SYMLINK_NOFOLLOW) == 0;
        if (present && S_ISLNK(standing.st_mode)) throw ImageIOError::linkAtDestination(url);
        if (present && !S_ISREG(standing.st_mode)) throw ImageIOError::writeFailed(name);
        resolved.checkOverwrite(std::filesystem::path("/proc/self/fd/" + std::to_string(folderDescriptor)) / name, url);
        return present ? platform::Overwrite::replace : platform::Overwrite::refuse;
    };
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        const Attempt& attempt = attempts[i];
        writeOptions.temporaryName = "." + platform::makeUUIDText() + "." + resolved.fileExtension;
        std::exception_ptr failure;
        try {
            platform::writeFileAtomically(
                file,
                [&](platform::FileSink& sink) {
                    std::optional<OutputMetadata> metadata;
                    if (attempt.withMetadata) {
                        try {
                            metadata = outputMetadata(*source.metadata, image.width, image.height, sRGBOutput);
                        } catch (const std::runtime_error& error) {
                            throw MetadataRefused(error.what());
                        }
                    }
                    EncodeRequest request{resolved.format, options.jpegQuality, attempt.tagged,
                                          metadata ? &*metadata : nullptr};
                    try {
                        encodeImage(image, sink, request);
                    } catch (const MetadataRefused&) {
                        if (sink.error() != 0) throwWriteError(sink);  // the write failed first
                        throw;
                    }
                    // Every row rendered and checked before the file is put in place.
                    if (image.supply) image.supply->finish();
                },
                writeOptions);
        } catch (...) {
            failure = std::current_exception();
        }
        // The render's failure (an engine error, a stop, a damaged render) is not the file's.
        if (failure && renderFailure) std::rethrow_exception(renderFailure);
        if (failure) try {
                std::rethrow_exception(failure);
            } catch (const MetadataRefused& error) {
                // The encoder would not take the metadata or the mark: the next attempt goes without.
                if (i + 1 < attempts.size()) continue;
                logLine("export " + name + " not written: " + error.what());
                throw ImageIOError::writeFailed(name);
            } catch (const ImageIOError&) {
                throw;
            } catch (const std::bad_alloc&) {
                throw;  // the engine's memory failure, not the file's
            } catch (const std::system_error& error) {
                // A failed write (a full disk, the file-size limit, no permission) or a file that
                // appeared at the destination meanwhile: the destination is as it was.
                logLine("export " + name + " not written: " + error.what());
                // Another user's link put at the name after it was looked at.
                if (error.code() == std::errc::too_many_symbolic_link_levels)
                    throw ImageIOError::linkAtDestination(url);
                throw ImageIOError::writeFailed(url, error.code().category() == std::system_category() ||
                                                             error.code().category() == std::generic_category()
                                                         ? error.code().value()
                                                         : 0);
            } catch (const std::exception& error) {
                // The encoder's own failure.
                logLine("export " + name + " not written: " + error.what());
                throw ImageIOError::writeFailed(name);
            }
        if (wanted && !attempt.withMetadata) {
            logLine("export " + name + " written without metadata");
            return {ExportWarning::metadataDropped};
        }
        return {};
    }
    throw ImageIOError::writeFailed(name);
}

}  // namespace zr::engine
