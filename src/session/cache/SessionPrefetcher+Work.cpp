#include "session/cache/SessionPrefetcher.h"

#include "engine/DavurodEngine.h"
#include "session/DavurodSession.h"

namespace zr::session {

PrefetchWork PrefetchWork::program(looks::LookResolving& looks, SessionOptions options) {
    PrefetchWork work;
    work.open = [&looks, options = std::move(options)](const std::filesystem::path& url,
                                                       const std::shared_ptr<engine::DavurodEngine>& engine) {
        Opened opened;
        opened.session = DavurodSession::open(url, engine, looks, options);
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
    return work;
}

}  // namespace zr::session
