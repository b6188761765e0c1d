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
        opened.session = DavurodSession::open(url, engine, looks, std::move(kept));
        opened.previews = SessionSnapshot::makePreviews(*opened.session, *engine);
        opened.cost = SessionSnapshot::estimateCost(*opened.session, opened.previews);
        return opened;
    };
    // The session's provider is the program's automatic settings.
    work.autoSettings = [](const std::shared_ptr<DavurodSession>& session) { return session->autoSettings(); };
    work.buildCorrections = [](const std::shared_ptr<DavurodSession>& session,
                               const settings::DavurodSettings& settings) {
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
        prepared.size = *size;
        return prepared;
    };
    return work;
}

}  // namespace zr::session
