#include "session/cache/SessionSnapshot.h"

#include <algorithm>
#include <cmath>

#include "engine/DavurodEngine.h"
#include "platform/imaging/Filters.h"
#include "session/DavurodSession.h"

namespace zr::session {
namespace {

// The long sides of the previews, smallest first.
constexpr int kPreviewLongSides[] = {1600, 2880};

}  // namespace

std::int64_t SessionSnapshot::estimateCost(const DavurodSession& session, const std::vector<SessionPreview>& previews) {
    const DavurodSession::Size work = session.workSize();
    // A session built once for the editor holds its analysis, corrections and builder's caches:
    // 460-500 bytes per work pixel on the fixture portraits (1.63 GB in the builder alone on the
    // 24-megapixel bench portrait), counted at once, since every session the cache keeps is built
    // or soon will be.
    double cost = work.width * work.height * 520.0;
    for (const auto& preview : previews) {
        const imaging::Rect e = preview.image.extent();
        cost += e.width * e.height * 16.0;
    }
    // The decoded source stays in memory as long as the session, in its own sample type.
    cost += double(session.source().image.heldBytes());
    return static_cast<std::int64_t>(cost);
}

std::vector<SessionPreview> SessionSnapshot::makePreviews(DavurodSession& session,
                                                          const engine::DavurodEngine& engine) {
    std::vector<SessionPreview> previews;
    const auto size = session.source().pixelSize;
    const double longSide = std::max(size.width, size.height);
    if (!(longSide > 0)) return previews;
    for (const int side : kPreviewLongSides) {
        if (!(side / longSide < 0.999)) continue;
        const DavurodSession::PreviewSource source = session.previewSource(side);
        const double ratio = source.scale;
        if (!(ratio < 0.999) || (!previews.empty() && !(ratio > 1.2 * previews.back().scale))) continue;
        const auto analysis = session.state().analysis;
        const double sigma = std::max(0.5, analysis->textureSigma * std::max(1e-6, ratio) / analysis->workScale);
        const imaging::Image blur = imaging::gaussianBlur(source.image, sigma, imaging::Border::replicate);
        previews.push_back({source.image, engine.materialize(blur, imaging::PixelFormat::RGBA16F, true), ratio});
    }
    return previews;
}

}  // namespace zr::session
