// Writing a session's retouched photograph to a file: the small reference the render is
// checked against, the full-size render with its look, and the export itself, which writes
// nothing when saving the photograph over itself would change nothing.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>

#include "corrections/EffectiveSettings.h"
#include "engine/ImageIOError.h"
#include "engine/export/ExportOptions.h"
#include "engine/export/ExportTarget.h"
#include "session/DavurodSession.h"
#include "session/StandardizedPath.h"
#include "platform/FileDescriptor.h"
#include "platform/Files.h"

namespace zr::session {

using imaging::Image;

namespace {

constexpr double kReferenceSide = 256;

// The same file: the same path, or the same device and inode (another name of it through a
// link or a different spelling of its folders). Letter case is never folded: on these file
// systems two names that differ in case are two files.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    if (standardizedPath(a) == standardizedPath(b)) return true;
    struct stat first {
    }, second{};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool fileExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

}  // namespace

Image DavurodSession::referencePreview(const settings::DavurodSettings& settings,
                                       const std::optional<looks::ResolvedLook>& look) {
    const State current = state();
    const engine::Degradation degradation = engine_->degradation();
    const settings::DavurodSettings effective = corrections::effectiveSettings(settings, degradation);
    return referencePreview(effective, look, current, build(effective, degradation, current));
}

DavurodSession::Size DavurodSession::referencePreviewSize(Size photo) {
    const double longSide = std::max(photo.width, photo.height);
    const double s = longSide <= 1 ? 1.0 : std::min(1.0, kReferenceSide / longSide);
    return {std::max(1.0, std::round(photo.width * s)), std::max(1.0, std::round(photo.height * s))};
}

Image DavurodSession::referencePreview(const settings::DavurodSettings& settings,
                                       const std::optional<looks::ResolvedLook>& look, const State& state,
                                       const corrections::WorkCorrections& corrections,
                                       const std::optional<Image>& merged) {
    const Size small = referencePreviewSize(source_.pixelSize);
    const Image resized = engine::ImageOps::resize(source_.image, small.width, small.height);
    const double scale = small.width / source_.pixelSize.width;

    Image composed;
    {
        engine::KernelFaults::Scope scope(faults_);
        composed = compose(resized, corrections, settings, *state.analysis, scale, merged);
        throwRecordedFault();
    }
    return applyLook(composed, settings, look, scale, state);
}

engine::RenderedImage DavurodSession::renderForExport(const settings::DavurodSettings& settings,
                                                      const std::optional<looks::ResolvedLook>& look,
                                                      const engine::ExportTarget& target, std::stop_token stop,
                                                      bool inBands) {
    engine::KernelFaults::Scope scope(faults_);
    // One state and one build for the full render and its reference, so both show the same
    // analysis and corrections.
    const State current = state();
    const engine::Degradation degradation = engine_->degradation();
    const settings::DavurodSettings effective = corrections::effectiveSettings(settings, degradation);
    const corrections::WorkCorrections corrections = build(effective, degradation, current, stop);
    // What the builder lets go of goes to the layer's pool, from which the full-size render takes
    // its buffers.
    if (releaseCachesBeforeExport_) current.builder->releaseCaches();
    // Merged once: the reference reads it across the whole working grid for its few pixels.
    const std::optional<Image> merged = storedMerge(effective, current, corrections);
    const Image full = renderDavuroded(effective, current, corrections, merged);
    const Image looked = applyLook(full, effective, look, 1.0, current);
    const Image reference = referencePreview(effective, look, current, corrections, merged);
    throwIfStopped(stop);
    if (inBands) return target.renderInBands(looked, *engine_, reference, stop);
    return target.render(looked, *engine_, reference, stop);
}

engine::ExportResult DavurodSession::exportTo(const settings::DavurodSettings& settings,
                                              const std::filesystem::path& destination,
                                              const engine::ExportOptions& options, std::stop_token stop,
                                              DestinationLinks links) {
    // Saving over the photograph itself with nothing to change: nothing is rendered or touched.
    if (!settings.hasEffect() && !lookApplies(settings) && sameFile(destination, source_.url) &&
        engine::matchesSource(options, source_) && fileExists(destination))
        return engine::ExportResult{false, {}};

    // A missing look fails here, before the destination is examined.
    const std::optional<looks::ResolvedLook> look = resolveLook(settings);
    const engine::ResolvedExport resolved = engine::resolve(options, source_);
    platform::FileDescriptor folder(-1);
    if (links == DestinationLinks::replace) {
        const std::filesystem::path parent = destination.parent_path().empty() ? "." : destination.parent_path();
        folder = platform::FileDescriptor(platform::openFolderWithoutLinks(std::filesystem::absolute(parent)));
        if (folder.get() < 0) throw engine::ImageIOError::writeFailed(destination, errno);
        // A link at the name would be replaced by the commit; it is refused before the render.
        struct stat standing {};
        if (::fstatat(folder.get(), destination.filename().c_str(), &standing, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(standing.st_mode))
            throw engine::ImageIOError::linkAtDestination(destination);
        resolved.checkOverwrite(
            std::filesystem::path("/proc/self/fd/" + std::to_string(folder.get())) / destination.filename(),
            destination);
    } else {
        // A link at the destination is refused before the render (unless it is the user's own,
        // saved over in place); the write looks again.
        resolved.checkOverwrite(engine::ExportTarget::writtenFile(destination, source_.url), destination);
    }

    const engine::ExportTarget target{source_, destination, options, resolved,
                                      engine::outputColorSpace(options.colorSpace, source_)};
    // Rendered band by band as the encoder writes: a failure of the render fails the write,
    // which leaves nothing behind, and goes up the ladder as the render's own.
    return withRecovery("export", [&] {
        const engine::RenderedImage rendered = renderForExport(settings, look, target, stop, true);
        // Nothing is written once stopped (the last band checks the stop again before the
        // file is put in place).
        throwIfStopped(stop);
        return engine::ExportResult{true, target.write(rendered, folder.get())};
    });
}

}  // namespace zr::session
