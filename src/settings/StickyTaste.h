#pragma once
// The user's taste (master and the group mixes), remembered across launches under the user
// default "stickyTaste" so that new photographs start from it.
#include "platform/UserDefaults.h"
#include "settings/DavurodSettings.h"

namespace zr::settings::StickyTaste {

// The defaults carrying the stored taste, each strength raised to at least 0.5; the plain
// defaults when nothing readable is stored. Never fails.
DavurodSettings load(const platform::UserDefaults& defaults);

// Stores the sanitised master and mix of the settings. Never fails; a failed write leaves the
// earlier value.
void save(const DavurodSettings& settings, platform::UserDefaults& defaults);

// Automatic settings with the taste laid over them: the taste's master and group mixes, the
// rest as measured.
DavurodSettings withTaste(DavurodSettings automatic, const DavurodSettings& taste);

}  // namespace zr::settings::StickyTaste
