#pragma once
// What opening a photograph asks of the core: loading and analysing it, its previews, its
// automatic settings and its corrections. The program's backend works on real sessions; tests
// put a fake in its place. The heavy calls are made on work lanes, never on the main thread;
// only `facts` and `estimateCost` (reads of what is already made) are made there.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "corrections/WorkCorrections.h"
#include "platform/imaging/Image.h"
#include "session/FirstLook.h"
#include "session/OverlayKind.h"
#include "session/cache/DetailLevel.h"
#include "session/cache/SessionSnapshot.h"
#include "settings/DavurodSettings.h"

namespace zr::session {
class DavurodSession;
}

namespace zr::workspace {

// What the workspace shows of an opened photograph.
struct SessionFacts {
    double width = 0;  // the source's pixels
    double height = 0;
    int faces = 0;
    bool hasPerson = false;  // a person matte was found
    bool skinFrame = false;  // no face, and the frame counts as skin
};

// The level a canvas preview is drawn from.
struct PreviewLevel {
    std::optional<imaging::Image> image;  // none: the session's source
    std::optional<imaging::Image> blur;   // the level's blurred twin, when it has one
    double scale = 1;                     // the level's pixels per source pixel
};

// What a canvas preview shows.
struct PreviewRequest {
    PreviewLevel level;
    bool before = false;  // the bare level: no corrections, look or highlight
    const corrections::WorkCorrections* corrections = nullptr;
    settings::DavurodSettings settings;
    std::optional<session::OverlayKind> highlight;
};

class SessionBackend {
public:
    using Session = std::shared_ptr<session::DavurodSession>;

    virtual ~SessionBackend() = default;

    // Loads and analyses the file; throws the loading and analysis errors.
    virtual Session load(const std::filesystem::path& url) = 0;
    // The session's preview pyramid, under the recovery ladder; throws its errors.
    virtual std::vector<session::SessionPreview> makePreviews(const Session& session) = 0;
    // The photograph's automatic settings, under the recovery ladder; throws its errors.
    virtual settings::DavurodSettings autoSettings(const Session& session) = 0;
    // The corrections for the settings, under the recovery ladder; throws its errors, and
    // CancellationError when `stop` was requested by the end of one of its stages.
    virtual corrections::WorkCorrections buildCorrections(const Session& session,
                                                          const settings::DavurodSettings& settings,
                                                          std::stop_token stop) = 0;

    // Whether this backend makes first looks at all: without, an open asks for none.
    virtual bool makesFirstLooks() const { return false; }
    // The photograph retouched at a small size before its full-size work, for the canvas to show
    // while that work runs; none when this backend makes none. Throws its errors.
    virtual std::optional<session::FirstLook> firstLook(const std::filesystem::path& url,
                                                        const session::FirstLookRequest& request) {
        (void)url;
        (void)request;
        return std::nullopt;
    }

    // The source at full resolution with its blurred companion, for the canvas; throws its errors.
    virtual session::DetailLevel makeDetailLevel(const Session& session) = 0;

    // The preview as a lazy recipe in source pixel coordinates (nothing is rendered here, so
    // the main thread may call it). A step that fails leaves the image of the step before.
    virtual imaging::Image composePreview(const Session& session, const PreviewRequest& request) = 0;

    virtual SessionFacts facts(const Session& session) = 0;
    // The engine the session renders with, so prefetching can keep off it; none for a stand-in.
    virtual const engine::DavurodEngine* engineOf(const Session& session) = 0;
    virtual std::int64_t estimateCost(const Session& session, const std::vector<session::SessionPreview>& previews) = 0;
    // The session went into the cache, off screen: what it keeps only for the next edit may go.
    // Called on the main thread; must not wait for a build under way.
    virtual void putAside(const Session& session) { (void)session; }
};

}  // namespace zr::workspace
