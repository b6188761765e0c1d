#pragma once
// The one-line summary of retouch settings that the technical report carries.
#include <string>

#include "settings/DavurodSettings.h"

namespace zr::feedback {

// "master=0.80 heal=0.40 …": the master, each enabled tool's strength (or "tools=none"), the
// powder when on, and the number of heal spots when there are any.
std::string settingsSummaryText(const settings::DavurodSettings& settings);

}  // namespace zr::feedback
