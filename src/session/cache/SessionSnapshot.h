#pragma once
// One opened photograph as the session cache keeps it: the session, its preview pyramid, the
// automatic settings computed for it and the last corrections built for it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "corrections/WorkCorrections.h"
#include "platform/imaging/Image.h"
#include "session/FileIdentity.h"
#include "settings/DavurodSettings.h"

namespace zr::engine {
class DavurodEngine;
}

namespace zr::session {

class DavurodSession;

struct SessionPreview {
    imaging::Image image;  // the source scaled down, fixed in a texture
    imaging::Image blur;   // the same, blurred and fixed
    double scale = 1;      // the preview's width over the source's
};

class SessionSnapshot {
public:
    SessionSnapshot(std::string photo, FileIdentity identity, std::shared_ptr<DavurodSession> session,
                    std::vector<SessionPreview> previews, std::int64_t cost)
        : photo(std::move(photo)), identity(std::move(identity)), session(std::move(session)),
          previews(std::move(previews)), cost(cost) {}

    const std::string photo;
    const FileIdentity identity;
    const std::shared_ptr<DavurodSession> session;
    const std::vector<SessionPreview> previews;  // by increasing scale
    const std::int64_t cost;                     // estimated bytes held

    // What the opener and the prefetcher fill in later, under `lock`.
    std::mutex lock;
    std::optional<corrections::WorkCorrections> corrections;
    std::optional<settings::DavurodSettings> correctionsKey;  // the key of the settings they were built for
    std::optional<settings::DavurodSettings> tuned;           // the automatic settings

    // Written by the cache under its lock: its clock at the last store or lookup.
    std::uint64_t stamp = 0;

    // Bytes the snapshot holds: 520 per work-image pixel, 16 per preview pixel, and the source's
    // own pixels in their sample type, so that the cache's byte bound bounds real memory.
    static std::int64_t estimateCost(const DavurodSession& session, const std::vector<SessionPreview>& previews);
    // Up to two previews (long sides 1600 and 2880) of a source larger than them, each with its
    // blurred twin, rendered through `engine`. Throws the engine's rendering errors.
    static std::vector<SessionPreview> makePreviews(DavurodSession& session, const engine::DavurodEngine& engine);
};

}  // namespace zr::session
