#pragma once
#include <string>
#include <string_view>

#include "platform/BundleInfo.h"

namespace zr::settings {

// Version and build texts from the bundle information; "0" when missing or not text.
std::string appVersion();
std::string appBuild();
std::string appVersion(const platform::BundleInfo& info);
std::string appBuild(const platform::BundleInfo& info);

// Whether dotted version a is older than b. Empty pieces are ignored, a piece that is not a
// signed 64-bit decimal counts as 0, and missing positions count as 0.
bool isVersionOlder(std::string_view a, std::string_view b);

}  // namespace zr::settings
