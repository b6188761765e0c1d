#pragma once
// The program's session backend: real sessions on the given engine and looks.
#include <memory>

#include "session/DavurodSession.h"
#include "workspace/SessionBackend.h"

namespace zr::workspace {

class DavurodSessionBackend final : public SessionBackend {
public:
    // `looks` outlives every session this backend makes; `options` are given to each of them,
    // the full-size ones letting go of their detection blurs once read (the editor's retention).
    DavurodSessionBackend(std::shared_ptr<const engine::DavurodEngine> engine, looks::LookResolving& looks,
                          session::SessionOptions options = {});

    Session load(const std::filesystem::path& url) override;
    std::vector<session::SessionPreview> makePreviews(const Session& session) override;
    settings::DavurodSettings autoSettings(const Session& session) override;
    corrections::WorkCorrections buildCorrections(const Session& session, const settings::DavurodSettings& settings,
                                                  std::stop_token stop) override;
    bool makesFirstLooks() const override { return true; }
    std::optional<session::FirstLook> firstLook(const std::filesystem::path& url,
                                                const session::FirstLookRequest& request) override;
    session::DetailLevel makeDetailLevel(const Session& session) override;
    imaging::Image composePreview(const Session& session, const PreviewRequest& request) override;
    SessionFacts facts(const Session& session) override;
    const engine::DavurodEngine* engineOf(const Session& session) override;
    std::int64_t estimateCost(const Session& session, const std::vector<session::SessionPreview>& previews) override;
    void putAside(const Session& session) override;

private:
    std::shared_ptr<const engine::DavurodEngine> engine_;
    looks::LookResolving& looks_;
    session::SessionOptions options_;
};

}  // namespace zr::workspace
