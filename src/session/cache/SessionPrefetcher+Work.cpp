#include "session/cache/SessionPrefetcher.h"

#include "engine/DavurodEngine.h"
#include "session/DavurodSession.h"

namespace zr::session {

PrefetchWork PrefetchWork::program(looks::LookResolving& looks, SessionOptions options) {
    PrefetchWork work;
    work.open = [&looks, options](const std::filesystem::path& url,
                                  const std::shared_ptr<engine::DavurodEngine>& engine) {
        Opened opened;
        // Kept for the editor to open: retained as the editor's own full-size sessions are.
        SessionOptions kept = options;
        kept.detectionBlursUntilComposed = true;
        kept.stageImagesKept = false;
        opened.session = DavurodSession::open(url, engine, looks, std::move(kept));
        opened.previews = SessionSnapshot::makePreviews(*opened.session, *engine);
        opened.cost = SessionSnapshot::estimateCost(*opened.session, opened.previews);
        return opened;
    };
    // The session's provider is the program's automatic settings. A neighbour's two builds keep
    // what `process` keeps between its two, not what an edit reads again: they run beside the
    // photograph on screen, and the neighbour then waits in the cache with its corrections alone.
    // The builder is set back as each build ends: an editor taking the session up edits with it.
    work.autoSettings = [](const std::shared_ptr<DavurodSession>& session) {
        const auto builder = session->state().builder;
        builder->setDetectionBlursSingleUse(true);
        builder->setDodgeAnalysisSingleUse(true);
        struct SetBack {
            corrections::CorrectionBuilder& builder;
            ~SetBack() {
                builder.setDetectionBlursSingleUse(false);
                builder.setDodgeAnalysisSingleUse(false);
            }
        } setBack{*builder};
        settings::DavurodSettings tuned = session->autoSettings();
        // The build that follows reuses detection and what follows the analysis alone.
        builder->releaseCaches(corrections::CorrectionBuilder::Release::allButAnalysisCaches);
        return tuned;
    };
    work.buildCorrections = [](const std::shared_ptr<DavurodSession>& session,
                               const settings::DavurodSettings& settings) {
        const auto builder = session->state().builder;
        builder->setHealCachesSingleUse(true);
        builder->setDodgeAnalysisSingleUse(true);
        struct SetBack {
            const std::shared_ptr<DavurodSession>& session;
            corrections::CorrectionBuilder& builder;
            ~SetBack() {
                builder.setHealCachesSingleUse(false);
                builder.setDodgeAnalysisSingleUse(false);
                session->putAside();
            }
        } setBack{session, *builder};
        return session->buildCorrectionsWithRecovery(settings);
    };
    work.firstLook = [&looks, options](const std::filesystem::path& url,
                                       const std::shared_ptr<engine::DavurodEngine>& engine,
                                       const FirstLookRequest& request) -> std::optional<PreparedFirstLook> {
        const auto size = orientedPixelSize(url);
        if (!size || !warrantsFirstLook(*size, request.longSide)) return std::nullopt;
        FirstLook look = makeFirstLook(url, request, engine, looks, options);
        PreparedFirstLook prepared;
        prepared.image = std::move(look.image);
        prepared.settings = std::move(look.settings);
        prepared.automatic = std::move(look.automatic);
        prepared.size = *size;
        return prepared;
    };
    return work;
}

}  // namespace zr::session
