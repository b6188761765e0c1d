#pragma once
// Where an opened photograph's automatic settings come from. The session does not measure by
// itself: it asks a provider (the program's, or a test's fake) inside its "auto" recovery
// ladder, with its kernel-fault record bound, on the caller's thread.
#include <memory>

#include "settings/DavurodSettings.h"

namespace zr::session {

class DavurodSession;

class AutoSettingsProvider {
public:
    virtual ~AutoSettingsProvider() = default;

    // The automatic settings of the session's photograph, measured from it and derived from the
    // built-in defaults. A provider reads the session only through its public operations: the
    // grid it measures on through measurementSession() (itself when that is null), its
    // analysis through analysisSnapshot(), corrections through
    // withRecovery("corrections", [&] { return session.buildCorrections(settings, true); }).
    // Throws when the measurement fails; the session's ladder retries what may pass.
    virtual settings::DavurodSettings autoSettings(DavurodSession& session) = 0;
};

// The program's provider, given to every session made without one of its own.
std::shared_ptr<AutoSettingsProvider> programAutoSettingsProvider();

// The session's photograph measured and its automatic settings derived over `base` (a batch
// plan's settings carrying the run's taste) instead of the built-in defaults; the base's look
// is kept. Throws the measurement's errors. Run it under the session's "auto" ladder.
settings::DavurodSettings automaticSettingsOver(DavurodSession& session, const settings::DavurodSettings& base);

}  // namespace zr::session
