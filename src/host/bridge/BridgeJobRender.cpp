#include "host/bridge/BridgeJobRender.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "engine/export/ExportFormat.h"
#include "engine/export/ExportOptions.h"
#include "engine/export/ExportTarget.h"
#include "engine/loading/LoadedImage.h"
#include "platform/FileDescriptor.h"
#include "platform/Files.h"
#include "settings/StickyTaste.h"

namespace zr::host::bridge {
namespace {

// The paths as the policy sees them now; refused: BridgeError.
ResolvedPaths resolveAgain(const ResolvedPaths& paths) {
    std::optional<ResolvedPaths> again = resolvePaths(paths.input.string(), paths.output.string());
    if (!again) throw BridgeError::pathNotAllowed();
    return *again;
}

bool sameObject(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Clears the engine's caches however the render ends.
class CacheClearing {
public:
    explicit CacheClearing(const engine::DavurodEngine& engine) : engine_(engine) {}
    ~CacheClearing() { engine_.clearCaches(); }
    CacheClearing(const CacheClearing&) = delete;
    CacheClearing& operator=(const CacheClearing&) = delete;

private:
    const engine::DavurodEngine& engine_;
};

}  // namespace

engine::ExportOptions bridgeExportOptions() {
    engine::ExportOptions options;
    options.format = engine::ExportFormat::tiff;
    options.bitDepth = engine::ExportBitDepth::automatic;
    options.jpegQuality = 0.98;
    options.colorSpace = engine::ExportColorSpace::original;
    options.keepMetadata = true;
    return options;
}

bool renderBridgeJob(const BridgeRenderRequest& request, const std::shared_ptr<engine::DavurodEngine>& engine,
                     looks::LookResolving& looks, const session::SessionOptions& options,
                     const BridgeRenderHooks& hooks) {
    const CacheClearing clearing(*engine);
    const ResolvedPaths first = resolveAgain(request.paths);

    // The folder is opened once, with no link anywhere on its way, and everything after this
    // happens in it: a link planted in the path later is never followed.
    const platform::FileDescriptor folder(platform::openFolderWithoutLinks(first.input.parent_path()));
    if (folder.get() < 0) throw BridgeError::pathNotAllowed();
    const platform::FileDescriptor input(platform::openRegularFileAt(folder.get(), first.input.filename().string()));
    if (input.get() < 0) throw BridgeError::pathNotAllowed();
    struct stat folderInfo {};
    struct stat inputInfo {};
    if (::fstat(folder.get(), &folderInfo) != 0 || ::fstat(input.get(), &inputInfo) != 0)
        throw BridgeError::pathNotAllowed();

    session::DavurodSession session(engine::LoadedImage::load(input.get(), first.input), engine, looks, options);
    const settings::DavurodSettings settings =
        request.preset ? *request.preset
                       : settings::StickyTaste::withTaste(session.autoSettingsWithRecovery(), request.taste);

    // The last check: the policy still holds and its folder is still the one opened.
    const ResolvedPaths last = resolveAgain(first);
    struct stat lastFolder {};
    if (::stat(last.output.parent_path().c_str(), &lastFolder) != 0 || !sameObject(lastFolder, folderInfo))
        throw BridgeError::pathNotAllowed();
    const std::string outputName = last.output.filename().string();

    const std::optional<looks::ResolvedLook> look = session.resolveLook(settings);
    const engine::ExportOptions exportOptions = bridgeExportOptions();
    // Nothing to do: nothing changes and the output is the TIFF input itself, compared by name
    // exactly or as the same file (never by a lower-cased name: on this file system two names
    // that differ only in case are two files).
    struct stat outputInfo {};
    const bool outputExists = ::fstatat(folder.get(), outputName.c_str(), &outputInfo, AT_SYMLINK_NOFOLLOW) == 0;
    const bool outputIsInput = outputExists && (last.output == last.input || sameObject(outputInfo, inputInfo));
    if (!settings.hasEffect() && !look && outputIsInput &&
        engine::formatMatches(session.source().type, exportOptions.format))
        return false;

    const engine::ResolvedExport resolved = engine::resolve(exportOptions, session.source());
    // Refused before the render rather than after it (the write checks again at its commit).
    resolved.checkOverwrite(std::filesystem::path("/proc/self/fd/" + std::to_string(folder.get())) / outputName,
                            last.output);
    const engine::ExportTarget target{session.source(), last.output, exportOptions, resolved,
                                      engine::outputColorSpace(exportOptions.colorSpace, session.source())};
    const engine::RenderedImage rendered =
        session.withRecovery("export", [&] { return session.renderForExport(settings, look, target); });
    if (hooks.beforeWrite) hooks.beforeWrite(last);
    target.write(rendered, folder.get());
    return true;
}

}  // namespace zr::host::bridge
