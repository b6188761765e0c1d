#pragma once
// Lines for the system log (syslog, ident "ZorvikaDavurod"), echoed to standard error when
// ZR_DIAG is set.
#include <functional>
#include <string_view>

namespace zr::platform {

void systemLog(std::string_view line);

// Sends the lines elsewhere (a test, or a subsystem's own log); an empty function restores the
// system log. Returns the sink that was in place.
using LogSink = std::function<void(std::string_view)>;
LogSink setSystemLogSink(LogSink sink);

}  // namespace zr::platform
