#pragma once
// Switches the ZR_DIAG echo on or off for one test, whatever the environment says.
#include <optional>

#include "platform/SystemLog.h"

namespace zr::testing_support {

class ScopedDiagnostics {
public:
    explicit ScopedDiagnostics(bool enabled) : previous_(platform::overrideDiagnostics(enabled)) {}
    ~ScopedDiagnostics() { platform::overrideDiagnostics(previous_); }
    ScopedDiagnostics(const ScopedDiagnostics&) = delete;
    ScopedDiagnostics& operator=(const ScopedDiagnostics&) = delete;

private:
    std::optional<bool> previous_;
};

}  // namespace zr::testing_support
