#include "workspace/DavurodSessionBackend.h"

#include <malloc.h>

namespace zr::workspace {

DavurodSessionBackend::DavurodSessionBackend(std::shared_ptr<const engine::DavurodEngine> engine,
                                             looks::LookResolving& looks, session::SessionOptions options)
    : engine_(std::move(engine)), looks_(looks), options_(std::move(options)) {
    options_.detectionBlursUntilComposed = true;
    options_.stageImagesKept = false;
}

SessionBackend::Session DavurodSessionBackend::load(const std::filesystem::path& url) {
    return session::DavurodSession::open(url, engine_, looks_, options_);
}

std::vector<session::SessionPreview> DavurodSessionBackend::makePreviews(const Session& session) {
    return session->withRecovery("preview",
                                 [&] { return session::SessionSnapshot::makePreviews(*session, *session->engine()); });
}

settings::DavurodSettings DavurodSessionBackend::autoSettings(const Session& session) {
    return session->workspaceAutoWithRecovery();
}

corrections::WorkCorrections DavurodSessionBackend::buildCorrections(const Session& session,
                                                                     const settings::DavurodSettings& settings,
                                                                     std::stop_token stop) {
    corrections::WorkCorrections built = session->buildCorrectionsWithRecovery(settings, std::move(stop));
    // A full-size build frees its intermediates in many pieces, most of them below the pixel
    // pool's size: handed back to the system here, the photograph then holds what it keeps.
    // A small retouch's build frees little and is waited for.
    const auto source = session->source().pixelSize;
    const auto photograph = session->photographSize();
    if (source.width >= photograph.width && source.height >= photograph.height) ::malloc_trim(0);
    return built;
}

std::optional<session::FirstLook> DavurodSessionBackend::firstLook(const std::filesystem::path& url,
                                                                   const session::FirstLookRequest& request) {
    // The small session serves the first frame of every edit, a change of the detection
    // settings among them: it keeps its blurs.
    session::SessionOptions small = options_;
    small.detectionBlursUntilComposed = false;
    small.stageImagesKept = true;
    return session::makeFirstLook(url, request, engine_, looks_, std::move(small));
}

session::DetailLevel DavurodSessionBackend::makeDetailLevel(const Session& session) {
    const auto analysis = session->state().analysis;
    return session::DetailLevel::make(session->source(), analysis->textureSigma, analysis->workScale,
                                      *session->engine());
}

SessionFacts DavurodSessionBackend::facts(const Session& session) {
    // One hold of the state lock: the analysis is copied out of it whole.
    const auto analysis = session->state().analysis;
    const auto size = session->source().pixelSize;
    if (!analysis) return {size.width, size.height};
    return {size.width, size.height, static_cast<int>(analysis->faces.size()), analysis->hasPerson,
            analysis->skinFrame};
}

const engine::DavurodEngine* DavurodSessionBackend::engineOf(const Session& session) {
    return session ? session->engine().get() : nullptr;
}

std::int64_t DavurodSessionBackend::estimateCost(const Session& session,
                                                 const std::vector<session::SessionPreview>& previews) {
    return session::SessionSnapshot::estimateCost(*session, previews);
}

void DavurodSessionBackend::putAside(const Session& session) { session->putAside(); }

}  // namespace zr::workspace
