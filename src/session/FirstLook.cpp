// The first look: the whole retouch of a photograph at the canvas's size.
#include "session/FirstLook.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "analysis/FaceDetection.h"
#include "engine/EngineError.h"
#include "engine/ImageOps.h"
#include "engine/loading/ImageTypeSniffer.h"
#include "engine/loading/TiffStructure.h"
#include "platform/SystemLog.h"
#include "platform/imaging/PixelFormat.h"

namespace zr::session {
namespace {

// With ZR_DIAG, the seconds of each step of a first look on one line: what bounds its wait.
class StepClock {
public:
    double lap() {
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        return seconds;
    }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace

std::optional<engine::LoadedImage::Size> orientedPixelSize(const std::filesystem::path& url) {
    const engine::FileByteSource source(url);
    if (!source.isOpen()) return std::nullopt;
    const auto type = engine::sniffImageType(source);
    if (!type) return std::nullopt;
    const auto header = engine::probeImageHeader(source, *type);
    if (!header || header->width <= 0 || header->height <= 0) return std::nullopt;
    const auto width = static_cast<double>(header->width);
    const auto height = static_cast<double>(header->height);
    // Orientations 5 to 8 turn the picture by a quarter.
    if (header->orientation >= 5) return engine::LoadedImage::Size{height, width};
    return engine::LoadedImage::Size{width, height};
}

bool warrantsFirstLook(engine::LoadedImage::Size size, int longSide) {
    return longSide > 0 && std::max(size.width, size.height) >= 2.0 * longSide;
}

int firstLookDecodeSide(int longSide) { return longSide + longSide / 2; }

engine::LoadedImage reducedSource(engine::LoadedImage loaded, int longSide, const engine::DavurodEngine& engine) {
    const double width = loaded.pixelSize.width, height = loaded.pixelSize.height;
    const double scale = std::min(1.0, double(longSide) / std::max(width, height));
    if (!(scale > 0)) throw engine::EngineError::renderFailed();
    const double w = std::max(1.0, std::round(width * scale)), h = std::max(1.0, std::round(height * scale));
    imaging::Image reduced = scale < 1 ? engine::ImageOps::resize(loaded.image, w, h) : loaded.image;
    // Stored once: the analysis, both builds and the render all read it.
    loaded.image = engine.materialize(reduced, imaging::PixelFormat::RGBA16F, true);
    if (loaded.image.isEmpty()) throw engine::EngineError::renderFailed();
    loaded.pixelSize = {w, h};
    return loaded;
}

FirstLook makeFirstLook(const std::filesystem::path& url, const FirstLookRequest& request,
                        std::shared_ptr<const engine::DavurodEngine> engine, looks::LookResolving& looks,
                        SessionOptions options) {
    if (!engine) throw engine::EngineError::metalUnavailable();
    if (!options.detector && !options.sharedDetector) analysis::prepareFaceDetection();
    // The decoder's own reduction (DCT scaling, with its coarser chroma) is taken no further
    // than half as large again as the size wanted, and the resampling does the rest: decoded at
    // the size itself, sharp colour edges moved by up to 50 levels against the full-size
    // result brought down.
    StepClock clock;
    engine::LoadedImage loaded = engine::LoadedImage::loadReduced(url, firstLookDecodeSide(request.longSide));
    const double decoding = clock.lap();
    // Its automatic settings count pixels in the photograph's, as its full size's do.
    if (const auto own = orientedPixelSize(url)) options.photographSize = *own;
    engine::LoadedImage source = reducedSource(std::move(loaded), request.longSide, *engine);
    const double reducing = clock.lap();
    FirstLook look;
    look.session = std::make_shared<DavurodSession>(std::move(source), engine, looks, std::move(options));
    DavurodSession& session = *look.session;
    // Its images are small: memory held beside others costs little and saves time (the field's
    // basis made beside detection; a preset switch's later stages rebuilt over what changed).
    session.state().builder->setSmallImages(true);
    const double analysing = clock.lap();
    if (request.settings) {
        look.settings = *request.settings;
    } else {
        look.automatic = session.autoSettingsWithRecovery();
        look.settings = request.tune ? request.tune(*look.automatic) : *look.automatic;
    }
    const double measuring = clock.lap();
    look.image = session.withRecovery("preview", [&] {
        const imaging::Image retouched = session.renderDavuroded(look.settings);
        const imaging::Image shown =
            session.applyLook(retouched, look.settings, session.resolveLook(look.settings), 1.0);
        return engine->materialize(shown, imaging::PixelFormat::RGBA16F, true);
    });
    if (look.image.isEmpty()) throw engine::EngineError::renderFailed();
    if (platform::diagnosticsEnabled()) {
        char line[192];
        std::snprintf(line, sizeof line,
                      "first look: decode %.3f s, reduce %.3f s, analysis %.3f s, automatic settings %.3f s, "
                      "build and render %.3f s",
                      decoding, reducing, analysing, measuring, clock.lap());
        platform::writeDiagnosticLine(line);
    }
    return look;
}

}  // namespace zr::session
