#pragma once
// The process-wide looks switch, from the bundle information's "ZRLooks".
#include "platform/BundleInfo.h"

namespace zr::looks {

// Read once per process from the program's Info.json. On unless the key holds false or one of
// the texts "0", "no", "false", "off" (trimmed, any letter case).
bool looksEnabled();

// The same rule on given bundle information.
bool looksEnabled(const platform::BundleInfo& info);

}  // namespace zr::looks
