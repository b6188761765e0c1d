#pragma once
// Lines for the system log (syslog, ident "ZorvikaDavurod"), and the diagnostic echo on standard
// error that ZR_DIAG switches on.
#include <functional>
#include <optional>
#include <string_view>

namespace zr::platform {

// Writes the line to the system log and, with diagnostics on, to standard error.
void systemLog(std::string_view line);

// Sends the lines elsewhere (a test, or a subsystem's own log); an empty function restores the
// system log. Returns the sink that was in place.
using LogSink = std::function<void(std::string_view)>;
LogSink setSystemLogSink(LogSink sink);

// Only syslog(3), whatever the sink.
void writeSystemLog(std::string_view line);

// Whether ZR_DIAG is present in the environment, read once per process.
bool diagnosticsEnabled();
// Tests switch diagnostics on or off (nothing: back to the environment); returns the setting
// that was in place.
std::optional<bool> overrideDiagnostics(std::optional<bool> enabled);
// With diagnostics on, the line and a newline on standard error in one write under one lock, so
// lines of different threads never interleave.
void writeDiagnosticLine(std::string_view line);
// With diagnostics on, the line and a newline on standard output in one write under one lock:
// the measurement and timing lines of the analysis and the correction stages.
void printDiagnosticLine(std::string_view line);

}  // namespace zr::platform
